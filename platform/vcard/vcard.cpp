// vcard.cpp - the virtual card: the card library's operations over a software
// model of two cards, and the control interface that steers the model.
//
// All model state lives in one Model under its mutex: the cards' records and
// memory, the open handles, the armed faults and the journal. Each operation
// takes the lock once, checks for an armed fault, does its work, writes its
// journal entry and lets go (operation() below); ConfigureFromFile alone lets
// go while it reads the file.
//
// Memory (each card's local space, the journal's ring) is taken on first need
// and given back by vcard_reset, so a run that ends with a reset leaves
// nothing behind.
//
// A card whose FPGA holds a simulated design (ConfigureFromFile with a design
// file) carries its transfers to it through a sim::Bridge instead of its
// memory; the bridge runs under the lock like any other work on the card.
#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "osevent_control.h"
#include "sim/bridge.hpp"
#include "vcard_control.h"
#include "vcard_internal.hpp"

namespace vcard {
namespace {

// Memory from calloc: a card's 64 MiB come as untouched zero pages.
struct FreeDeleter {
  void operator()(void *p) const { std::free(p); }
};

// The host's interrupt check (ovrix_set_interrupt_check); null: none.
std::atomic<ovrix_interrupt_check> g_interrupt_check{nullptr};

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
    sim->set_interrupt_check(g_interrupt_check.load(std::memory_order_relaxed));
    return *sim;
  }

  // After the bridge's work: a design that ended its run is unloaded, and the
  // FPGA with it.
  uint32_t after_design(uint32_t status) {
    if (sim && sim->ended()) unload();
    return status;
  }
  void unload() {
    sim.reset();
    configured = false;
  }
};

struct OpenHandle {
  ADMXRC2_HANDLE handle;
  uint32_t card;
};

struct Fault {
  uint32_t status = 0;
  uint32_t remaining = 0;
};

// The last VCARD_JOURNAL_CAPACITY calls, oldest first; its ring is taken when
// it is first switched on.
class Journal {
 public:
  void enable(bool on) {
    if (on && ring_.empty()) {
      try {
        ring_.resize(VCARD_JOURNAL_CAPACITY);
      } catch (const std::bad_alloc &) {
        ring_.clear();
      }
      first_ = count_ = 0;
    }
    on_ = on && !ring_.empty();
  }
  void clear() { first_ = count_ = 0; }
  void drop() {
    std::vector<vcard_call>().swap(ring_);
    first_ = count_ = 0;
    on_ = false;
  }
  size_t count() const { return count_; }
  bool get(size_t i, vcard_call *out) const {
    if (i >= count_) return false;
    *out = ring_[(first_ + i) % VCARD_JOURNAL_CAPACITY];
    return true;
  }
  void record(vcard_op op, uint32_t result, std::initializer_list<uint64_t> args, double real,
              const char *text) {
    if (!on_) return;
    size_t slot;
    if (count_ < VCARD_JOURNAL_CAPACITY) {
      slot = (first_ + count_++) % VCARD_JOURNAL_CAPACITY;
    } else {
      slot = first_;  // full: the newest replaces the oldest
      first_ = (first_ + 1) % VCARD_JOURNAL_CAPACITY;
    }
    vcard_call &e = ring_[slot];
    e.op = op;
    e.result = result;
    e.nargs = static_cast<uint32_t>(args.size());
    std::fill(std::begin(e.arg), std::end(e.arg), 0);
    std::copy(args.begin(), args.end(), e.arg);
    e.real = real;
    e.text_len = 0;
    e.text[0] = '\0';
    if (text != nullptr) {
      e.text_len = std::strlen(text);
      size_t n = std::min(e.text_len, sizeof e.text - 1);
      std::memcpy(e.text, text, n);
      e.text[n] = '\0';
    }
  }

 private:
  std::vector<vcard_call> ring_;
  size_t first_ = 0, count_ = 0;
  bool on_ = false;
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
  std::mutex mu;
  std::array<Card, VCARD_CARD_COUNT> cards;
  std::vector<OpenHandle> open;  // unordered
  uint32_t last_handle = 0;      // survives resets so handles are never reused
  std::array<Fault, VCARD_OP_COUNT> faults;
  Journal journal;
  uint64_t cycle_limit = VCARD_DEFAULT_CYCLE_LIMIT;

