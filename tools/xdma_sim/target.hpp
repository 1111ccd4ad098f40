// target.hpp - what the stand-in's nodes reach: a simulated design behind
// the bus bridge, or plain memory. The nodes know nothing else of either.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace xdmasim {

class Target {
 public:
  virtual ~Target() = default;

  // One 32-bit AXI transaction at `addr` (a multiple of 4): *value is
  // written, or filled by the read. False with the reason when it fails.
  virtual bool word(bool write, uint32_t addr, uint32_t *value, std::string *reason) = 0;
  // A DMA transfer of `length` bytes at AXI address `addr` (any alignment),
  // carried as the card's DMA is: INCR bursts within 4 KiB, partial strobes
  // at unaligned ends. `buf` is read when writing and filled when reading.
  virtual bool dma(bool write, uint32_t addr, uint8_t *buf, uint32_t length,
                   std::string *reason) = 0;
  // True once a design has ended its run ($finish, $stop, a fatal error):
  // it answers nothing any more and must be dropped.
  virtual bool ended() const { return false; }
  // One line: what is served ("design top.ovsim (top, AXI4), 1234 cycles").
  virtual std::string describe() const = 0;
};

// Plain memory of `bytes` bytes at AXI address 0; null with the reason when
// it cannot be had.
std::unique_ptr<Target> make_memory(uint64_t bytes, std::string *reason);

struct DesignSettings {
  uint64_t cycle_limit = 1000000;  // cycles of aclk one transaction may wait
  std::string trace;               // a waveform file from the load on, or empty
  bool trace_optional = false;     // a dump that cannot start only warns (*warning)
  int (*interrupted)() = nullptr;  // asked during long waits: non-zero ends them
};

// Loads the design file `path` and resets it (aresetn low for 16 cycles of
// aclk, then one idle cycle), as the in-process card does on a load. Null
// with the reason when the file is no design or the design does not start.
std::unique_ptr<Target> load_design(const std::string &path, const DesignSettings &settings,
                                    std::string *reason, std::string *warning);

}  // namespace xdmasim
