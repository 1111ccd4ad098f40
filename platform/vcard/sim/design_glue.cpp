// design_glue.cpp - the design side of ovrix_design.h, compiled into every
// simulated design file.
//
// ovrix-simbuild writes the file that includes this one, after Verilator has
// made the model of the top module:
//   #include "V<top>.h"
//   #define OVRIX_MODEL V<top>
//   #define OVRIX_TOP "<top>"
//   #define OVRIX_PORTS(X) X(<port>, <direction>, <width>) ...
//   #include "design_glue.cpp"
// Verilator's runtime is compiled with VL_USER_FINISH, VL_USER_STOP and
// VL_USER_FATAL, so that $finish, $stop (which $error, $fatal and failed
// assertions call) and the simulation's fatal errors end here, in the run of
// the instance they belong to, instead of ending the process.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "ovrix_design.h"
#include "verilated.h"
#if VM_TRACE_FST
#include "verilated_fst_c.h"
using OvrixTrace = VerilatedFstC;
#define OVRIX_TRACE_FORMAT "fst"
#else
#include "verilated_vcd_c.h"
using OvrixTrace = VerilatedVcdC;
#define OVRIX_TRACE_FORMAT "vcd"
#endif

#define OVRIX_STRING2(x) #x
#define OVRIX_STRING(x) OVRIX_STRING2(x)

struct ovrix_design {
  // Declared in the order they are made; destroyed the other way round.
  std::unique_ptr<VerilatedContext> context;
  std::unique_ptr<OVRIX_MODEL> model;
  std::unique_ptr<OvrixTrace> trace;
  std::vector<ovrix_design_port> ports;
  int state = OVRIX_DESIGN_RUNNING;
  std::string detail;       // what ended the run
  bool evaluating = false;  // inside the model: a fatal error unwinds to eval
  int precision = -12;      // the design's time precision, a power of ten of seconds
  uint64_t last_dump = 0;
  bool dumped = false;

  // The first end of the run is the one kept.
  void end(int how, const char *what, const char *filename, int linenum, const char *hier) {
    if (state != OVRIX_DESIGN_RUNNING) return;
    state = how;
    detail = what;
    if (filename != nullptr && filename[0] != '\0') {
      detail += " at ";
      detail += filename;
      if (linenum > 0) detail += ":" + std::to_string(linenum);
    }
    if (hier != nullptr && hier[0] != '\0') {
      detail += " in ";
      detail += hier;
    }
  }

  // Picoseconds in units of the design's time precision.
  uint64_t units(uint64_t ps) const {
    uint64_t t = ps;
    for (int p = precision; p < -12; p++) t *= 10;
    for (int p = -12; p < precision; p++) t /= 10;
    return t;
  }

  // One dump at `t`; a second one at the same time (a time precision coarser
  // than the clocks' edges) would be refused by Verilator, so it is left out.
  void dump(uint64_t t) {
    if (!trace || (dumped && t <= last_dump)) return;
    trace->dump(t);
    last_dump = t;
    dumped = true;
  }
};

namespace {

// The instance this thread is working on, for the handlers below.
thread_local ovrix_design *t_current = nullptr;

// Thrown by vl_fatal while the model evaluates: the model may not carry on
// past a fatal error (a loop that does not settle would spin for ever).
struct FatalError {};

// Makes `design` the instance of this thread, and its context Verilator's,
// for as long as it lives.
class Current {
 public:
  explicit Current(ovrix_design *design) : saved_(t_current) {
    t_current = design;
    if (design->context) Verilated::threadContextp(design->context.get());
  }
  ~Current() { t_current = saved_; }
  Current(const Current &) = delete;
  Current &operator=(const Current &) = delete;