  Model() { load_defaults(); }

  void load_defaults() {
    for (uint32_t i = 0; i < VCARD_CARD_COUNT; i++) {
      const CardDefault &d = kDefaults[i];
      Card &c = cards[i];
      c = Card{};  // frees the card's memory too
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

  OpenHandle *find(ADMXRC2_HANDLE h) {
    if (h == 0) return nullptr;
    for (OpenHandle &o : open)
      if (o.handle == h) return &o;
    return nullptr;
  }

  // The card of an open handle, or null.
  Card *card_of(ADMXRC2_HANDLE h) {
    OpenHandle *o = find(h);
    return o == nullptr ? nullptr : &cards[o->card];
  }

  // True, and the status to return, when a fault is armed for op (using one up).
  bool take_fault(vcard_op op, uint32_t *status) {
    Fault &f = faults[op];
    if (f.remaining == 0) return false;
    f.remaining--;
    *status = f.status;
    return true;
  }
};

// The one model of the process. The library is never unloaded once loaded
// (it is linked with -z nodelete), so the model lasts as long as the process.
// It is never destroyed either: at exit the loader finalizes the design files
// loaded since (their runtimes' statics) before this library, so the model
// must not reach into them then. vcard_reset frees everything it holds.
Model &model() {
  static Model *m = new Model;
  return *m;
}

using Lock = std::unique_lock<std::mutex>;

uint64_t ptr(const void *p) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p)); }

// One card-library operation that returns a status: under the lock, an armed
// fault first, then `body`, then the journal entry with the arguments given.
template <typename Body>
ADMXRC2_STATUS operation(vcard_op op, std::initializer_list<uint64_t> args, Body &&body,
                         double real = 0.0) {
  Model &m = model();
  Lock lock(m.mu);
  forget_reason();  // a new operation: the last one's reason is stale
  uint32_t st;
  if (!m.take_fault(op, &st)) st = body(m);
  m.journal.record(op, st, args, real, nullptr);
  return st;
}

// Record `index` of a card's table (spaces or banks): the card says how many
// it has (`count`), the table holds at most N.
template <typename Record, size_t N>
ADMXRC2_STATUS record(const Card *c, uint32_t index, uint32_t ADMXRC2_CARD_INFO::*count,
                      std::array<Record, N> Card::*table, Record *out) {
  if (c == nullptr) return ADMXRC2_INVALID_HANDLE;
  if (index >= c->info.*count || index >= N) return ADMXRC2_INVALID_INDEX;
  if (out == nullptr) return ADMXRC2_NULL_POINTER;
  *out = (c->*table)[index];
  return ADMXRC2_SUCCESS;
}

ADMXRC2_STATUS range_check(uint32_t offset, uint32_t length, const void *buffer) {
  if (static_cast<uint64_t>(offset) + length > VCARD_LOCAL_SIZE)
    return ADMXRC2_REGION_OUT_OF_RANGE;
  if (length != 0 && buffer == nullptr) return ADMXRC2_NULL_POINTER;
  return ADMXRC2_SUCCESS;
}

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

