// param_probe.sv - an AXI4-Lite design that tests/octave/simbuild.tst builds
// with an include folder, macros and top-level parameters, and that reads
// their values back. Every write is taken (OKAY); reads return
//   0x00  PROBE_MAGIC   from include/probe_defs.vh (found through the
//                       include folder given to the build)
//   0x04  PROBE_LOCAL   from probe_local.vh, beside this file
//   0x08  `LANES        a macro given as NAME=VALUE (0 when not given)
//   0x0C  `FAST         1 when the macro is given, else 0
//   0x10  ID            an integer parameter
//   0x14  LABEL         a text parameter: its last four characters
//   0x18  BIG[31:0]     a 64-bit parameter, low word
//   0x1C  BIG[63:32]    and high word
// and anything else SLVERR.
module param_probe #(
    parameter integer ID = 0,
    parameter LABEL = "none",
    parameter [63:0] BIG = 64'd0
) (
    input  wire        aclk,
    input  wire        aresetn,
    input  wire [31:0] s_axi_awaddr,
    input  wire        s_axi_awvalid,
    output wire        s_axi_awready,
    input  wire [31:0] s_axi_wdata,
    input  wire [3:0]  s_axi_wstrb,
    input  wire        s_axi_wvalid,
    output wire        s_axi_wready,
    output reg  [1:0]  s_axi_bresp,
    output reg         s_axi_bvalid,
    input  wire        s_axi_bready,
    input  wire [31:0] s_axi_araddr,
    input  wire        s_axi_arvalid,
    output wire        s_axi_arready,
    output reg  [31:0] s_axi_rdata,
    output reg  [1:0]  s_axi_rresp,
    output reg         s_axi_rvalid,
    input  wire        s_axi_rready
);
`include "probe_defs.vh"
`include "probe_local.vh"
`ifndef LANES
`define LANES 0
`endif
`ifdef FAST
  localparam [31:0] FAST_FLAG = 1;
`else
  localparam [31:0] FAST_FLAG = 0;
`endif
  wire [31:0] label_word = LABEL;

  assign s_axi_awready = s_axi_awvalid && s_axi_wvalid && !s_axi_bvalid;
  assign s_axi_wready = s_axi_awready;
  assign s_axi_arready = !s_axi_rvalid;

  reg [31:0] word;
  always @(*) begin
    case (s_axi_araddr)
      32'h00: word = PROBE_MAGIC;
      32'h04: word = PROBE_LOCAL;
      32'h08: word = `LANES;
      32'h0C: word = FAST_FLAG;
      32'h10: word = ID;
      32'h14: word = label_word;
      32'h18: word = BIG[31:0];
      32'h1C: word = BIG[63:32];
      default: word = 32'hDEAD_BEEF;
    endcase
  end

  always @(posedge aclk) begin
    if (!aresetn) begin
      s_axi_bvalid <= 0;
      s_axi_rvalid <= 0;
    end else begin
      if (s_axi_awready) begin
        s_axi_bresp <= 2'b00;
        s_axi_bvalid <= 1;
      end else if (s_axi_bready) begin
        s_axi_bvalid <= 0;
      end
      if (s_axi_arvalid && s_axi_arready) begin
        s_axi_rdata <= word;
        s_axi_rresp <= s_axi_araddr <= 32'h1C && s_axi_araddr[1:0] == 0 ? 2'b00 : 2'b10;
        s_axi_rvalid <= 1;
      end else if (s_axi_rready) begin
        s_axi_rvalid <= 0;
      end
    end
  end
endmodule
