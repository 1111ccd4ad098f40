// bridge.cpp - the AXI master between a card and a simulated design.
#include "bridge.hpp"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>


namespace ovrix {
namespace sim {

namespace {

// awlen and arlen carry beats - 1 in eight bits, so a burst of 256 beats is sent as 255.
constexpr uint32_t kMaxBeats = 256;     // beats of an INCR burst
// Burst length is capped below so that no burst's addresses cross a 4096-byte boundary.
constexpr uint32_t kBoundary = 4096;    // no burst crosses one
constexpr uint8_t kIncr = 1;            // awburst / arburst
// Any response of 2 or more fails the transaction; response_failure maps exactly 2 to kSlverr and
// anything higher to kDecerr.
constexpr uint8_t kSlverrResp = 2;  // bresp / rresp; 3 is DECERR

// The negated test also sends NaN to the clock's default. Example: 100 MHz gives 1e12 / 1e8 =
// 10000 ps. The 2 ps floor keeps both half periods at least 1 ps, so time always moves forward.
uint64_t period_of(double hz, unsigned clock) {
  if (!(hz > 0.0)) hz = kDefaultClockHz[clock];
  double ps = std::llround(1.0e12 / hz);
  return ps < 2.0 ? 2 : static_cast<uint64_t>(ps);
}

template <typename T>
T *storage(const Design &d, const char *name, uint8_t *fallback) {
  const ovrix_design_port *p = d.port(name);
  return p != nullptr ? static_cast<T *>(p->data) : reinterpret_cast<T *>(fallback);
}

const char *words(uint32_t n) { return n == 1 ? "word" : "words"; }

// "a write of 3 words at 0x00000010" / "a read at 0x00000004"
std::string what(bool write, uint32_t addr, uint32_t beats) {
  char text[96];
  if (beats == 1)
    std::snprintf(text, sizeof text, "a %s at 0x%08" PRIx32, write ? "write" : "read", addr);
  else
    std::snprintf(text, sizeof text, "a %s of %" PRIu32 " %s at 0x%08" PRIx32,
                  write ? "write" : "read", beats, words(beats), addr);
  return text;
}

// For reads, `addr` is the address of the first failing beat, not the start of the burst.
uint32_t response_failure(uint8_t resp, bool write, uint32_t addr) {
  char text[96];
  std::snprintf(text, sizeof text, "%s at 0x%08" PRIx32, write ? "write" : "read", addr);
  return fail(resp == kSlverrResp ? kSlverr : kDecerr, text);
}

uint32_t timeout(const std::string &transaction, uint64_t limit, const std::string &awaited) {
  char text[256];
  std::snprintf(text, sizeof text, "%s waited %" PRIu64 " cycles of aclk for %s",
                transaction.c_str(), limit, awaited.c_str());
  return fail(kCycleLimit, text);
}

}  // namespace

// Every port is bound once here, so later cycles only read and write through pointers. clk1_ stays
// null when the design has no clk1, and that null selects the single-clock path in cycle().
Bridge::Bridge(std::unique_ptr<Design> design)
    : design_(std::move(design)),
      instance_(design_->instance()),
      eval_(design_->api().eval),
      bursts_(design_->contract().bursts) {
  const Design &d = *design_;
  uint8_t *u = unused_;
  aclk_ = storage<uint8_t>(d, "aclk", u);
  aresetn_ = storage<uint8_t>(d, "aresetn", u);
  clk1_ = d.port("clk1") != nullptr ? storage<uint8_t>(d, "clk1", u) : nullptr;
  awaddr_ = storage<uint32_t>(d, "s_axi_awaddr", u);
  awlen_ = storage<uint8_t>(d, "s_axi_awlen", u);
  awsize_ = storage<uint8_t>(d, "s_axi_awsize", u);
  awburst_ = storage<uint8_t>(d, "s_axi_awburst", u);
  awvalid_ = storage<uint8_t>(d, "s_axi_awvalid", u);
  awready_ = storage<uint8_t>(d, "s_axi_awready", u);
  wdata_ = storage<uint32_t>(d, "s_axi_wdata", u);
  wstrb_ = storage<uint8_t>(d, "s_axi_wstrb", u);
  wlast_ = storage<uint8_t>(d, "s_axi_wlast", u);
  wvalid_ = storage<uint8_t>(d, "s_axi_wvalid", u);
  wready_ = storage<uint8_t>(d, "s_axi_wready", u);
  bresp_ = storage<uint8_t>(d, "s_axi_bresp", u);
  bvalid_ = storage<uint8_t>(d, "s_axi_bvalid", u);
  bready_ = storage<uint8_t>(d, "s_axi_bready", u);
  araddr_ = storage<uint32_t>(d, "s_axi_araddr", u);
  arlen_ = storage<uint8_t>(d, "s_axi_arlen", u);
  arsize_ = storage<uint8_t>(d, "s_axi_arsize", u);
  arburst_ = storage<uint8_t>(d, "s_axi_arburst", u);
  arvalid_ = storage<uint8_t>(d, "s_axi_arvalid", u);
  arready_ = storage<uint8_t>(d, "s_axi_arready", u);
  rdata_ = storage<uint32_t>(d, "s_axi_rdata", u);
  rresp_ = storage<uint8_t>(d, "s_axi_rresp", u);
  rlast_ = storage<uint8_t>(d, "s_axi_rlast", u);
  rvalid_ = storage<uint8_t>(d, "s_axi_rvalid", u);
  rready_ = storage<uint8_t>(d, "s_axi_rready", u);
  // Both clocks start at their defaults until set_clock is called.
  period_[0] = period_of(0.0, 0);
  period_[1] = period_of(0.0, 1);
  // Both clocks start low at time 0 (the instance's first evaluation).
  clk1_next_ = period_[1] - period_[1] / 2;
  // A design that is already not running here makes every later transfer, run or reset return
  // end_status() at once.
  std::string detail;
  ended_ = d.state(&detail) != OVRIX_DESIGN_RUNNING;
}

// Indexes of 2 or more are ignored. clk1_next_ is not rescheduled, so a new clk1 period counts
// from the edge that is already pending.
void Bridge::set_clock(unsigned clock, double hz) {
  if (clock < 2) period_[clock] = period_of(hz, clock);
}

// This works from the rounded period, so it can differ from the rate that was asked for: 3 MHz
// gives 333333 ps, which reads back as about 3.000003 MHz.
double Bridge::clock_hz(unsigned clock) const {
  return clock < 2 ? 1.0e12 / static_cast<double>(period_[clock]) : 0.0;
}

// Any state other than running latches ended_, and nothing clears it again in this class.
bool Bridge::eval(uint64_t t) {
  if (eval_(instance_, t) == OVRIX_DESIGN_RUNNING) return true;
  ended_ = true;
  return false;
}

// The edges of clk1 before time t, each evaluated at its time.
bool Bridge::clock1_until(uint64_t t) {
  // Only edges strictly before t are handled here. An edge exactly at t is left to cycle(), which
  // evaluates it together with the aclk edge. After a rise the low half is the floor of period / 2
  // and after a fall the rest: with a 3 ps period, high lasts 1 ps and low 2 ps.
  while (clk1_ != nullptr && clk1_next_ < t) {
    const uint64_t at = clk1_next_;
    *clk1_ ^= 1;
    clk1_next_ += *clk1_ ? period_[1] / 2 : period_[1] - period_[1] / 2;
    if (!eval(at)) return false;
  }
  return true;
}

// One cycle of aclk: the signals set before the call are driven at its
// falling edge; `sample` reads the design's just before the rising edge.
// False when the design ended its run.
template <typename Sample>
bool Bridge::cycle(Sample &&sample) {
  // Example: a 10000 ps period at now_ = 0 gives fall = 5000 and rise = 10000.
  const uint64_t fall = now_ + period_[0] / 2;
  const uint64_t rise = now_ + period_[0];
  if (clk1_ == nullptr) {
    // The common case, kept short: one clock.
    *aclk_ = 0;
    if (!eval(fall)) return false;
    // Sampling comes after the falling-edge evaluation and before the rising one, so it sees the
    // design's outputs as they stand at the rising edge.
    sample();
    *aclk_ = 1;
    if (!eval(rise)) return false;
  } else {
    // For each aclk edge, earlier clk1 edges are evaluated first. A clk1 edge at the same time is
    // toggled here so that both clocks change in one evaluation.
    for (const uint64_t edge : {fall, rise}) {
      if (!clock1_until(edge)) return false;
      if (edge == rise) sample();
      *aclk_ = edge == rise;
      if (clk1_next_ == edge) {
        *clk1_ ^= 1;
        clk1_next_ += *clk1_ ? period_[1] / 2 : period_[1] - period_[1] / 2;
      }
      if (!eval(edge)) return false;
    }
  }
  // On failure now_ and cycles_ are left at the last completed cycle.
  now_ = rise;
  cycles_++;
  return true;
}

// Every VALID and READY of the master low, from the next falling edge.
void Bridge::idle() {
  *awvalid_ = 0;
  *wvalid_ = 0;
  *wlast_ = 0;
  *bready_ = 0;
  *arvalid_ = 0;
  *rready_ = 0;
}

uint32_t Bridge::end_status() {
  std::string detail;
  const int state = design_->state(&detail);
  // Any end other than finished is reported as stopped.
  const uint32_t status = state == OVRIX_DESIGN_FINISHED ? kDesignFinished : kDesignStopped;
  char text[640];
  std::snprintf(text, sizeof text, "%s, after %" PRIu64 " cycles of aclk",
                detail.empty() ? "the simulation ended" : detail.c_str(), cycles_);
  return fail(status, text);
}

// True when cycle n of a wait or a run is one at which the host is asked,
// and it says the user has interrupted.
bool Bridge::interrupted(uint64_t n) const {
  // With kInterruptCycles = 4096 the host is asked at n = 4095, 8191 and so on, so a shorter wait
  // never asks at all.
  return interrupted_ != nullptr && n % kInterruptCycles == kInterruptCycles - 1 &&
         interrupted_() != 0;
}

// The work stopped by the user after n cycles: the bus let go, as after a
// time-out, so that the card stays usable.
uint32_t Bridge::interruption(const std::string &work, uint64_t n) {
  // n is zero-based, hence n + 1 in the text. Dropping the VALIDs abandons the transaction
  // partway.
  idle();
  char text[256];
  std::snprintf(text, sizeof text, "%s stopped after %" PRIu64 " cycles of aclk", work.c_str(),
                n + 1);
  return fail(kInterrupted, text);
}

uint32_t Bridge::reset() {
  if (ended_) return end_status();

  idle();
  *aresetn_ = 0;
  // No interrupt check runs here, so reset always takes all 17 cycles unless the design ends.
  for (uint32_t i = 0; i < kResetCycles; i++)
    if (!cycle([] {})) return end_status();
  *aresetn_ = 1;
  if (!cycle([] {})) return end_status();
  return kSuccess;
}

uint32_t Bridge::run(uint64_t cycles) {
  if (ended_) return end_status();
  idle();
  // Zero cycles returns kSuccess without evaluating the design.
  for (uint64_t i = 0; i < cycles; i++) {
    if (!cycle([] {})) return end_status();
    if (interrupted(i)) return interruption("the run of " + std::to_string(cycles) + " cycles", i);
  }
  return kSuccess;
}

// The address fields are set once and hold still until the handshake. bready is high from the
// start, so a response is taken whenever it appears.
uint32_t Bridge::write(uint32_t addr, uint32_t size, uint32_t beats, const uint32_t *data,
                       const uint8_t *strb, uint64_t limit) {
  *awaddr_ = addr;
  *awlen_ = static_cast<uint8_t>(beats - 1);
  *awsize_ = static_cast<uint8_t>(size);
  *awburst_ = kIncr;
  *arvalid_ = 0;
  *rready_ = 0;
  *bready_ = 1;
  bool address = true;  // awvalid still up
  uint32_t beat = 0;    // the next beat to hand over
  // Each pass is one aclk cycle, and `limit` counts cycles, so a limit of 0 times out before the
  // first cycle.
  for (uint64_t n = 0;; n++) {
    if (n == limit) {
      idle();
      // The awaited signal named is the first handshake still outstanding: address, then the
      // current data beat, then the response.
      return timeout(what(true, addr, beats), limit,
                     address          ? std::string("awready")
                     : beat < beats   ? beats == 1 ? std::string("wready")
                                                   : "wready (beat " + std::to_string(beat + 1) +
                                                         " of " + std::to_string(beats) + ")"
                                      : std::string("bvalid"));
    }
    *awvalid_ = address;
    // Data beats are offered together with the address rather than after it, which AXI allows;
    // wlast marks the final beat.
    if (beat < beats) {
      *wvalid_ = 1;
      *wdata_ = data[beat];
      *wstrb_ = strb[beat];
      *wlast_ = beat + 1 == beats;
    } else {
      *wvalid_ = 0;
      *wlast_ = 0;
    }
    bool aw = false, w = false, b = false;
    uint8_t resp = 0;
    // A handshake counts when VALID and READY are both high at the rising edge. Values are
    // captured inside the sample so that they are the ones the design presents at that edge.
    if (!cycle([&] {
          aw = address && *awready_;
          w = beat < beats && *wready_;
          b = *bvalid_ != 0;
          resp = *bresp_;
        }))
      return end_status();
    if (aw) address = false;
    if (w) beat++;
    // The first bvalid ends the write, and all VALIDs drop from the next falling edge.
    if (b) {
      idle();
      return resp >= kSlverrResp ? response_failure(resp, true, addr) : kSuccess;
    }
    if (interrupted(n)) return interruption(what(true, addr, beats), n);
  }
}

uint32_t Bridge::read(uint32_t addr, uint32_t size, uint32_t beats, uint32_t *data,
                      uint64_t limit) {
  *araddr_ = addr;
  *arlen_ = static_cast<uint8_t>(beats - 1);
  *arsize_ = static_cast<uint8_t>(size);
  *arburst_ = kIncr;
  *awvalid_ = 0;
  *wvalid_ = 0;
  *bready_ = 0;
  *rready_ = 1;
  bool address = true;  // arvalid still up
  uint32_t got = 0;
  // failed_beat == beats means no beat has failed yet; only the first error response is kept.
  uint32_t failed_beat = beats;  // the first beat with an error response
  uint8_t failure = 0;
  for (uint64_t n = 0;; n++) {
    if (n == limit) {
      idle();
      return timeout(what(false, addr, beats), limit,
                     address       ? std::string("arready")
                     : beats == 1  ? std::string("rvalid")
                                   : "rvalid (beat " + std::to_string(got + 1) + " of " +
                                         std::to_string(beats) + ")");
    }
    *arvalid_ = address;
    bool ar = false, r = false;
    uint32_t word = 0;
    uint8_t resp = 0;
    if (!cycle([&] {
          ar = address && *arready_;
          r = *rvalid_ != 0;
          word = *rdata_;
          resp = *rresp_;
        }))
      return end_status();
    if (ar) address = false;
    // With rready held high, rvalid alone is a handshake, and each beat is stored at the next
    // index.
    if (r) {
      data[got] = word;
      if (resp >= kSlverrResp && failed_beat == beats) {
        failed_beat = got;
        failure = resp;
      }
      if (++got == beats) {
        idle();
        // A burst with an error is taken to its end, as AXI wants, and fails.
        return failed_beat < beats ? response_failure(failure, false, addr + 4 * failed_beat)
                                   : kSuccess;
      }
    }
    if (interrupted(n)) return interruption(what(false, addr, beats), n);
  }
}

uint32_t Bridge::programmed(bool write_words, uint32_t width, bool burst, uint32_t offset,
                            uint8_t *buf, uint32_t length, uint64_t limit) {
  if (ended_) return end_status();
  // Width codes 0, 1 and 2 give 1, 2 and 4 bytes.
  const uint32_t bytes = 1u << width;
  char text[128];
  if (length == 0) return kSuccess;  // no word, nothing on the bus, at any offset
  // Example: width 1 at offset 3 fails as "16-bit words at offset 0x00000003"; the offset is
  // checked before the length.
  if (offset % bytes != 0 || length % bytes != 0) {
    if (offset % bytes != 0)
      std::snprintf(text, sizeof text, "%u-bit words at offset 0x%08" PRIx32, 8 * bytes, offset);
    else
      std::snprintf(text, sizeof text, "%" PRIu32 " bytes are not a whole number of %u-bit words",
                    length, 8 * bytes);
    return fail(kUnaligned, text);
  }
  const uint32_t count = length / bytes;
  uint32_t beats[kMaxBeats];
  uint8_t strobes[kMaxBeats];

  // Bursts are used only for 32-bit words, and only when the design's contract allows bursts;
  // everything else goes word by word below.
  if (burst && bytes == 4 && bursts_) {
    std::fill(strobes, strobes + kMaxBeats, uint8_t{0xF});
    for (uint32_t i = 0; i < count;) {
      const uint32_t addr = offset + 4 * i;
      // Example: offset 0xFF8 with 10 words gives a first burst of (4096 - 4088) / 4 = 2 words,
      // then 8 words at 0x1000.
      const uint32_t n =
          std::min({kMaxBeats, count - i, (kBoundary - addr % kBoundary) / 4});
      uint32_t st;
      if (write_words) {
        std::memcpy(beats, buf + 4 * i, 4 * n);
        st = write(addr, 2, n, beats, strobes, limit);
      } else {
        st = read(addr, 2, n, beats, limit);
        std::memcpy(buf + 4 * i, beats, 4 * n);
      }
      if (st != kSuccess) return st;
      i += n;
    }
    return kSuccess;
  }

  // One transaction per word, of the word's size at its own address, in its
  // own byte lanes.
  const uint32_t mask = bytes == 4 ? 0xFFFFFFFFu : (1u << (8 * bytes)) - 1;
  for (uint32_t i = 0; i < count; i++) {
    const uint32_t addr = offset + bytes * i;
    // Example: a 16-bit write at 0x6 has lane 2, so the value is shifted left 16 bits and the
    // strobe is 0b1100.
    const uint32_t lane = addr & 3;
    uint32_t value = 0;
    uint32_t st;
    if (write_words) {
      std::memcpy(&value, buf + bytes * i, bytes);
      beats[0] = value << (8 * lane);
      strobes[0] = static_cast<uint8_t>(((1u << bytes) - 1) << lane);
      st = write(addr, width, 1, beats, strobes, limit);
    } else {
      // The read uses the word's own size; its bytes are taken from its lanes and masked to the
      // width.
      st = read(addr, width, 1, beats, limit);
      value = (beats[0] >> (8 * lane)) & mask;
      std::memcpy(buf + bytes * i, &value, bytes);
    }
    if (st != kSuccess) return st;
  }
  return kSuccess;
}

uint32_t Bridge::dma(bool write_words, uint32_t offset, uint8_t *buf, uint32_t length,
                     uint64_t limit) {
  if (ended_) return end_status();
  if (length == 0) return kSuccess;
  const uint64_t end = static_cast<uint64_t>(offset) + length;
  // The words' bytes as they lie on the bus, from the first word's address;
  // the beats of each burst are a run of them. Only the first and the last
  // word may hold bytes outside [offset, end).
  const uint64_t first = offset & ~uint64_t{3};
  // head is how many bytes of the first aligned word lie before `offset`.
  const uint32_t head = static_cast<uint32_t>(offset - first);
  uint32_t beats[kMaxBeats + 1];
  uint8_t strobes[kMaxBeats];
  std::fill(strobes, strobes + kMaxBeats, uint8_t{0xF});
  for (uint64_t word = first; word < end;) {
    const uint32_t addr = static_cast<uint32_t>(word);
    // Words still to be covered, rounded up. Example: offset 6 and length 7 give end 13; from word
    // 4 that is (13 - 4 + 3) / 4 = 3 words, at 4, 8 and 12.
    const uint32_t left = static_cast<uint32_t>((end - word + 3) / 4);
    const uint32_t n =
        bursts_ ? std::min({kMaxBeats, left, (kBoundary - addr % kBoundary) / 4}) : 1;
    // Only bytes in [lo, hi) are copied between `buf` and the beats; other bytes of the edge words
    // are never returned.
    const uint64_t lo = std::max<uint64_t>(word, offset);  // the burst's bytes: [lo, hi)
    const uint64_t hi = std::min<uint64_t>(word + 4 * n, end);
    uint8_t *bytes = reinterpret_cast<uint8_t *>(beats);
    if (write_words) {
      // The first and last beats are zeroed so that bytes outside the range carry zeros; their
      // strobes are off as well.
      beats[0] = 0;
      beats[n - 1] = 0;
      std::memcpy(bytes + (lo - word), buf + (lo - offset), hi - lo);
      // Example: head 2 gives strobe 0xC, enabling only the upper two bytes.
      strobes[0] = static_cast<uint8_t>(word == first ? (0xFu << head) & 0xFu : 0xFu);
      // The mask is ANDed, so a single beat with both ends partial keeps both limits: offset 6 and
      // length 1 give 0xC & 0x7 = 0x4.
      if (hi == end && (end & 3) != 0)
        strobes[n - 1] = static_cast<uint8_t>(strobes[n - 1] & ((1u << (end & 3)) - 1));
    }
    uint32_t st = write_words ? write(addr, 2, n, beats, strobes, limit)
                              : read(addr, 2, n, beats, limit);
    // The strobes are reset to full before the status check, so the shared array always starts
    // each burst full.
    strobes[0] = strobes[n - 1] = 0xF;
    if (st != kSuccess) return st;
    if (!write_words) std::memcpy(buf + (lo - offset), bytes + (lo - word), hi - lo);
    word += 4 * n;
  }
  return kSuccess;
}

// Only one dump can be open at a time; a non-empty trace_file_ marks it open.
uint32_t Bridge::trace_start(const char *file) {
  const std::string format = design_->api().trace_format;
  const std::string name = file;
  if (!trace_file_.empty()) {
    const std::string reason =
        "the dump into '" + trace_file_ + "' is still being written: end it first";
    return fail(kTraceFailed, reason);
  }
  const size_t dot = name.rfind('.');
  const size_t slash = name.rfind('/');
  // The extension counts only when the last dot lies after the last slash. Names without .vcd or
  // .fst pass this check unchanged.
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
    const std::string ext = name.substr(dot + 1);
    if ((ext == "vcd" || ext == "fst") && ext != format) {
      const std::string reason = "this design writes " + format +
                                 " waveforms (its waveform format is chosen when it is built); "
                                 "name the file ." + format;
      return fail(kTraceFailed, reason);
    }
  }
  char error[512] = "";
  // trace_open gets now_ as the dump's start time and writes its own reason into `error`.
  if (design_->api().trace_open(instance_, file, now_, error, sizeof error) != 0) {
    const std::string reason = "'" + name + "': " + error;
    return fail(kTraceFailed, reason);
  }
  trace_file_ = name;
  return kSuccess;
}

// trace_close is called even when no dump is open; clearing trace_file_ lets trace_start open a
// new one.
void Bridge::trace_stop() {
  design_->api().trace_close(instance_);
  trace_file_.clear();
}

}  // namespace sim
}  // namespace ovrix
