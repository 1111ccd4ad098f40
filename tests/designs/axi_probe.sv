// axi_probe.sv - test designs that record what the card does on the bus.
//
// Two tops share one slave (probe_core): axi_probe, an AXI4 slave with
// clk1 and inputs of its own that the card must hold at 0, and
// axi_lite_probe, an AXI4-Lite slave. Byte addresses:
//
//   0x0000_0000-0x00FF_FFFF  RAM of 16384 words (64 KiB, repeated)
//   0x0100_0000-0x017F_FFFF  answers SLVERR (reads give 0x5E5E0000 + low bits)
//   0x0180_0000-0x01FF_FFFF  answers DECERR
//   0x0200_0000-0x0200_FFFF  the log, read only: entry i is the four words at
//                            0x0200_0000 + 16 i
//   0x0300_0000  LOG_COUNT   entries logged (the log keeps the first 4096);
//                            a write empties the log
//   0x0300_0004  MODE        bit 0: wait for both awvalid and wvalid before
//                            raising awready and wready (together);
//                            bit 1: hold every READY and response back for
//                            DELAY cycles
//   0x0300_0008  DELAY
//   0x0300_000C  CYCLES      rising edges of aclk since aresetn went high
//   0x0300_0010  CLK1        rising edges of clk1 since aresetn went high
//   0x0300_0014  FINISH      a write calls $finish
//   0x0300_0018  STOP        a write calls $stop
//   0x0300_001C  HELD        1 if an input the card does not drive is not 0
//   0x0300_0020  RESETS      cycles of aclk seen with aresetn low
//   0x0300_0024  FATAL       a write makes the simulation fail fatally
//                            ($writememh into a folder that does not exist)
//   0x0300_0028  ASSERT      a write of anything but 0 fails an assertion
//   0x0380_0000-0x03FF_FFFF  never raises awready or arready
//
// Every handshake below 0x0200_0000 is logged, in the order of the edges:
//   word 0  [31:28] kind: 1 write address, 2 write data, 3 read address
//           [23:16] len  [14:12] size  [9:8] burst  (addresses)
//           [7:4] strobes  [0] last                  (write data)
//   word 1  the address (addresses), the data (write data)
//   word 2  CYCLES at the handshake
//   word 3  0
module probe_core #(parameter bit LITE = 0) (
    input  logic        aclk,
    input  logic        aresetn,
    input  logic        clk1,
    input  logic        held,
    input  logic [31:0] awaddr,
    input  logic [7:0]  awlen,
    input  logic [2:0]  awsize,
    input  logic [1:0]  awburst,
    input  logic        awvalid,
    output logic        awready,
    input  logic [31:0] wdata,
    input  logic [3:0]  wstrb,
    input  logic        wlast,
    input  logic        wvalid,
    output logic        wready,
    output logic [1:0]  bresp,
    output logic        bvalid,
    input  logic        bready,
    input  logic [31:0] araddr,
    input  logic [7:0]  arlen,
    input  logic [2:0]  arsize,
    input  logic [1:0]  arburst,
    input  logic        arvalid,
    output logic        arready,
    output logic [31:0] rdata,
    output logic [1:0]  rresp,
    output logic        rlast,
    output logic        rvalid,
    input  logic        rready
);
  localparam logic [1:0] OKAY = 2'b00, SLVERR = 2'b10, DECERR = 2'b11;

  logic [31:0] ram [0:16383];
  logic [31:0] log_mem [0:16383];
  logic [31:0] log_count, mode, delay, cycles, clk1_count, resets;

  function automatic logic [1:0] resp_of(input logic [31:0] a);
    if (a >= 32'h0100_0000 && a < 32'h0180_0000) return SLVERR;
    if (a >= 32'h0180_0000 && a < 32'h0200_0000) return DECERR;
    return OKAY;
  endfunction

  function automatic logic hangs(input logic [31:0] a);
    return a >= 32'h0380_0000;
  endfunction

  function automatic logic [31:0] read_word(input logic [31:0] a);
    if (a < 32'h0100_0000) return ram[a[15:2]];
    if (a < 32'h0200_0000) return 32'h5E5E_0000 | {16'h0, a[15:0]};
    if (a < 32'h0201_0000) return log_mem[a[15:2]];
    case (a)
      32'h0300_0000: return log_count;
      32'h0300_0004: return mode;
      32'h0300_0008: return delay;
      32'h0300_000C: return cycles;
      32'h0300_0010: return clk1_count;
      32'h0300_001C: return {31'h0, held};
      32'h0300_0020: return resets;
      default: return 32'h0;
    endcase
  endfunction

  // ---- write channel ----
  typedef enum logic [1:0] {W_IDLE, W_BOTH, W_DATA, W_RESP} wstate_t;
  wstate_t wstate;
  logic [31:0] waddr, wfirst;
  logic [2:0]  wsize;
  logic [31:0] wwait;  // cycles waited (MODE bit 1)
  logic        wlater;
  assign wlater = mode[1] && wwait < delay;

  assign awready = !hangs(awaddr) && !wlater &&
                   ((wstate == W_IDLE && !mode[0]) || wstate == W_BOTH);
  assign wready = wstate == W_DATA || (wstate == W_BOTH && awready);
  assign bvalid = wstate == W_RESP && !wlater;

  // ---- read channel ----
  typedef enum logic {R_IDLE, R_DATA} rstate_t;
  rstate_t rstate;
  logic [31:0] raddr;
  logic [7:0]  rleft;
  logic [2:0]  rsize;
  logic [31:0] rwait;
  logic        rlater;
  assign rlater = mode[1] && rwait < delay;
  assign arready = rstate == R_IDLE && !hangs(araddr) && !rlater;
  assign rvalid = rstate == R_DATA && !rlater;
  assign rdata = read_word(raddr);
  assign rresp = resp_of(raddr);
  assign rlast = rleft == 0;

  task automatic log_entry(input logic [31:0] w0, input logic [31:0] w1, input int slot);
    if (slot < 4096) begin
      log_mem[4 * slot]     <= w0;
      log_mem[4 * slot + 1] <= w1;
      log_mem[4 * slot + 2] <= cycles;
      log_mem[4 * slot + 3] <= 32'h0;
    end
  endtask

  always_ff @(posedge aclk) begin
    if (!aresetn) begin
      wstate <= W_IDLE;
      rstate <= R_IDLE;
      log_count <= 0;
      mode <= 0;
      delay <= 0;
      cycles <= 0;
      wwait <= 0;
      rwait <= 0;
      rleft <= 0;
      bresp <= OKAY;
      resets <= resets + 1;
    end else begin
      automatic int slot = int'(log_count);
      automatic logic aw_hs = awvalid && awready;
      automatic logic w_hs = wvalid && wready;
      automatic logic ar_hs = arvalid && arready;
      cycles <= cycles + 1;

      // The wait counters run while something is held back.
      if (wlater && (awvalid || wstate == W_RESP)) wwait <= wwait + 1;
      if (rlater && (arvalid || rstate == R_DATA)) rwait <= rwait + 1;

      // Write address (alone, or with the first beat in W_BOTH).
      if (aw_hs) begin
        waddr <= awaddr;
        wfirst <= awaddr;
        wsize <= awsize;
        wwait <= 0;
        if (awaddr < 32'h0200_0000) begin
          log_entry({4'h1, 4'h0, awlen, 1'b0, awsize, 2'b0, awburst, 8'h0}, awaddr, slot);
          slot = slot + 1;
        end
      end
      if (wstate == W_IDLE && mode[0] && awvalid && wvalid && !hangs(awaddr)) wstate <= W_BOTH;
      else if (wstate == W_IDLE && aw_hs) wstate <= W_DATA;

      // Write data.
      if (w_hs) begin
        automatic logic [31:0] a = wstate == W_BOTH ? awaddr : waddr;
        automatic logic [31:0] base = wstate == W_BOTH ? awaddr : wfirst;
        if (a < 32'h0100_0000) begin
          for (int i = 0; i < 4; i++)
            if (wstrb[i]) ram[a[15:2]][8 * i +: 8] <= wdata[8 * i +: 8];
        end else if (a == 32'h0300_0000) begin
          log_count <= 0;
          slot = 0;
        end else if (a == 32'h0300_0004) begin
          mode <= wdata;
        end else if (a == 32'h0300_0008) begin
          delay <= wdata;
        end else if (a == 32'h0300_0014) begin
          $finish;
        end else if (a == 32'h0300_0018) begin
          $stop;
        end else if (a == 32'h0300_0024) begin
          $writememh("/nonexistent-folder/probe.mem", ram);
        end else if (a == 32'h0300_0028) begin
          assert (wdata == 32'h0);
        end
        if (a < 32'h0200_0000) begin
          log_entry({4'h2, 20'h0, wstrb, 3'b0, LITE ? 1'b1 : wlast}, wdata, slot);
          slot = slot + 1;
        end
        waddr <= a + (32'd1 << (wstate == W_BOTH ? awsize : wsize));
        if (LITE || wlast) begin
          wstate <= W_RESP;
          wwait <= 0;
          bresp <= resp_of(base);
        end else begin
          wstate <= W_DATA;
        end
      end
      if (bvalid && bready) begin
        wstate <= W_IDLE;
        wwait <= 0;
      end

      // Read address and data.
      if (ar_hs) begin
        raddr <= araddr;
        rleft <= LITE ? 8'd0 : arlen;
        rsize <= arsize;
        rstate <= R_DATA;
        rwait <= 0;
        if (araddr < 32'h0200_0000) begin
          log_entry({4'h3, 4'h0, arlen, 1'b0, arsize, 2'b0, arburst, 8'h0}, araddr, slot);
          slot = slot + 1;
        end
      end
      if (rvalid && rready) begin
        if (rleft == 0) begin
          rstate <= R_IDLE;
        end else begin
          raddr <= raddr + (32'd1 << rsize);
          rleft <= rleft - 1;
        end
      end
      log_count <= 32'(slot);
    end
  end

  always_ff @(posedge clk1) begin
    if (!aresetn) clk1_count <= 0;
    else clk1_count <= clk1_count + 1;
  end
endmodule

// An AXI4 slave with clk1, and inputs of its own (one wider than 64 bits)
// that the card must hold at 0.
module axi_probe (
    input  logic         aclk,
    input  logic         aresetn,
    input  logic         clk1,
    input  logic [99:0]  wide_input,
    input  logic [2:0]   s_axi_awprot,
    output logic [70:0]  wide_output,
    input  logic [31:0]  s_axi_awaddr,
    input  logic [7:0]   s_axi_awlen,
    input  logic [2:0]   s_axi_awsize,
    input  logic [1:0]   s_axi_awburst,
    input  logic         s_axi_awvalid,
    output logic         s_axi_awready,
    input  logic [31:0]  s_axi_wdata,
    input  logic [3:0]   s_axi_wstrb,
    input  logic         s_axi_wlast,
    input  logic         s_axi_wvalid,
    output logic         s_axi_wready,
    output logic [1:0]   s_axi_bresp,
    output logic         s_axi_bvalid,
    input  logic         s_axi_bready,
    input  logic [31:0]  s_axi_araddr,
    input  logic [7:0]   s_axi_arlen,
    input  logic [2:0]   s_axi_arsize,
    input  logic [1:0]   s_axi_arburst,
    input  logic         s_axi_arvalid,
    output logic         s_axi_arready,
    output logic [31:0]  s_axi_rdata,
    output logic [1:0]   s_axi_rresp,
    output logic         s_axi_rlast,
    output logic         s_axi_rvalid,
    input  logic         s_axi_rready
);
  assign wide_output = {71{1'b1}};
  probe_core #(.LITE(0)) core (
      .aclk, .aresetn, .clk1, .held(|wide_input || |s_axi_awprot),
      .awaddr(s_axi_awaddr), .awlen(s_axi_awlen), .awsize(s_axi_awsize),
      .awburst(s_axi_awburst), .awvalid(s_axi_awvalid), .awready(s_axi_awready),
      .wdata(s_axi_wdata), .wstrb(s_axi_wstrb), .wlast(s_axi_wlast), .wvalid(s_axi_wvalid),
      .wready(s_axi_wready), .bresp(s_axi_bresp), .bvalid(s_axi_bvalid), .bready(s_axi_bready),
      .araddr(s_axi_araddr), .arlen(s_axi_arlen), .arsize(s_axi_arsize),
      .arburst(s_axi_arburst), .arvalid(s_axi_arvalid), .arready(s_axi_arready),
      .rdata(s_axi_rdata), .rresp(s_axi_rresp), .rlast(s_axi_rlast), .rvalid(s_axi_rvalid),
      .rready(s_axi_rready));
endmodule

// An AXI4-Lite slave: no burst signals, no clk1. Its log shows len 0 and
// size 2 for every address, and last 1 for every beat.
module axi_lite_probe (
    input  logic        aclk,
    input  logic        aresetn,
    input  logic [31:0] s_axi_awaddr,
    input  logic        s_axi_awvalid,
    output logic        s_axi_awready,
    input  logic [31:0] s_axi_wdata,
    input  logic [3:0]  s_axi_wstrb,
    input  logic        s_axi_wvalid,
    output logic        s_axi_wready,
    output logic [1:0]  s_axi_bresp,
    output logic        s_axi_bvalid,
    input  logic        s_axi_bready,
    input  logic [31:0] s_axi_araddr,
    input  logic        s_axi_arvalid,
    output logic        s_axi_arready,
    output logic [31:0] s_axi_rdata,
    output logic [1:0]  s_axi_rresp,
    output logic        s_axi_rvalid,
    input  logic        s_axi_rready
);
  logic unused_rlast;
  probe_core #(.LITE(1)) core (
      .aclk, .aresetn, .clk1(1'b0), .held(1'b0),
      .awaddr(s_axi_awaddr), .awlen(8'd0), .awsize(3'd2), .awburst(2'd1),
      .awvalid(s_axi_awvalid), .awready(s_axi_awready),
      .wdata(s_axi_wdata), .wstrb(s_axi_wstrb), .wlast(1'b1), .wvalid(s_axi_wvalid),
      .wready(s_axi_wready), .bresp(s_axi_bresp), .bvalid(s_axi_bvalid), .bready(s_axi_bready),
      .araddr(s_axi_araddr), .arlen(8'd0), .arsize(3'd2), .arburst(2'd1),
      .arvalid(s_axi_arvalid), .arready(s_axi_arready),
      .rdata(s_axi_rdata), .rresp(s_axi_rresp), .rlast(unused_rlast), .rvalid(s_axi_rvalid),
      .rready(s_axi_rready));
endmodule
