// design_target.cpp - a simulated design behind the card's bus bridge
// (libovrix_sim). The one file that knows the bridge's interface and how it
// tells a failure's reason; the nodes see a Target.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <utility>

#include "bridge.hpp"
#include "design.hpp"
#include "sim_status.hpp"
#include "target.hpp"

namespace xdmasim {
namespace {

namespace sim = ovrix::sim;
using sim::Bridge;
using sim::Design;

// The texts of the statuses that a load, the bridge and a dump give, as the
// virtual card words them.
const char *status_text(uint32_t status) {
  // Maps each simulator status to the virtual card's wording; any status not listed, including one
  // added later to sim_status, falls to the generic text.
  switch (status) {
    case sim::kDesignNotLoaded: return "Cannot load the simulated design file";
    case sim::kDesignContract: return "The simulated design does not fit the card's local bus";
    case sim::kSlverr: return "The design answered SLVERR (slave error)";
    case sim::kDecerr: return "The design answered DECERR (decode error)";
    case sim::kCycleLimit:
      return "The design did not complete a transaction within the cycle limit";
    case sim::kDesignFinished: return "The design ended the simulation with $finish and is unloaded";
    case sim::kDesignStopped:
      return "The design stopped the simulation ($stop, $error, $fatal or a fatal error) and is "
             "unloaded";
    case sim::kTraceFailed: return "Cannot start the waveform dump";
    case sim::kInterrupted: return "Interrupted by a signal while the design ran";
    default: return "The simulated design failed";
  }
}

// "<text>: <reason>" of the failure just given.
std::string failure(uint32_t status) {
  // The bridge's last reason is appended when there is one. For example, kSlverr with the reason
  // "write to 0x10" gives "The design answered SLVERR (slave error): write to 0x10"; with an empty
  // reason only the first part is given.
  const std::string &reason = sim::last_reason();
  return reason.empty() ? std::string(status_text(status))
                        : std::string(status_text(status)) + ": " + reason;
}

// A Target that owns one bridge and bounds every word or DMA transfer by the same cycle limit,
// fixed at construction.
class DesignTarget final : public Target {
 public:
  DesignTarget(std::unique_ptr<Bridge> bridge, uint64_t limit)
      : bridge_(std::move(bridge)), limit_(limit) {}
  // A dump still running is ended here, since a non-empty trace file name means the bridge is
  // writing one.
  ~DesignTarget() override {
    if (!bridge_->trace_file().empty()) bridge_->trace_stop();
  }

  // The value is copied into the byte buffer before the call, for reads too. It is copied back
  // only after a successful read, so a failed access leaves *value as it was.
  bool word(bool write, uint32_t addr, uint32_t *value, std::string *reason) override {
    uint8_t bytes[4];
    std::memcpy(bytes, value, 4);
    const uint32_t st = bridge_->programmed(write, 2, false, addr, bytes, 4, limit_);
    if (st != sim::kSuccess) return fail(st, reason);
    if (!write) std::memcpy(value, bytes, 4);
    return true;
  }

  bool dma(bool write, uint32_t addr, uint8_t *buf, uint32_t length,
           std::string *reason) override {
    const uint32_t st = bridge_->dma(write, addr, buf, length, limit_);
    // Since fail always returns false, a failure yields false with *reason filled in.
    return st == sim::kSuccess || fail(st, reason);
  }

  bool ended() const override { return bridge_->ended(); }

  // Gives text such as "design f.so (top t, AXI4), 120 cycles of aclk, its waveform into w.vcd";
  // the waveform part appears only while a dump runs.
  std::string describe() const override {
    const Design &d = bridge_->design();
    char text[160];
    std::snprintf(text, sizeof text, " (top %s, %s), %" PRIu64 " cycles of aclk", d.api().top,
                  bridge_->bursts() ? "AXI4" : "AXI4-Lite", bridge_->cycles());
    std::string trace;
    if (!bridge_->trace_file().empty()) trace = ", its waveform into " + bridge_->trace_file();
    return "design " + d.file() + text + trace;
  }

 private:
  // Always returns false, so callers can return its result directly.
  static bool fail(uint32_t status, std::string *reason) {
    *reason = failure(status);
    return false;
  }

  std::unique_ptr<Bridge> bridge_;
  uint64_t limit_;
};

}  // namespace

std::unique_ptr<Target> load_design(const std::string &path, const DesignSettings &settings,
                                    std::string *reason, std::string *warning) {
  std::unique_ptr<Design> design;
  uint32_t st = Design::load(path.c_str(), &design);
  // On a failed load, nothing further is built and *reason holds the text.
  if (st != sim::kSuccess) {
    *reason = failure(st);
    return nullptr;
  }
  std::unique_ptr<Bridge> bridge(new Bridge(std::move(design)));
  bridge->set_interrupt_check(settings.interrupted);
  // The dump starts before the reset, so that the waveform shows it.
  if (!settings.trace.empty()) {
    st = bridge->trace_start(settings.trace.c_str());
    // With trace_optional, a failed dump becomes a warning and the load continues without a
    // waveform.
    if (st != sim::kSuccess) {
      if (!settings.trace_optional) {
        *reason = failure(st);
        return nullptr;
      }
      *warning = failure(st);
    }
  }
  st = bridge->reset();
  if (st != sim::kSuccess) {
    *reason = "the design ended its run while it was reset: " + failure(st);
    // The bridge here is never handed to a DesignTarget, whose destructor would end the dump, so
    // the dump is ended here.
    if (!bridge->trace_file().empty()) bridge->trace_stop();
    return nullptr;
  }
  return std::unique_ptr<Target>(new DesignTarget(std::move(bridge), settings.cycle_limit));
}

}  // namespace xdmasim
