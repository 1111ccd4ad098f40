// probe_local.vh - included inside param_probe from the folder of its source.
localparam [31:0] PROBE_LOCAL = 32'h10CA_1000;
