// vcard.cpp - the virtual card: the card library's backend over a software
// model of two cards (backend.hpp), and the control functions that reach the
// model alone (vcard_peek, vcard_set_card_info, ...: vcard_control.h).
//
// The model's state (the cards' records, memory, clocks and configured flags,
// the simulated designs, the cycle limit) lives in one Model under the
// library's lock: the core holds it around every backend entry, and the
// control functions here take it.
//
// Memory (each card's local space) is taken on first need and given back by
// vcard_reset, so a run that ends with a reset leaves nothing behind.
//
// A card whose FPGA holds a simulated design (ConfigureFromFile with a design
// file) carries its transfers to it through a sim::Bridge (libovrix_sim.so)
// instead of its memory; the bridge runs under the lock like any other work
// on the card, and its failures' reasons become the card library's.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <system_error>

#include "backend.hpp"
#include "bridge.hpp"
#include "vcard_control.h"

namespace ovrix {
namespace cardlib {
namespace {

// The simulation library's statuses are the card library's.
constexpr bool same(uint32_t sim_status, uint32_t status) { return sim_status == status; }
static_assert(same(sim::kSuccess, ADMXRC2_SUCCESS) &&
                  same(sim::kDesignNotLoaded, ADMXRC2_DESIGN_NOT_LOADED) &&
                  same(sim::kDesignContract, ADMXRC2_DESIGN_CONTRACT) &&
                  same(sim::kSlverr, ADMXRC2_SLVERR) && same(sim::kDecerr, ADMXRC2_DECERR) &&
                  same(sim::kCycleLimit, ADMXRC2_CYCLE_LIMIT) &&
                  same(sim::kDesignFinished, ADMXRC2_DESIGN_FINISHED) &&
                  same(sim::kDesignStopped, ADMXRC2_DESIGN_STOPPED) &&
                  same(sim::kUnaligned, ADMXRC2_UNALIGNED) &&
                  same(sim::kTraceFailed, ADMXRC2_TRACE_FAILED) &&
                  same(sim::kInterrupted, ADMXRC2_INTERRUPTED),
              "a simulation status is the card library's status of that value");
static_assert(sim::kInterruptCycles == VCARD_INTERRUPT_CYCLES &&
                  sim::kDefaultClockHz[0] == VCARD_DEFAULT_CLOCK0_HZ &&
                  sim::kDefaultClockHz[1] == VCARD_DEFAULT_CLOCK1_HZ,
              "the bridge keeps the times the card documents");

// A status of the simulation library, its reason made the card library's.
uint32_t from_sim(uint32_t status) {
  if (status != ADMXRC2_SUCCESS) set_reason(status, sim::last_reason().c_str());
  return status;
}

// Memory from calloc: a card's 64 MiB come as untouched zero pages.
struct FreeDeleter {
  void operator()(void *p) const { std::free(p); }
};

struct Card {
  ADMXRC2_CARD_INFO info{};
  std::array<ADMXRC2_SPACE_INFO, VCARD_MAX_SPACES> space{};
  std::array<ADMXRC2_BANK_INFO, VCARD_MAX_BANKS> bank{};
  std::array<double, VCARD_CLOCK_COUNT> clock_hz{};  // last obtained; 0 = never set
  bool configured = false;
  std::unique_ptr<uint8_t[], FreeDeleter> mem;  // VCARD_LOCAL_SIZE bytes once needed
  std::unique_ptr<sim::Bridge> sim;             // the simulated design the FPGA holds, if any

  // The card's memory, taken on first use; null when there is none to take.
  uint8_t *memory() {
    if (!mem) mem.reset(static_cast<uint8_t *>(std::calloc(1, VCARD_LOCAL_SIZE)));
    return mem.get();
  }

  // The design's bridge, which asks the host's interrupt check as it is now.
  sim::Bridge &design() {
    sim->set_interrupt_check(interrupt_check());
    return *sim;
  }