ADMXRC2_STATUS open_card(Model &m, bool by_index, uint32_t key, ADMXRC2_HANDLE *out) {
  if (out == nullptr) return ADMXRC2_NULL_POINTER;
  uint32_t index = VCARD_CARD_COUNT;
  if (by_index) {
    if (key < VCARD_CARD_COUNT) index = key;
  } else {
    for (uint32_t i = 0; i < VCARD_CARD_COUNT; i++)
      if (m.cards[i].info.CardID == key) {
        index = i;
        break;
      }
  }
  if (index == VCARD_CARD_COUNT) return ADMXRC2_CARD_NOT_FOUND;
  if (m.open.size() == VCARD_MAX_OPEN) return ADMXRC2_TOO_MANY_OPEN;
  // Next value of the counter, skipping 0 and, once it has wrapped, handles
  // still open; with at most VCARD_MAX_OPEN open this ends quickly.
  do {
    m.last_handle++;
  } while (m.last_handle == 0 || m.find(m.last_handle) != nullptr);
  try {
    m.open.push_back({m.last_handle, index});
  } catch (const std::bad_alloc &) {
    return ADMXRC2_NO_MEMORY;
  }
  *out = m.last_handle;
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

// A programmed transfer: `buf` is only read when writing.
ADMXRC2_STATUS programmed(Model &m, ADMXRC2_HANDLE h, uint32_t width, uint32_t flags,
                          uint32_t offset, void *buf, uint32_t length, bool to_host) {
  Card *c = m.card_of(h);
  if (c == nullptr) return ADMXRC2_INVALID_HANDLE;
  if (width > ADMXRC2_WIDTH_32) return ADMXRC2_INVALID_WIDTH;
  if (flags != ADMXRC2_FLAG_NONE && flags != ADMXRC2_FLAG_BURST) return ADMXRC2_INVALID_FLAGS;
  if (!c->configured) return ADMXRC2_FPGA_NOT_CONFIGURED;
  ADMXRC2_STATUS st = range_check(offset, length, buf);
  if (st != ADMXRC2_SUCCESS) return st;
  if (c->sim)
    return c->after_design(c->design().programmed(!to_host, width, flags == ADMXRC2_FLAG_BURST,
                                              offset, static_cast<uint8_t *>(buf), length,
                                              m.cycle_limit));
  return copy(*c, offset, buf, length, to_host);
}

constexpr uint32_t mode_board(uint32_t word) { return (word >> 24) & 0xFFu; }
constexpr uint32_t mode_width(uint32_t word) { return word & 3u; }

ADMXRC2_STATUS dma(Model &m, ADMXRC2_HANDLE h, void *buffer, uint32_t length, uint32_t offset,
                   uint32_t direction, uint32_t channel, uint32_t mode, uint32_t flags,
                   HANDLE event) {
  Card *c = m.card_of(h);
  if (c == nullptr) return ADMXRC2_INVALID_HANDLE;
  if (!osevent_is_live(event)) return ADMXRC2_INVALID_EVENT;
  if (direction != ADMXRC2_DIR_HOST_TO_CARD && direction != ADMXRC2_DIR_CARD_TO_HOST)
    return ADMXRC2_INVALID_DIRECTION;
  if (channel >= c->info.NumDMAChannel) return ADMXRC2_INVALID_DMA_CHANNEL;
  if (mode_board(mode) != (static_cast<uint32_t>(c->info.BoardType) & 0xFFu) ||
      mode_width(mode) > 2u)
    return ADMXRC2_INVALID_DMA_MODE;
  if (flags != 0) return ADMXRC2_INVALID_FLAGS;
  if (!c->configured) return ADMXRC2_FPGA_NOT_CONFIGURED;
  ADMXRC2_STATUS st = range_check(offset, length, buffer);
  const bool to_host = direction == ADMXRC2_DIR_CARD_TO_HOST;
  if (st == ADMXRC2_SUCCESS && c->sim)
    st = c->after_design(c->design().dma(!to_host, offset, static_cast<uint8_t *>(buffer), length,
                                     m.cycle_limit));
  else if (st == ADMXRC2_SUCCESS)
    st = copy(*c, offset, buffer, length, to_host);
  if (st != ADMXRC2_SUCCESS) return st;
  // The event layer has its own lock and never calls back here.
  return SetEvent(event) ? ADMXRC2_STATUS{ADMXRC2_SUCCESS} : ADMXRC2_STATUS{ADMXRC2_INVALID_EVENT};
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
  ADMXRC2_STATUS st = sim::Design::load(filename, &design);
  if (st != ADMXRC2_SUCCESS) return st;
  std::unique_ptr<sim::Bridge> bridge(new sim::Bridge(std::move(design)));
  set_clocks(*bridge, clocks);
  st = bridge->reset();
  if (st == ADMXRC2_SUCCESS) *out = std::move(bridge);
  return st;
}

// A control request on the design of card `index`: under the lock, with the
// last reason forgotten, `body(card)` when the card holds a design, else
// CARD_NOT_FOUND or NO_DESIGN.
template <typename Body>
uint32_t with_design(uint32_t index, Body &&body) {
  Model &m = model();
  Lock lock(m.mu);
  forget_reason();
  if (index >= VCARD_CARD_COUNT) return ADMXRC2_CARD_NOT_FOUND;
  Card &c = m.cards[index];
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
  if (index >= VCARD_CARD_COUNT) return -1;
  if (range_check(offset, length, buf) != ADMXRC2_SUCCESS) return -1;
  Model &m = model();
  Lock lock(m.mu);
  return copy(m.cards[index], offset, buf, length, to_host) == ADMXRC2_SUCCESS ? 0 : -1;
}

}  // namespace
}  // namespace vcard

