// regblock.sv - an example design for the virtual card: a register block
// with a free-running counter, an adder and a block RAM with a running-sum
// engine, on the card's local bus as an AXI4 slave (bursts included).
//
// Byte offsets in the card's local address space:
//   0x0000  ID       read only, 0x52454731 ("REG1")
//   0x0004  CONTROL  write 1 to start the engine (reads 0)
//   0x0008  STATUS   read only: bit 0 busy; bits 31..16 words summed so far
//   0x000C  COUNTER  read only: cycles of aclk since the reset
//   0x0010  A        read/write
//   0x0014  B        read/write
//   0x0018  SUM      read only: A + B (32 bits)
//   0x001C  CARRY    read only: the carry out of A + B
//   0x0020  LENGTH   read/write: words the engine sums (1 to 16384)
//   0x0024  SCRATCH  read/write
//   0x10000-0x1FFFF  block RAM, 16384 words
// Writing a read-only register answers SLVERR; any other offset answers
// DECERR.
//
// The engine replaces the first LENGTH words of the RAM by their running
// sum, one word per cycle of aclk, and is busy meanwhile (leave the RAM
// alone until it is done).
module regblock (
    input  logic        aclk,
    input  logic        aresetn,
    input  logic [31:0] s_axi_awaddr,
    input  logic [7:0]  s_axi_awlen,
    input  logic [2:0]  s_axi_awsize,
    input  logic [1:0]  s_axi_awburst,
    input  logic        s_axi_awvalid,
    output logic        s_axi_awready,
    input  logic [31:0] s_axi_wdata,
    input  logic [3:0]  s_axi_wstrb,
    input  logic        s_axi_wlast,
    input  logic        s_axi_wvalid,
    output logic        s_axi_wready,
    output logic [1:0]  s_axi_bresp,
    output logic        s_axi_bvalid,
    input  logic        s_axi_bready,
    input  logic [31:0] s_axi_araddr,
    input  logic [7:0]  s_axi_arlen,
    input  logic [2:0]  s_axi_arsize,
    input  logic [1:0]  s_axi_arburst,
    input  logic        s_axi_arvalid,
    output logic        s_axi_arready,
    output logic [31:0] s_axi_rdata,
    output logic [1:0]  s_axi_rresp,
    output logic        s_axi_rlast,
    output logic        s_axi_rvalid,
    input  logic        s_axi_rready
);
  localparam logic [1:0] OKAY = 2'b00, SLVERR = 2'b10, DECERR = 2'b11;
  localparam logic [31:0] ID = 32'h5245_4731;

  logic [31:0] ram [0:16383];
  logic [31:0] counter, a, b, length, scratch;
  logic [32:0] sum;
  assign sum = {1'b0, a} + {1'b0, b};

  // The engine.
  logic        busy;
  logic [13:0] index;
  logic [31:0] total;
  logic [15:0] done;

  function automatic logic in_ram(input logic [31:0] addr);
    return addr[31:16] == 16'h0001;
  endfunction

  function automatic logic [1:0] read_resp(input logic [31:0] addr);
    if (in_ram(addr) || addr[31:6] == 26'd0 && addr[5:2] <= 4'h9) return OKAY;
    return DECERR;
  endfunction

  function automatic logic [31:0] read_word(input logic [31:0] addr);
    if (in_ram(addr)) return ram[addr[15:2]];
    case (addr[31:2])
      30'h0: return ID;
      30'h1: return 32'h0;
      30'h2: return {done, 15'h0, busy};
      30'h3: return counter;
      30'h4: return a;
      30'h5: return b;
      30'h6: return sum[31:0];
      30'h7: return {31'h0, sum[32]};
      30'h8: return length;
      30'h9: return scratch;
      default: return 32'h0;
    endcase
  endfunction

  // ---- writes: the address, then the beats, then the response ----
  typedef enum logic [1:0] {W_ADDR, W_DATA, W_RESP} wstate_t;
  wstate_t wstate;
  logic [31:0] waddr;
  assign s_axi_awready = wstate == W_ADDR;
  assign s_axi_wready = wstate == W_DATA;
  assign s_axi_bvalid = wstate == W_RESP;

  function automatic logic [31:0] merge(input logic [31:0] old, input logic [31:0] data,
                                        input logic [3:0] strb);
    logic [31:0] out = old;
    for (int i = 0; i < 4; i++)
      if (strb[i]) out[8 * i +: 8] = data[8 * i +: 8];
    return out;
  endfunction

  // ---- reads: the address, then one beat per cycle ----
  typedef enum logic {R_ADDR, R_DATA} rstate_t;
  rstate_t rstate;
  logic [31:0] raddr;
  logic [7:0]  rleft;
  assign s_axi_arready = rstate == R_ADDR;
  assign s_axi_rvalid = rstate == R_DATA;
  assign s_axi_rlast = rleft == 0;

  always_ff @(posedge aclk) begin
    if (!aresetn) begin
      wstate <= W_ADDR;
      rstate <= R_ADDR;
      counter <= 0;
      a <= 0;
      b <= 0;
      length <= 16384;
      scratch <= 0;
      busy <= 0;
      done <= 0;
      s_axi_bresp <= OKAY;
      rleft <= 0;
    end else begin
      counter <= counter + 1;

      if (busy) begin
        ram[index] <= total + ram[index];
        total <= total + ram[index];
        done <= done + 1;
        if (32'(index) == length - 1) busy <= 0;
        index <= index + 1;
      end

      case (wstate)
        W_ADDR: if (s_axi_awvalid) begin
          waddr <= s_axi_awaddr;
          s_axi_bresp <= OKAY;
          wstate <= W_DATA;
        end
        W_DATA: if (s_axi_wvalid) begin
          if (in_ram(waddr)) begin
            ram[waddr[15:2]] <= merge(ram[waddr[15:2]], s_axi_wdata, s_axi_wstrb);
          end else if (waddr[31:6] == 26'd0) begin
            case (waddr[5:2])
              4'h1: if (s_axi_wdata[0] && !busy) begin
                busy <= 1;
                index <= 0;
                total <= 0;
                done <= 0;
              end
              4'h4: a <= merge(a, s_axi_wdata, s_axi_wstrb);
              4'h5: b <= merge(b, s_axi_wdata, s_axi_wstrb);
              4'h8: length <= merge(length, s_axi_wdata, s_axi_wstrb);
              4'h9: scratch <= merge(scratch, s_axi_wdata, s_axi_wstrb);
              4'h0, 4'h2, 4'h3, 4'h6, 4'h7: s_axi_bresp <= SLVERR;
              default: s_axi_bresp <= DECERR;
            endcase
          end else begin
            s_axi_bresp <= DECERR;
          end
          waddr <= waddr + 4;
          if (s_axi_wlast) wstate <= W_RESP;
        end
        W_RESP: if (s_axi_bready) wstate <= W_ADDR;
        default: wstate <= W_ADDR;
      endcase

      case (rstate)
        R_ADDR: if (s_axi_arvalid) begin
          raddr <= s_axi_araddr;
          rleft <= s_axi_arlen;
          s_axi_rdata <= read_word(s_axi_araddr);
          s_axi_rresp <= read_resp(s_axi_araddr);
          rstate <= R_DATA;
        end
        R_DATA: if (s_axi_rready) begin
          if (rleft == 0) begin
            rstate <= R_ADDR;
          end else begin
            raddr <= raddr + 4;
            rleft <= rleft - 1;
            s_axi_rdata <= read_word(raddr + 4);
            s_axi_rresp <= read_resp(raddr + 4);
          end
        end
        default: rstate <= R_ADDR;
      endcase
    end
  end
endmodule