  // After the bridge's work: its reason made the library's, and a design
  // that ended its run unloaded, and the FPGA with it.
  uint32_t after_design(uint32_t status) {
    if (sim && sim->ended()) unload();
    return from_sim(status);
  }
  void unload() {
    sim.reset();
    configured = false;
  }
};

struct CardDefault {
  uint32_t id, serial;
  int32_t board_type, fpga_type;
  uint32_t banks;
  uint8_t board_rev, logic_rev;
  ADMXRC2_BANK_INFO bank;
};

constexpr std::array<CardDefault, VCARD_CARD_COUNT> kDefaults = {{
    {0, 1001, 11, 105, 4, 0x12, 0x03, {0x2, 32, 4096, 1, {0x5A, 0xA5, 0x3C}}},
    {5, 2002, 15, 137, 2, 0x21, 0x04, {0x8, 64, 131072, 1, {0x5A, 0xA5, 0x3C}}},
}};

// Three spaces that tile the 64 MiB: 32 + 16 + 16 MiB.
constexpr std::array<ADMXRC2_SPACE_INFO, 3> kSpaces = {{
    {0x00000000u, 0x02000000u, 7, 3, 0},
    {0x02000000u, 0x01000000u, 7, 2, 0},
    {0x03000000u, 0x01000000u, 7, 1, 0},
}};

struct Model {
  std::array<Card, VCARD_CARD_COUNT> cards;
  uint64_t cycle_limit = VCARD_DEFAULT_CYCLE_LIMIT;

  Model() { load_defaults(); }

