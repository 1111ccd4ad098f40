// probe_defs.vh - included inside param_probe from the include folder.
localparam [31:0] PROBE_MAGIC = 32'hC0DE_0001;
