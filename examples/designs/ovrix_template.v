// ovrix_template.v - a design for the virtual card to start from: eight
// 32-bit registers on the card's local bus, as an AXI4-Lite slave.
//
// Copy it, rename the module (and the file), and put your logic where the
// comments say. Build and load it from Octave:
//   file = ovrix_simbuild('ovrix_template.v');
//   h = ovrix_init();
//   ovrix_config(h, file);
//   ovrix_write32(h, 8, uint32(42));
//   ovrix_read32(h, 8, 1, 1)            % 42
// The registers lie at byte offsets 0x00 to 0x1C of the card's local
// address space; any other offset answers DECERR, which the commands report
// as a failure.
//
// The ports are the contract between a design and the virtual card (see
// doc/virtual-card.md): the names and widths must be exactly these. An
// AXI4 slave adds the burst signals (s_axi_awlen, _awsize, _awburst, _wlast,
// _arlen, _arsize, _arburst, _rlast); a design may add clk1, the card's
// clock 1, and inputs of its own, which the card holds at 0.
module ovrix_template (
    input  wire        aclk,     // clock 0 of the card
    input  wire        aresetn,  // low for the first 16 cycles after loading

    // write address
    input  wire [31:0] s_axi_awaddr,
    input  wire        s_axi_awvalid,
    output reg         s_axi_awready,
    // write data
    input  wire [31:0] s_axi_wdata,
    input  wire [3:0]  s_axi_wstrb,
    input  wire        s_axi_wvalid,
    output reg         s_axi_wready,
    // write response
    output reg  [1:0]  s_axi_bresp,
    output reg         s_axi_bvalid,
    input  wire        s_axi_bready,
    // read address
    input  wire [31:0] s_axi_araddr,
    input  wire        s_axi_arvalid,
    output reg         s_axi_arready,
    // read data
    output reg  [31:0] s_axi_rdata,
    output reg  [1:0]  s_axi_rresp,
    output reg         s_axi_rvalid,
    input  wire        s_axi_rready
);
  localparam [1:0] OKAY = 2'b00, DECERR = 2'b11;

  reg [31:0] regs [0:7];
  integer i;

  // Writes. The slave waits until both the address and the data are valid,
  // raises both READYs for one cycle (the handshake), then answers on B.
  always @(posedge aclk) begin
    if (!aresetn) begin
      s_axi_awready <= 1'b0;
      s_axi_wready  <= 1'b0;
      s_axi_bvalid  <= 1'b0;
      s_axi_bresp   <= OKAY;
      for (i = 0; i < 8; i = i + 1) regs[i] <= 32'd0;
    end else begin
      if (s_axi_awready) begin
        // The handshake happens at this edge: store the bytes whose strobes are set.
        s_axi_awready <= 1'b0;
        s_axi_wready  <= 1'b0;
        if (s_axi_awaddr[31:5] == 27'd0) begin
          for (i = 0; i < 4; i = i + 1)
            if (s_axi_wstrb[i]) regs[s_axi_awaddr[4:2]][8*i +: 8] <= s_axi_wdata[8*i +: 8];
          s_axi_bresp <= OKAY;
        end else begin
          s_axi_bresp <= DECERR;
        end
        s_axi_bvalid <= 1'b1;
      end else if (s_axi_bvalid) begin
        if (s_axi_bready) s_axi_bvalid <= 1'b0;
      end else if (s_axi_awvalid && s_axi_wvalid) begin
        s_axi_awready <= 1'b1;
        s_axi_wready  <= 1'b1;
      end
    end
  end

  // Reads: one cycle of ARREADY, then the data until the card takes it.
  always @(posedge aclk) begin
    if (!aresetn) begin
      s_axi_arready <= 1'b0;
      s_axi_rvalid  <= 1'b0;
      s_axi_rdata   <= 32'd0;
      s_axi_rresp   <= OKAY;
    end else begin
      if (s_axi_arready) begin
        s_axi_arready <= 1'b0;
        if (s_axi_araddr[31:5] == 27'd0) begin
          s_axi_rdata <= regs[s_axi_araddr[4:2]];  // or what your logic computes
          s_axi_rresp <= OKAY;
        end else begin
          s_axi_rdata <= 32'd0;
          s_axi_rresp <= DECERR;
        end
        s_axi_rvalid <= 1'b1;
      end else if (s_axi_rvalid) begin
        if (s_axi_rready) s_axi_rvalid <= 1'b0;
      end else if (s_axi_arvalid) begin
        s_axi_arready <= 1'b1;
      end
    end
  end

  // Your logic goes here: read the registers, and drive what the reads
  // return above.
endmodule