  void load_defaults() {
    for (uint32_t i = 0; i < VCARD_CARD_COUNT; i++) {
      const CardDefault &d = kDefaults[i];
      Card &c = cards[i];
      c = Card{};  // frees the card's memory and design too
      c.info.CardID = d.id;
      c.info.SerialNumber = d.serial;
      c.info.BoardType = d.board_type;
      c.info.FPGAType = d.fpga_type;
      c.info.NumClock = VCARD_CLOCK_COUNT;
      c.info.NumDMAChannel = 2;
      c.info.NumSpace = 3;
      c.info.NumBank = d.banks;
      c.info.LocalSize = VCARD_LOCAL_SIZE;
      c.info.BoardRevision = d.board_rev;
      c.info.LogicRevision = d.logic_rev;
      c.info.Reserved[0] = c.info.Reserved[1] = 0xA5;
      const uint32_t bus_base = 0xF0000000u - i * 0x08000000u;
      for (uint32_t s = 0; s < kSpaces.size(); s++) {
        c.space[s] = kSpaces[s];
        c.space[s].BusAddress = bus_base + kSpaces[s].LocalBase;
      }
      for (uint32_t b = 0; b < d.banks; b++) c.bank[b] = d.bank;
    }
  }
};

// The one model of the process, never destroyed: see core() in core.cpp.
// Its cards never move, so the core may hold on to them.
Model &model() {
  static Model *m = new Model;
  return *m;
}

Card &card_at(void *card) { return *static_cast<Card *>(card); }

// One copy between `buf` and the card's memory at `offset`.
ADMXRC2_STATUS copy(Card &c, uint32_t offset, void *buf, uint32_t length, bool to_host) {
  if (length == 0) return ADMXRC2_SUCCESS;
  uint8_t *mem = c.memory();
  if (mem == nullptr) return ADMXRC2_NO_MEMORY;
  if (to_host)
    std::memcpy(buf, mem + offset, length);
  else
    std::memcpy(mem + offset, buf, length);
  return ADMXRC2_SUCCESS;
}

constexpr size_t kSyncWindow = 4096;

// What loading the file as a bitstream would give; touches no model state.
// An ELF file is a simulated design: *design is set and the status is
// ADMXRC2_SUCCESS, the file to be loaded by sim::Design.
ADMXRC2_STATUS check_bitstream(const char *filename, bool *design) {
  static constexpr uint8_t kElf[4] = {0x7F, 'E', 'L', 'F'};
  *design = false;
  static constexpr uint8_t kSync[4] = {0xAA, 0x99, 0x55, 0x66};
  std::FILE *f = std::fopen(filename, "rb");
  if (f == nullptr) {
    set_reason(ADMXRC2_FILE_NOT_FOUND, std::generic_category().message(errno).c_str());
    return ADMXRC2_FILE_NOT_FOUND;
  }
  uint8_t buf[kSyncWindow];
  size_t n = std::fread(buf, 1, sizeof buf, f);
  bool failed = std::ferror(f) != 0;
  int error = errno;
  std::fclose(f);
  if (failed) {  // a directory, for one
    set_reason(ADMXRC2_FILE_NOT_FOUND, std::generic_category().message(error).c_str());
    return ADMXRC2_FILE_NOT_FOUND;
  }
  if (n == 0) return ADMXRC2_FILE_EMPTY;
  if (n >= sizeof kElf && std::memcmp(buf, kElf, sizeof kElf) == 0) {
    *design = true;
    return ADMXRC2_SUCCESS;
  }
  for (size_t i = 0; i + sizeof kSync <= n; i++)
    if (std::memcmp(buf + i, kSync, sizeof kSync) == 0) return ADMXRC2_SUCCESS;
  return ADMXRC2_BAD_BITSTREAM;
}

// The nearest VCARD_CLOCK_REF_HZ * M / N to hz; ties go to the smaller N, then M.
double nearest_clock(double hz) {
  double best = 0.0, best_err = std::numeric_limits<double>::infinity();
  for (uint32_t n = 1; n <= 63; n++) {
    // For a fixed N the error only grows away from hz * N / REF, so the
    // neighbours of that point are the only candidates.
    double m_exact = std::floor(hz * n / VCARD_CLOCK_REF_HZ);
    for (int k = -1; k <= 2; k++) {
      double mult = m_exact + k;
      if (mult < 1.0 || mult > 1023.0) continue;
      double f = VCARD_CLOCK_REF_HZ * mult / n;
      double err = std::fabs(f - hz);
      if (err < best_err) {
        best_err = err;
        best = f;
      }
    }
  }
  return best;
}

// The card's clocks, as they are set, on a design's bridge.
void set_clocks(sim::Bridge &bridge, const std::array<double, VCARD_CLOCK_COUNT> &clocks) {
  for (uint32_t k = 0; k < VCARD_CLOCK_COUNT; k++) bridge.set_clock(k, clocks[k]);
}

// Loads a simulated design file and resets the design at the card's clocks;
// touches no model state.
ADMXRC2_STATUS load_design(const char *filename,
                           const std::array<double, VCARD_CLOCK_COUNT> &clocks,
                           std::unique_ptr<sim::Bridge> *out) {
  std::unique_ptr<sim::Design> design;
  ADMXRC2_STATUS st = from_sim(sim::Design::load(filename, &design));
  if (st != ADMXRC2_SUCCESS) return st;
  std::unique_ptr<sim::Bridge> bridge(new sim::Bridge(std::move(design)));
  set_clocks(*bridge, clocks);
  st = from_sim(bridge->reset());
  if (st == ADMXRC2_SUCCESS) *out = std::move(bridge);
  return st;
}

// ---- the backend's entries ----

uint32_t find(bool by_index, uint32_t key, uint32_t *index) {
  const Model &m = model();
  for (uint32_t i = 0; i < VCARD_CARD_COUNT; i++)
    if (by_index ? i == key : m.cards[i].info.CardID == key) {
      *index = i;
      return ADMXRC2_SUCCESS;
    }
  return ADMXRC2_CARD_NOT_FOUND;
}

uint32_t open(uint32_t index, void **card) {
  *card = &model().cards[index];
  return ADMXRC2_SUCCESS;
}

void close(void *) {}  // the model's cards outlive their handles

void card_info(void *card, ADMXRC2_CARD_INFO *out) { *out = card_at(card).info; }

bool space_info(void *card, uint32_t index, ADMXRC2_SPACE_INFO *out) {
  if (index >= VCARD_MAX_SPACES) return false;
  *out = card_at(card).space[index];
  return true;
}

bool bank_info(void *card, uint32_t index, ADMXRC2_BANK_INFO *out) {
  if (index >= VCARD_MAX_BANKS) return false;
  *out = card_at(card).bank[index];
  return true;
}

bool configured(void *card) { return card_at(card).configured; }

uint64_t local_range(void *) { return VCARD_LOCAL_SIZE; }

uint32_t configure(void *card, const char *file, ConfigureLock &lock) {
  Card &c = card_at(card);
  // The file is read, and a design loaded and reset, without the lock.
  const std::array<double, VCARD_CLOCK_COUNT> clocks = c.clock_hz;
  lock.unlock();
  bool is_design = false;
  std::unique_ptr<sim::Bridge> loaded;
  uint32_t st = check_bitstream(file, &is_design);
  if (st == ADMXRC2_SUCCESS && is_design) st = load_design(file, clocks, &loaded);
  if (!lock.relock() || st != ADMXRC2_SUCCESS) return st;
  // The clocks as they are now, should they have been set meanwhile.
  if (loaded) set_clocks(*loaded, c.clock_hz);
  c.sim = std::move(loaded);
  c.configured = true;
  return ADMXRC2_SUCCESS;
}

uint32_t set_clock(void *card, uint32_t clock, double hz, double *obtained) {
  Card &c = card_at(card);
  if (clock >= c.info.NumClock || clock >= VCARD_CLOCK_COUNT) return ADMXRC2_INVALID_INDEX;
  // NaN fails both comparisons.
  if (!(hz >= VCARD_CLOCK_MIN_HZ && hz <= VCARD_CLOCK_MAX_HZ)) return ADMXRC2_CLOCK_OUT_OF_RANGE;
  if (obtained == nullptr) return ADMXRC2_NULL_POINTER;
  const double f = nearest_clock(hz);
  c.clock_hz[clock] = f;
  if (c.sim) c.sim->set_clock(clock, f);
  *obtained = f;
  return ADMXRC2_SUCCESS;
}

uint32_t programmed(void *card, bool write, uint32_t width, uint32_t flags, uint32_t offset,
                    void *buf, uint32_t length) {
  Card &c = card_at(card);
  if (c.sim)
    return c.after_design(c.design().programmed(write, width, flags == ADMXRC2_FLAG_BURST,
                                                offset, static_cast<uint8_t *>(buf), length,
                                                model().cycle_limit));
  return copy(c, offset, buf, length, !write);
}

bool has_channel(void *, uint32_t, bool) { return true; }

uint32_t dma(void *card, bool to_card, uint32_t, uint32_t offset, void *buf, uint32_t length) {
  Card &c = card_at(card);
  if (c.sim)
    return c.after_design(c.design().dma(to_card, offset, static_cast<uint8_t *>(buf), length,
                                         model().cycle_limit));
  return copy(c, offset, buf, length, !to_card);
}

void reset() {
  Model &m = model();
  m.load_defaults();
  m.cycle_limit = VCARD_DEFAULT_CYCLE_LIMIT;
}

// ---- for the control functions ----

// The model under the lock, when the virtual card is the backend in use (or
// the one the next open would choose).
class ModelAccess {
 public:
  ModelAccess() : lock_(lock_library()), virtual_(current_backend() == &kVirtualBackend) {}
  bool ok() const { return virtual_; }
  Model &operator*() const { return model(); }
  Model *operator->() const { return &model(); }

