// bridge.hpp - the card's side of the local bus: an AXI master that carries
// a card's transfers to a simulated design, and the design's clocks and
// time. Failures come back as sim::Status, their reasons in last_reason().
//
// Time. The bridge keeps the time of the last rising edge of aclk, in
// picoseconds, and the count of those edges. Time moves only while the
// bridge works: a transaction takes the cycles its handshakes take, and
// nothing runs between calls. Each cycle of aclk is two evaluations of the
// model: at the falling edge the bridge drives its new signals, just before
// the rising edge it samples the design's, at the rising edge the design
// takes its step. clk1, when the design has it, runs beside aclk at its own
// period; edges of both clocks are evaluated in time order, and edges at one
// time in one evaluation.
//
// Transactions follow the AXI rules for a master: a VALID is raised without
// waiting for the READY and held, with its payload, until the handshake;
// bready and rready are held high while a response is awaited. One
// transaction (a burst, or one word) at a time: the next one starts at the
// falling edge after the last one's response.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "design.hpp"

namespace ovrix {
namespace sim {

constexpr double kDefaultClockHz[2] = {100.0e6, 50.0e6};
constexpr uint32_t kResetCycles = 16;  // aresetn low, when a design is loaded
constexpr uint32_t kInterruptCycles = 4096;  // how often a wait or a run asks the interrupt check

class OVRIX_SIM_API Bridge {
 public:
  explicit Bridge(std::unique_ptr<Design> design);

  // Holds aresetn low for kResetCycles cycles of aclk, then runs one idle
  // cycle with it high: kSuccess, or how the design ended its run.
  uint32_t reset();

  // The frequency of clock 0 (aclk) or 1 (clk1); 0 for the default. It
  // applies from the next edge of that clock on.
  void set_clock(unsigned clock, double hz);
  double clock_hz(unsigned clock) const;

  // A programmed transfer of `length` bytes of words of width code `width`
  // (0, 1, 2: 8, 16, 32 bits) at `offset`; with `burst` 32-bit words go as
  // INCR bursts. `buf` is read when writing and filled when reading.
  uint32_t programmed(bool write, uint32_t width, bool burst, uint32_t offset, uint8_t *buf,
                      uint32_t length, uint64_t limit);
  // A DMA transfer: INCR bursts of 32-bit beats covering exactly the bytes
  // asked for, with partial strobes at unaligned ends.
  uint32_t dma(bool write, uint32_t offset, uint8_t *buf, uint32_t length, uint64_t limit);
  // `cycles` cycles of aclk with the bus idle.
  uint32_t run(uint64_t cycles);

  // A waveform dump of the design into `file`, from now on.
  uint32_t trace_start(const char *file);
  void trace_stop();
  const std::string &trace_file() const { return trace_file_; }

  uint64_t time_ps() const { return now_; }
  uint64_t cycles() const { return cycles_; }
  const Design &design() const { return *design_; }
  bool bursts() const { return bursts_; }
  bool has_clock1() const { return clk1_ != nullptr; }

  // How the bridge asks whether the user has interrupted: non-zero when so;
  // null: never. Asked every kInterruptCycles cycles of a wait or a run, on
  // the calling thread; a yes ends the work with kInterrupted.
  void set_interrupt_check(int (*check)(void)) { interrupted_ = check; }

  // True once the design has ended its run ($finish, $stop, a fatal error):
  // it must then be unloaded.
  bool ended() const { return ended_; }

 private:
  template <typename Sample>
  bool cycle(Sample &&sample);
  bool clock1_until(uint64_t t);
  bool eval(uint64_t t);
  void idle();
  uint32_t end_status();
  bool interrupted(uint64_t n) const;
  uint32_t interruption(const std::string &work, uint64_t n);

  uint32_t write(uint32_t addr, uint32_t size, uint32_t beats, const uint32_t *data,
                 const uint8_t *strb, uint64_t limit);
  uint32_t read(uint32_t addr, uint32_t size, uint32_t beats, uint32_t *data, uint64_t limit);

  std::unique_ptr<Design> design_;
  ovrix_design *instance_;
  int (*eval_)(ovrix_design *, uint64_t);
  bool bursts_;

  // The model's storage of the bus's ports. An AXI4-Lite design has no burst
  // signals: those inputs land in `unused_`, those outputs read from it.
  uint8_t unused_[8] = {};
  uint8_t *aclk_, *aresetn_, *clk1_;
  uint32_t *awaddr_;
  uint8_t *awlen_, *awsize_, *awburst_, *awvalid_;
  const uint8_t *awready_;
  uint32_t *wdata_;
  uint8_t *wstrb_, *wlast_, *wvalid_;
  const uint8_t *wready_;
  const uint8_t *bresp_, *bvalid_;
  uint8_t *bready_;
  uint32_t *araddr_;
  uint8_t *arlen_, *arsize_, *arburst_, *arvalid_;
  const uint8_t *arready_;
  const uint32_t *rdata_;
  const uint8_t *rresp_, *rlast_, *rvalid_;
  uint8_t *rready_;

  uint64_t now_ = 0;     // ps, the last rising edge of aclk
  uint64_t cycles_ = 0;  // rising edges of aclk
  uint64_t period_[2];   // ps
  uint64_t clk1_next_;   // ps, the next edge of clk1
  bool ended_ = false;
  int (*interrupted_)(void) = nullptr;
  std::string trace_file_;
};

}  // namespace sim
}  // namespace ovrix
