// accumulator.v - a small AXI4-Lite design that tests/octave/simbuild.tst
// builds from scratch with ovrix_simbuild: every 32-bit word written at 0x0
// is added to a running total, which a read at 0x0 returns; a read at 0x4
// returns how many words were added; anything else answers SLVERR.
module accumulator (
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
  reg [31:0] total, count;
  // Address and data are taken together, in the cycle both are valid.
  assign s_axi_awready = s_axi_awvalid && s_axi_wvalid && !s_axi_bvalid;
  assign s_axi_wready = s_axi_awready;
  assign s_axi_arready = !s_axi_rvalid;

  always @(posedge aclk) begin
    if (!aresetn) begin
      total <= 0;
      count <= 0;
      s_axi_bvalid <= 0;
      s_axi_rvalid <= 0;
    end else begin
      if (s_axi_awready) begin
        if (s_axi_awaddr == 0 && s_axi_wstrb == 4'hF) begin
          total <= total + s_axi_wdata;
          count <= count + 1;
          s_axi_bresp <= 2'b00;
        end else begin
          s_axi_bresp <= 2'b10;
        end
        s_axi_bvalid <= 1;
      end else if (s_axi_bready) begin
        s_axi_bvalid <= 0;
      end
      if (s_axi_arvalid && s_axi_arready) begin
        s_axi_rdata <= s_axi_araddr == 0 ? total : count;
        s_axi_rresp <= s_axi_araddr == 0 || s_axi_araddr == 4 ? 2'b00 : 2'b10;
        s_axi_rvalid <= 1;
      end else if (s_axi_rready) begin
        s_axi_rvalid <= 0;
      end
    end
  end
endmodule