using vcard::Model;
using vcard::operation;
using vcard::ptr;

extern "C" {

// ---- opening and closing ----

ADMXRC2_API ADMXRC2_STATUS ADMXRC2_OpenCard(ADMXRC2_CARDID id, ADMXRC2_HANDLE *card) {
  return operation(VCARD_OP_OPEN_CARD, {id, ptr(card)},
                   [&](Model &m) { return vcard::open_card(m, false, id, card); });
}

ADMXRC2_API ADMXRC2_STATUS ADMXRC2_OpenCardByIndex(uint32_t index, ADMXRC2_HANDLE *card) {
  return operation(VCARD_OP_OPEN_CARD_BY_INDEX, {index, ptr(card)},
                   [&](Model &m) { return vcard::open_card(m, true, index, card); });
}

ADMXRC2_API ADMXRC2_STATUS ADMXRC2_CloseCard(ADMXRC2_HANDLE h) {
  return operation(VCARD_OP_CLOSE_CARD, {h}, [&](Model &m) -> ADMXRC2_STATUS {
    vcard::OpenHandle *o = m.find(h);
    if (o == nullptr) return ADMXRC2_INVALID_HANDLE;
    *o = m.open.back();
    m.open.pop_back();
    return ADMXRC2_SUCCESS;
  });
}

// ---- status texts ----

ADMXRC2_API const char *ADMXRC2_GetStatusString(ADMXRC2_STATUS status) {
  Model &m = vcard::model();
  vcard::Lock lock(m.mu);
  const char *text = vcard::status_text_locked(status);
  m.journal.record(VCARD_OP_GET_STATUS_STRING, 0, {status}, 0.0, nullptr);
  return text;
}

// ---- configuration ----

ADMXRC2_API ADMXRC2_STATUS ADMXRC2_ConfigureFromFile(ADMXRC2_HANDLE h, const char *filename) {
  Model &m = vcard::model();
  vcard::Lock lock(m.mu);
  vcard::forget_reason();
  uint32_t st;
  if (!m.take_fault(VCARD_OP_CONFIGURE_FROM_FILE, &st)) {
    if (m.card_of(h) == nullptr) {
      st = ADMXRC2_INVALID_HANDLE;
    } else if (filename == nullptr) {
      st = ADMXRC2_NULL_POINTER;
    } else {
      // The file is read, and a design loaded and reset, without the lock;
      // the handle may be closed (or the model reset) meanwhile.
      const std::array<double, VCARD_CLOCK_COUNT> clocks = m.card_of(h)->clock_hz;
      lock.unlock();
      bool is_design = false;
      std::unique_ptr<vcard::sim::Bridge> loaded;
      st = vcard::check_bitstream(filename, &is_design);
      if (st == ADMXRC2_SUCCESS && is_design) st = vcard::load_design(filename, clocks, &loaded);
      lock.lock();
      vcard::Card *c = m.card_of(h);
      if (c == nullptr) {
        st = ADMXRC2_INVALID_HANDLE;
      } else if (st == ADMXRC2_SUCCESS) {
        // The clocks as they are now, should they have been set meanwhile.
        if (loaded) vcard::set_clocks(*loaded, c->clock_hz);
        c->sim = std::move(loaded);
        c->configured = true;
      }
    }
  }
  m.journal.record(VCARD_OP_CONFIGURE_FROM_FILE, st, {h, ptr(filename)}, 0.0, filename);
  return st;
}

ADMXRC2_API ADMXRC2_STATUS ADMXRC2_SetClockRate(ADMXRC2_HANDLE h, uint32_t clock_index,
                                                double frequency_hz, double *obtained_hz) {
  return operation(
      VCARD_OP_SET_CLOCK_RATE, {h, clock_index, ptr(obtained_hz)},
      [&](Model &m) -> ADMXRC2_STATUS {
        vcard::Card *c = m.card_of(h);
        if (c == nullptr) return ADMXRC2_INVALID_HANDLE;
        if (clock_index >= c->info.NumClock || clock_index >= VCARD_CLOCK_COUNT)
          return ADMXRC2_INVALID_INDEX;
        // NaN fails both comparisons.
        if (!(frequency_hz >= VCARD_CLOCK_MIN_HZ && frequency_hz <= VCARD_CLOCK_MAX_HZ))
          return ADMXRC2_CLOCK_OUT_OF_RANGE;
        if (obtained_hz == nullptr) return ADMXRC2_NULL_POINTER;
        double f = vcard::nearest_clock(frequency_hz);
        c->clock_hz[clock_index] = f;
        if (c->sim) c->sim->set_clock(clock_index, f);
        *obtained_hz = f;
        return ADMXRC2_SUCCESS;
      },
      frequency_hz);
}

// ---- records ----

ADMXRC2_API ADMXRC2_STATUS ADMXRC2_GetCardInfo(ADMXRC2_HANDLE h, ADMXRC2_CARD_INFO *info) {
  return operation(VCARD_OP_GET_CARD_INFO, {h, ptr(info)}, [&](Model &m) -> ADMXRC2_STATUS {
    vcard::Card *c = m.card_of(h);
    if (c == nullptr) return ADMXRC2_INVALID_HANDLE;
    if (info == nullptr) return ADMXRC2_NULL_POINTER;
    *info = c->info;
    return ADMXRC2_SUCCESS;
  });
}

ADMXRC2_API ADMXRC2_STATUS ADMXRC2_GetSpaceInfo(ADMXRC2_HANDLE h, uint32_t space_index,
                                                ADMXRC2_SPACE_INFO *info) {
  return operation(VCARD_OP_GET_SPACE_INFO, {h, space_index, ptr(info)}, [&](Model &m) {
    return vcard::record(m.card_of(h), space_index, &ADMXRC2_CARD_INFO::NumSpace,
                         &vcard::Card::space, info);
  });
}

ADMXRC2_API ADMXRC2_STATUS ADMXRC2_GetBankInfo(ADMXRC2_HANDLE h, uint32_t bank_index,
                                               ADMXRC2_BANK_INFO *info) {
  return operation(VCARD_OP_GET_BANK_INFO, {h, bank_index, ptr(info)}, [&](Model &m) {
    return vcard::record(m.card_of(h), bank_index, &ADMXRC2_CARD_INFO::NumBank,
                         &vcard::Card::bank, info);
  });
}

// ---- programmed transfers ----

ADMXRC2_API ADMXRC2_STATUS ADMXRC2_Read(ADMXRC2_HANDLE h, uint32_t width, uint32_t flags,
                                        uint32_t local_offset, void *buffer, uint32_t length) {
  return operation(VCARD_OP_READ, {h, width, flags, local_offset, ptr(buffer), length},
                   [&](Model &m) {
                     return vcard::programmed(m, h, width, flags, local_offset, buffer, length,
                                              true);
                   });
}

ADMXRC2_API ADMXRC2_STATUS ADMXRC2_Write(ADMXRC2_HANDLE h, uint32_t width, uint32_t flags,
                                         uint32_t local_offset, const void *buffer,
                                         uint32_t length) {
  return operation(VCARD_OP_WRITE, {h, width, flags, local_offset, ptr(buffer), length},
                   [&](Model &m) {
                     return vcard::programmed(m, h, width, flags, local_offset,
                                              const_cast<void *>(buffer), length, false);
                   });
}

// ---- DMA ----

ADMXRC2_API uint32_t ADMXRC2_BuildDMAModeWord(int32_t board_type, uint32_t width, uint32_t burst,
                                              uint32_t mode_flags) {
  uint32_t word = (static_cast<uint32_t>(board_type) & 0xFFu) << 24 | (burst & 0xFFu) << 16 |
                  (mode_flags & 0xFFFCu) | (width & 3u);
  Model &m = vcard::model();
  vcard::Lock lock(m.mu);
  m.journal.record(VCARD_OP_BUILD_DMA_MODE_WORD, word,
                   {static_cast<uint32_t>(board_type), width, burst, mode_flags}, 0.0, nullptr);
  return word;
}

ADMXRC2_API ADMXRC2_STATUS ADMXRC2_DoDMAImmediate(ADMXRC2_HANDLE h, void *buffer,
                                                  uint32_t length, uint32_t local_offset,
                                                  uint32_t direction, uint32_t channel,
                                                  uint32_t mode, uint32_t flags,
                                                  uint32_t timeout_ms, HANDLE event) {
  return operation(VCARD_OP_DO_DMA_IMMEDIATE,
                   {h, ptr(buffer), length, local_offset, direction, channel, mode, flags,
                    timeout_ms, ptr(event)},
                   [&](Model &m) {
                     return vcard::dma(m, h, buffer, length, local_offset, direction, channel,
                                       mode, flags, event);
                   });
}

// ---- control ----

VCARD_API void vcard_reset(void) {
  Model &m = vcard::model();
  vcard::Lock lock(m.mu);
  m.load_defaults();  // frees the cards' memory too
  std::vector<vcard::OpenHandle>().swap(m.open);
  m.faults = {};
  m.journal.drop();
  m.cycle_limit = VCARD_DEFAULT_CYCLE_LIMIT;
}

VCARD_API int vcard_inject(vcard_op op, uint32_t status, uint32_t count) {
  if (static_cast<unsigned>(op) >= VCARD_OP_COUNT || op == VCARD_OP_GET_STATUS_STRING ||
      op == VCARD_OP_BUILD_DMA_MODE_WORD)
    return -1;
  Model &m = vcard::model();
  vcard::Lock lock(m.mu);
  m.faults[op] = {status, count};
  return 0;
}

VCARD_API void vcard_clear_faults(void) {
  Model &m = vcard::model();
  vcard::Lock lock(m.mu);
  m.faults = {};
}

VCARD_API void vcard_journal_enable(int on) {
  Model &m = vcard::model();
  vcard::Lock lock(m.mu);
  m.journal.enable(on != 0);
}

VCARD_API void vcard_journal_clear(void) {
  Model &m = vcard::model();
  vcard::Lock lock(m.mu);
  m.journal.clear();
}

VCARD_API size_t vcard_journal_count(void) {
  Model &m = vcard::model();
  vcard::Lock lock(m.mu);
  return m.journal.count();
}

VCARD_API int vcard_journal_get(size_t i, vcard_call *out) {
  if (out == nullptr) return 0;
  Model &m = vcard::model();
  vcard::Lock lock(m.mu);
  return m.journal.get(i, out) ? 1 : 0;
}

VCARD_API int vcard_get_card_info(uint32_t index, ADMXRC2_CARD_INFO *info) {
  if (index >= VCARD_CARD_COUNT || info == nullptr) return -1;
  Model &m = vcard::model();
  vcard::Lock lock(m.mu);
  *info = m.cards[index].info;
  return 0;
}

VCARD_API int vcard_set_card_info(uint32_t index, const ADMXRC2_CARD_INFO *info) {
  if (index >= VCARD_CARD_COUNT || info == nullptr) return -1;
  Model &m = vcard::model();
  vcard::Lock lock(m.mu);
  m.cards[index].info = *info;
  return 0;
}

VCARD_API int vcard_set_space_info(uint32_t index, uint32_t space, const ADMXRC2_SPACE_INFO *info) {
  if (index >= VCARD_CARD_COUNT || space >= VCARD_MAX_SPACES || info == nullptr) return -1;
  Model &m = vcard::model();
  vcard::Lock lock(m.mu);
  m.cards[index].space[space] = *info;
  return 0;
}

VCARD_API int vcard_set_bank_info(uint32_t index, uint32_t bank, const ADMXRC2_BANK_INFO *info) {
  if (index >= VCARD_CARD_COUNT || bank >= VCARD_MAX_BANKS || info == nullptr) return -1;
  Model &m = vcard::model();
  vcard::Lock lock(m.mu);
  m.cards[index].bank[bank] = *info;
  return 0;
}

VCARD_API int vcard_set_configured(uint32_t index, int configured) {
  if (index >= VCARD_CARD_COUNT) return -1;
  Model &m = vcard::model();
  vcard::Lock lock(m.mu);
  if (configured == 0)
    m.cards[index].unload();
  else
    m.cards[index].configured = true;
  return 0;
}

VCARD_API int vcard_is_configured(uint32_t index) {
  if (index >= VCARD_CARD_COUNT) return -1;
  Model &m = vcard::model();
  vcard::Lock lock(m.mu);
  return m.cards[index].configured ? 1 : 0;
}

VCARD_API int vcard_get_clock(uint32_t index, uint32_t clock, double *hz) {
  if (index >= VCARD_CARD_COUNT || clock >= VCARD_CLOCK_COUNT || hz == nullptr) return -1;
  Model &m = vcard::model();
  vcard::Lock lock(m.mu);
  *hz = m.cards[index].clock_hz[clock];
  return 0;
}

VCARD_API int vcard_peek(uint32_t index, uint32_t offset, void *out, uint32_t length) {
  return vcard::direct_access(index, offset, out, length, true);
}

VCARD_API int vcard_poke(uint32_t index, uint32_t offset, const void *data, uint32_t length) {
  return vcard::direct_access(index, offset, const_cast<void *>(data), length, false);
}

VCARD_API size_t vcard_open_handles(void) {
  Model &m = vcard::model();
  vcard::Lock lock(m.mu);
  return m.open.size();
}

VCARD_API int vcard_card_index(ADMXRC2_HANDLE card) {
  Model &m = vcard::model();
  vcard::Lock lock(m.mu);
  const vcard::OpenHandle *o = m.find(card);
  return o == nullptr ? -1 : static_cast<int>(o->card);
}

// ---- simulated designs ----

VCARD_API int vcard_get_design_info(uint32_t index, vcard_design_info *out) {
  if (index >= VCARD_CARD_COUNT || out == nullptr) return -1;
  Model &m = vcard::model();
  vcard::Lock lock(m.mu);
  *out = vcard_design_info{};
  const vcard::Card &c = m.cards[index];
  if (!c.sim) return 0;
  const vcard::sim::Bridge &b = *c.sim;
  out->loaded = 1;
  out->bursts = b.bursts() ? 1 : 0;
  out->clock1 = b.has_clock1() ? 1 : 0;
  out->time_ps = b.time_ps();
  out->cycles = b.cycles();
  for (unsigned k = 0; k < 2; k++) out->clock_hz[k] = b.clock_hz(k);
  vcard::copy_text(out->file, sizeof out->file, b.design().file());
  vcard::copy_text(out->top, sizeof out->top, b.design().api().top);
  vcard::copy_text(out->trace_format, sizeof out->trace_format, b.design().api().trace_format);
  vcard::copy_text(out->trace_file, sizeof out->trace_file, b.trace_file());
  return 0;
}

VCARD_API uint32_t vcard_design_run(uint32_t index, uint64_t cycles) {
  return vcard::with_design(index,
                            [&](vcard::Card &c) { return c.after_design(c.design().run(cycles)); });
}

VCARD_API void ovrix_set_interrupt_check(ovrix_interrupt_check check) {
  vcard::g_interrupt_check.store(check, std::memory_order_relaxed);
}

VCARD_API int vcard_set_cycle_limit(uint64_t cycles) {
  if (cycles == 0) return -1;
  Model &m = vcard::model();
  vcard::Lock lock(m.mu);
  m.cycle_limit = cycles;
  return 0;
}

VCARD_API uint64_t vcard_cycle_limit(void) {
  Model &m = vcard::model();
  vcard::Lock lock(m.mu);
  return m.cycle_limit;
}

VCARD_API uint32_t vcard_trace_start(uint32_t index, const char *file) {
  return vcard::with_design(index, [&](vcard::Card &c) -> uint32_t {
    if (file == nullptr) return ADMXRC2_NULL_POINTER;
    return c.sim->trace_start(file);
  });
}

VCARD_API uint32_t vcard_trace_stop(uint32_t index) {
  return vcard::with_design(index, [](vcard::Card &c) -> uint32_t {
    c.sim->trace_stop();
    return ADMXRC2_SUCCESS;
  });
}

}  // extern "C"