 private:
  Lock lock_;
  bool virtual_;
};

// A control request on the design of card `index`: under the lock, with the
// last reason forgotten, `body(card)` when the card holds a design, else
// NOT_VIRTUAL, CARD_NOT_FOUND or NO_DESIGN.
template <typename Body>
uint32_t with_design(uint32_t index, Body &&body) {
  ModelAccess m;
  forget_reason();
  if (!m.ok()) return ADMXRC2_NOT_VIRTUAL;
  if (index >= VCARD_CARD_COUNT) return ADMXRC2_CARD_NOT_FOUND;
  Card &c = m->cards[index];
  if (!c.sim) return ADMXRC2_NO_DESIGN;
  return body(c);
}

// `text` into a record's field of `size` bytes, cut to fit.
void copy_text(char *out, size_t size, const std::string &text) {
  size_t n = std::min(text.size(), size - 1);
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

// Direct access for the control interface: every check but the range skipped.
int direct_access(uint32_t index, uint32_t offset, void *buf, uint32_t length, bool to_host) {
  ModelAccess m;
  if (!m.ok()) return VCARD_NOT_VIRTUAL;
  if (index >= VCARD_CARD_COUNT) return -1;
  if (range_check(VCARD_LOCAL_SIZE, offset, length, buf) != ADMXRC2_SUCCESS) return -1;
  return copy(m->cards[index], offset, buf, length, to_host) == ADMXRC2_SUCCESS ? 0 : -1;
}

}  // namespace

const Backend kVirtualBackend = {
    "virtual",   find,     open,         close,       card_info,   space_info,
    bank_info,   configured, local_range, local_range, configure, set_clock,
    programmed,  has_channel, dma,       reset,
};

}  // namespace cardlib
}  // namespace ovrix

using ovrix::cardlib::Card;
using ovrix::cardlib::ModelAccess;

extern "C" {

VCARD_API int vcard_get_card_info(uint32_t index, ADMXRC2_CARD_INFO *info) {
  ModelAccess m;
  if (!m.ok()) return VCARD_NOT_VIRTUAL;
  if (index >= VCARD_CARD_COUNT || info == nullptr) return -1;
  *info = m->cards[index].info;
  return 0;
}

VCARD_API int vcard_set_card_info(uint32_t index, const ADMXRC2_CARD_INFO *info) {
  ModelAccess m;
  if (!m.ok()) return VCARD_NOT_VIRTUAL;
  if (index >= VCARD_CARD_COUNT || info == nullptr) return -1;
  m->cards[index].info = *info;
  return 0;
}

VCARD_API int vcard_set_space_info(uint32_t index, uint32_t space, const ADMXRC2_SPACE_INFO *info) {
  ModelAccess m;
  if (!m.ok()) return VCARD_NOT_VIRTUAL;
  if (index >= VCARD_CARD_COUNT || space >= VCARD_MAX_SPACES || info == nullptr) return -1;
  m->cards[index].space[space] = *info;
  return 0;
}

VCARD_API int vcard_set_bank_info(uint32_t index, uint32_t bank, const ADMXRC2_BANK_INFO *info) {
  ModelAccess m;
  if (!m.ok()) return VCARD_NOT_VIRTUAL;
  if (index >= VCARD_CARD_COUNT || bank >= VCARD_MAX_BANKS || info == nullptr) return -1;
  m->cards[index].bank[bank] = *info;
  return 0;
}

VCARD_API int vcard_set_configured(uint32_t index, int configured) {
  ModelAccess m;
  if (!m.ok()) return VCARD_NOT_VIRTUAL;
  if (index >= VCARD_CARD_COUNT) return -1;
  if (configured == 0)
    m->cards[index].unload();
  else
    m->cards[index].configured = true;
  return 0;
}

VCARD_API int vcard_is_configured(uint32_t index) {
  ModelAccess m;
  if (!m.ok()) return VCARD_NOT_VIRTUAL;
  if (index >= VCARD_CARD_COUNT) return -1;
  return m->cards[index].configured ? 1 : 0;
}

VCARD_API int vcard_get_clock(uint32_t index, uint32_t clock, double *hz) {
  ModelAccess m;
  if (!m.ok()) return VCARD_NOT_VIRTUAL;
  if (index >= VCARD_CARD_COUNT || clock >= VCARD_CLOCK_COUNT || hz == nullptr) return -1;
  *hz = m->cards[index].clock_hz[clock];
  return 0;
}

VCARD_API int vcard_peek(uint32_t index, uint32_t offset, void *out, uint32_t length) {
  return ovrix::cardlib::direct_access(index, offset, out, length, true);
}

VCARD_API int vcard_poke(uint32_t index, uint32_t offset, const void *data, uint32_t length) {
  return ovrix::cardlib::direct_access(index, offset, const_cast<void *>(data), length, false);
}

// ---- simulated designs ----

VCARD_API int vcard_get_design_info(uint32_t index, vcard_design_info *out) {
  ModelAccess m;
  if (!m.ok()) return VCARD_NOT_VIRTUAL;
  if (index >= VCARD_CARD_COUNT || out == nullptr) return -1;
  *out = vcard_design_info{};
  const Card &c = m->cards[index];
  if (!c.sim) return 0;
  const ovrix::sim::Bridge &b = *c.sim;
  out->loaded = 1;
  out->bursts = b.bursts() ? 1 : 0;
  out->clock1 = b.has_clock1() ? 1 : 0;
  out->time_ps = b.time_ps();
  out->cycles = b.cycles();
  for (unsigned k = 0; k < 2; k++) out->clock_hz[k] = b.clock_hz(k);
  using ovrix::cardlib::copy_text;
  copy_text(out->file, sizeof out->file, b.design().file());
  copy_text(out->top, sizeof out->top, b.design().api().top);
  copy_text(out->trace_format, sizeof out->trace_format, b.design().api().trace_format);
  copy_text(out->trace_file, sizeof out->trace_file, b.trace_file());
  return 0;
}

VCARD_API uint32_t vcard_design_run(uint32_t index, uint64_t cycles) {
  return ovrix::cardlib::with_design(
      index, [&](Card &c) { return c.after_design(c.design().run(cycles)); });
}

VCARD_API int vcard_set_cycle_limit(uint64_t cycles) {
  ModelAccess m;
  if (!m.ok()) return VCARD_NOT_VIRTUAL;
  if (cycles == 0) return -1;
  m->cycle_limit = cycles;
  return 0;
}

VCARD_API uint64_t vcard_cycle_limit(void) {
  ovrix::cardlib::Lock lock = ovrix::cardlib::lock_library();
  return ovrix::cardlib::model().cycle_limit;
}

VCARD_API uint32_t vcard_trace_start(uint32_t index, const char *file) {
  return ovrix::cardlib::with_design(index, [&](Card &c) -> uint32_t {
    if (file == nullptr) return ADMXRC2_NULL_POINTER;
    return ovrix::cardlib::from_sim(c.sim->trace_start(file));
  });
}

VCARD_API uint32_t vcard_trace_stop(uint32_t index) {
  return ovrix::cardlib::with_design(index, [](Card &c) -> uint32_t {
    c.sim->trace_stop();
    return ADMXRC2_SUCCESS;
  });
}

}  // extern "C"