 private:
  ovrix_design *saved_;
};

size_t storage_bytes(uint32_t width) {
  if (width <= 8) return 1;
  if (width <= 16) return 2;
  if (width <= 32) return 4;
  if (width <= 64) return 8;
  return 4 * ((width + 31) / 32);
}

template <typename T>
void *storage(T &port) {
  return &port;
}
template <std::size_t N>
void *storage(VlWide<N> &port) {
  return port.data();
}

void copy_text(char *out, size_t size, const std::string &text) {
  if (out == nullptr || size == 0) return;
  size_t n = text.size() < size - 1 ? text.size() : size - 1;
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

void evaluate(ovrix_design *d) {
  d->evaluating = true;
  try {
    d->model->eval();
  } catch (const FatalError &) {
    // recorded by vl_fatal
  } catch (const std::exception &e) {
    d->end(OVRIX_DESIGN_FATAL, e.what(), nullptr, 0, nullptr);
  } catch (...) {
    d->end(OVRIX_DESIGN_FATAL, "an exception in the model", nullptr, 0, nullptr);
  }
  d->evaluating = false;
}

#define OVRIX_PORT_ENTRY(name, direction, width)                                      \
  if (sizeof(design->model->name) != storage_bytes(width))                            \
    throw std::runtime_error("the model stores port " #name " unlike its width");     \
  design->ports.push_back(ovrix_design_port{#name, direction, width, storage(design->model->name)});

ovrix_design *create(char *error, size_t error_size) {
  std::unique_ptr<ovrix_design> design;
  try {
    design.reset(new ovrix_design);
    design->context.reset(new VerilatedContext);
    design->context->traceEverOn(true);
    Current current(design.get());
    design->evaluating = true;  // the model's constructor may fail fatally too
    design->model.reset(new OVRIX_MODEL(design->context.get(), "TOP"));
    design->evaluating = false;
    design->precision = design->context->timeprecision();
    OVRIX_PORTS(OVRIX_PORT_ENTRY)
    for (const ovrix_design_port &p : design->ports)
      if (p.direction != OVRIX_PORT_OUTPUT) std::memset(p.data, 0, storage_bytes(p.width));
    design->context->time(0);
    evaluate(design.get());
  } catch (const FatalError &) {
    copy_text(error, error_size, design ? design->detail : std::string("a fatal error"));
    return nullptr;
  } catch (const std::exception &e) {
    copy_text(error, error_size, e.what());
    return nullptr;
  }
  return design.release();
}

void destroy(ovrix_design *design) {
  if (design == nullptr) return;
  {
    Current current(design);
    if (design->trace) design->trace->close();
    design->trace.reset();
    // final blocks run at the end of a simulation that has not failed.
    if (design->model && design->state != OVRIX_DESIGN_FATAL) {
      design->evaluating = true;
      try {
        design->model->final();
      } catch (...) {
      }
      design->evaluating = false;
    }
    design->model.reset();
  }
  design->context.reset();
  delete design;
}

const ovrix_design_port *ports(ovrix_design *design, size_t *count) {
  if (count != nullptr) *count = design->ports.size();
  return design->ports.data();
}

int eval(ovrix_design *design, uint64_t time_ps) {
  if (design->state != OVRIX_DESIGN_RUNNING) return design->state;
  Current current(design);
  const uint64_t t = design->units(time_ps);
  design->context->time(t);
  evaluate(design);
  design->dump(t);
  return design->state;
}

int state(const ovrix_design *design, char *detail, size_t detail_size) {
  copy_text(detail, detail_size, design->detail);
  return design->state;
}

int trace_open(ovrix_design *design, const char *file, uint64_t time_ps, char *error,
               size_t error_size) {
  Current current(design);
  if (design->trace) design->trace->close();
  design->trace.reset();
  // Verilator takes a file it cannot open as a fatal error: try it first.
  std::FILE *probe = std::fopen(file, "wb");
  if (probe == nullptr) {
    copy_text(error, error_size, std::generic_category().message(errno));
    return -1;
  }
  std::fclose(probe);
  try {
    std::unique_ptr<OvrixTrace> trace(new OvrixTrace);
    design->model->trace(trace.get(), 99);
    trace->open(file);
    if (!trace->isOpen()) {
      copy_text(error, error_size, "the waveform file could not be opened");
      return -1;
    }
    design->trace = std::move(trace);
  } catch (const std::exception &e) {
    copy_text(error, error_size, e.what());
    return -1;
  }
  design->dumped = false;
  design->dump(design->units(time_ps));
  return 0;
}

void trace_close(ovrix_design *design) {
  Current current(design);
  if (design->trace) design->trace->close();
  design->trace.reset();
}

}  // namespace

// ---- Verilator's end-of-run handlers (VL_USER_FINISH, VL_USER_STOP, VL_USER_FATAL) ----

void vl_finish(const char *filename, int linenum, const char *hier) {
  if (t_current != nullptr) t_current->end(OVRIX_DESIGN_FINISHED, "$finish", filename, linenum, hier);
  Verilated::threadContextp()->gotFinish(true);
}

void vl_stop(const char *filename, int linenum, const char *hier) {
  // $error, $fatal and failed assertions end here too, as $stop does: the
  // reason says where, not which.
  if (t_current != nullptr) t_current->end(OVRIX_DESIGN_STOPPED, "stopped", filename, linenum, hier);
  Verilated::threadContextp()->gotError(true);
  Verilated::threadContextp()->gotFinish(true);
}

void vl_fatal(const char *filename, int linenum, const char *hier, const char *msg) {
  Verilated::threadContextp()->gotError(true);
  Verilated::threadContextp()->gotFinish(true);
  if (t_current == nullptr) {
    std::fprintf(stderr, "%%Error: %s:%d: %s\n", filename, linenum, msg);
    return;
  }
  t_current->end(OVRIX_DESIGN_FATAL, msg, filename, linenum, hier);
  if (t_current->evaluating) throw FatalError{};
}

// ---- the one exported symbol ----

extern "C" __attribute__((visibility("default"))) const ovrix_design_api *ovrix_design_entry(void) {
  static const ovrix_design_api api = {
      OVRIX_DESIGN_MAGIC,
      OVRIX_DESIGN_ABI_VERSION,
      static_cast<uint32_t>(sizeof(ovrix_design_api)),
      OVRIX_TOP,
      OVRIX_TRACE_FORMAT,
      "ovrix-design:abi=" OVRIX_STRING(OVRIX_DESIGN_ABI_VERSION) ";top=" OVRIX_TOP
      ";trace=" OVRIX_TRACE_FORMAT ";",
      create,
      destroy,
      ports,
      eval,
      state,
      trace_open,
      trace_close,
  };
  return &api;
}
