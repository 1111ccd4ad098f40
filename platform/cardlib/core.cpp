// core.cpp - the card library's core: the C interface (admxrc2.h) over the
// backends (backend.hpp), and the control functions every backend shares.
//
// All of the core's state lives in one Core under its mutex, the library's
// lock: the open handles and the cards they hold, the armed faults, the
// journal and the list of backends. Each operation takes the lock once,
// checks for an armed fault, runs its checks in the documented order
// (vcard_control.h), hands the work to the handle's backend, writes its
// journal entry and lets go (operation() below); ConfigureFromFile alone may
// let go while its backend works (ConfigureLock).
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

#include "backend.hpp"
#include "osevent_control.h"
#include "vcard_control.h"

namespace ovrix {
namespace cardlib {
namespace {

// The host's interrupt check (ovrix_set_interrupt_check); null: none.
std::atomic<ovrix_interrupt_check> g_interrupt_check{nullptr};

// A card that one or more handles hold, opened once through its backend.
struct OpenCard {
  const Backend *backend;
  uint32_t index;  // its place in the backend's list
  void *card;
  uint32_t users;  // the handles that hold it, and the operations working on it
};

struct OpenHandle {
  ADMXRC2_HANDLE handle;
  OpenCard *card;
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

struct Core {
  std::mutex mu;
  std::vector<OpenHandle> open;                 // unordered
  std::vector<std::unique_ptr<OpenCard>> cards;  // the cards with users
  uint32_t last_handle = 0;  // survives resets so handles are never reused
  std::array<Fault, VCARD_OP_COUNT> faults;
  Journal journal;
  std::vector<const Backend *> backends{&kVirtualBackend, &kXdmaBackend};

  OpenHandle *find(ADMXRC2_HANDLE h) {
    if (h == 0) return nullptr;
    for (OpenHandle &o : open)
      if (o.handle == h) return &o;
    return nullptr;
  }

  // The card of an open handle, or null.
  OpenCard *card_of(ADMXRC2_HANDLE h) {
    OpenHandle *o = find(h);
    return o == nullptr ? nullptr : o->card;
  }

  // One user of an open card fewer; the last closes it.
  void release(OpenCard *c) {
    if (--c->users != 0) return;
    c->backend->close(c->card);
    for (auto &p : cards)
      if (p.get() == c) {
        p = std::move(cards.back());
        cards.pop_back();
        return;
      }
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

// The one core of the process. The library is never unloaded once loaded
// (it is linked with -z nodelete), so the core lasts as long as the process.
// It is never destroyed either: at exit the loader finalizes what backends
// loaded since (simulated designs) before this library, so nothing here may
// reach into them then. vcard_reset frees everything it holds.
Core &core() {
  static Core *m = new Core;
  return *m;
}

uint64_t ptr(const void *p) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p)); }

constexpr const char kBackendVariable[] = "OVRIX_BACKEND";

// "virtual or xdma", "virtual, xdma or test".
std::string backend_names(const Core &m) {
  std::string out;
  for (size_t i = 0; i < m.backends.size(); i++) {
    if (i > 0) out += i + 1 == m.backends.size() ? " or " : ", ";
    out += m.backends[i]->name;
  }
  return out;
}

// The backend OVRIX_BACKEND names now (unset or empty: the virtual card);
// null, with the reason on this thread, when it names none.
const Backend *named_backend(const Core &m) {
  const char *value = std::getenv(kBackendVariable);
  if (value == nullptr || value[0] == '\0') return &kVirtualBackend;
  for (const Backend *b : m.backends)
    if (std::strcmp(b->name, value) == 0) return b;
  const std::string text = std::string(kBackendVariable) + " is '" + value + "': it takes " +
                           backend_names(m);
  set_status_text(ADMXRC2_BAD_BACKEND, text.c_str());
  return nullptr;
}

// The backend an open is to use: the one OVRIX_BACKEND names, which must be
// the one of the cards open now, if any.
uint32_t choose_backend(const Core &m, const Backend **out) {
  const Backend *named = named_backend(m);
  if (named == nullptr) return ADMXRC2_BAD_BACKEND;
  if (!m.open.empty() && m.open.front().card->backend != named) {
    const std::string text = std::string("Cannot switch to the ") + named->name +
                             " backend while cards of the " +
                             m.open.front().card->backend->name +
                             " backend are open: close them first";
    set_status_text(ADMXRC2_BACKEND_BUSY, text.c_str());
    return ADMXRC2_BACKEND_BUSY;
  }
  *out = named;
  return ADMXRC2_SUCCESS;
}

// One card-library operation that returns a status: under the lock, an armed
// fault first, then `body`, then the journal entry with the arguments given
// (and `text`, a file name). A body that takes the lock too may let go of it,
// and holds it again when it returns.
template <typename Body>
ADMXRC2_STATUS operation(vcard_op op, std::initializer_list<uint64_t> args, Body &&body,
                         double real = 0.0, const char *text = nullptr) {
  Core &m = core();
  Lock lock(m.mu);
  forget_reason();  // a new operation: the last one's reason is stale
  uint32_t st;
  if (!m.take_fault(op, &st)) {
    // Nothing thrown leaves the C interface: a backend that runs out of
    // memory (for a reason's text, say) fails the operation instead.
    try {
      if constexpr (std::is_invocable_v<Body &, Core &, Lock &>)
        st = body(m, lock);
      else
        st = body(m);
    } catch (const std::bad_alloc &) {
      st = ADMXRC2_NO_MEMORY;
    }
  }
  m.journal.record(op, st, args, real, text);
  return st;
}

ADMXRC2_STATUS open_card(Core &m, bool by_index, uint32_t key, ADMXRC2_HANDLE *out) {
  if (out == nullptr) return ADMXRC2_NULL_POINTER;
  const Backend *backend = nullptr;
  uint32_t st = choose_backend(m, &backend);
  if (st != ADMXRC2_SUCCESS) return st;
  uint32_t index = 0;
  st = backend->find(by_index, key, &index);
  if (st != ADMXRC2_SUCCESS) return st;
  if (m.open.size() == VCARD_MAX_OPEN) return ADMXRC2_TOO_MANY_OPEN;

  OpenCard *card = nullptr;
  for (auto &c : m.cards)
    if (c->backend == backend && c->index == index) card = c.get();
  try {
    m.open.reserve(m.open.size() + 1);
    if (card == nullptr) {
      m.cards.reserve(m.cards.size() + 1);
      std::unique_ptr<OpenCard> fresh(new OpenCard{backend, index, nullptr, 0});
      st = backend->open(index, &fresh->card);
      if (st != ADMXRC2_SUCCESS) return st;
      card = fresh.get();
      m.cards.push_back(std::move(fresh));  // reserved: cannot throw
    }
  } catch (const std::bad_alloc &) {
    return ADMXRC2_NO_MEMORY;
  }
  // Next value of the counter, skipping 0 and, once it has wrapped, handles
  // still open; with at most VCARD_MAX_OPEN open this ends quickly.
  do {
    m.last_handle++;
  } while (m.last_handle == 0 || m.find(m.last_handle) != nullptr);
  m.open.push_back({m.last_handle, card});  // reserved: cannot throw
  card->users++;
  *out = m.last_handle;
  return ADMXRC2_SUCCESS;
}

// A programmed transfer: `buf` is only read when writing.
ADMXRC2_STATUS programmed(Core &m, ADMXRC2_HANDLE h, uint32_t width, uint32_t flags,
                          uint32_t offset, void *buf, uint32_t length, bool write) {
  OpenCard *c = m.card_of(h);
  if (c == nullptr) return ADMXRC2_INVALID_HANDLE;
  if (width > ADMXRC2_WIDTH_32) return ADMXRC2_INVALID_WIDTH;
  if (flags != ADMXRC2_FLAG_NONE && flags != ADMXRC2_FLAG_BURST) return ADMXRC2_INVALID_FLAGS;
  const Backend &b = *c->backend;
  if (!b.configured(c->card)) return ADMXRC2_FPGA_NOT_CONFIGURED;
  ADMXRC2_STATUS st = range_check(b.programmed_range(c->card), offset, length, buf);
  if (st != ADMXRC2_SUCCESS) return st;
  return b.programmed(c->card, write, width, flags, offset, buf, length);
}

constexpr uint32_t mode_board(uint32_t word) { return (word >> 24) & 0xFFu; }
constexpr uint32_t mode_width(uint32_t word) { return word & 3u; }

ADMXRC2_STATUS dma(Core &m, ADMXRC2_HANDLE h, void *buffer, uint32_t length, uint32_t offset,
                   uint32_t direction, uint32_t channel, uint32_t mode, uint32_t flags,
                   HANDLE event) {
  OpenCard *c = m.card_of(h);
  if (c == nullptr) return ADMXRC2_INVALID_HANDLE;
  if (!osevent_is_live(event)) return ADMXRC2_INVALID_EVENT;
  if (direction != ADMXRC2_DIR_HOST_TO_CARD && direction != ADMXRC2_DIR_CARD_TO_HOST)
    return ADMXRC2_INVALID_DIRECTION;
  const Backend &b = *c->backend;
  ADMXRC2_CARD_INFO info{};
  b.card_info(c->card, &info);
  const bool to_card = direction == ADMXRC2_DIR_HOST_TO_CARD;
  if (channel >= info.NumDMAChannel) return ADMXRC2_INVALID_DMA_CHANNEL;
  if (!b.has_channel(c->card, channel, to_card)) {
    char reason[96];
    std::snprintf(reason, sizeof reason, "channel %u of this card carries no transfers %s",
                  static_cast<unsigned>(channel), to_card ? "to the card" : "from the card");
    set_reason(ADMXRC2_INVALID_DMA_CHANNEL, reason);
    return ADMXRC2_INVALID_DMA_CHANNEL;
  }
  if (mode_board(mode) != (static_cast<uint32_t>(info.BoardType) & 0xFFu) ||
      mode_width(mode) > 2u)
    return ADMXRC2_INVALID_DMA_MODE;
  if (flags != 0) return ADMXRC2_INVALID_FLAGS;
  if (!b.configured(c->card)) return ADMXRC2_FPGA_NOT_CONFIGURED;
  ADMXRC2_STATUS st = range_check(b.dma_range(c->card), offset, length, buffer);
  if (st != ADMXRC2_SUCCESS) return st;
  st = b.dma(c->card, to_card, channel, offset, buffer, length);
  if (st != ADMXRC2_SUCCESS) return st;
  // The event layer has its own lock and never calls back here.
  return SetEvent(event) ? ADMXRC2_STATUS{ADMXRC2_SUCCESS} : ADMXRC2_STATUS{ADMXRC2_INVALID_EVENT};
}

// Record `index` of a card's spaces or banks: the card says how many it has
// (`count`), the backend whether it keeps that one.
template <typename Record>
ADMXRC2_STATUS record(const OpenCard *c, uint32_t index, uint32_t ADMXRC2_CARD_INFO::*count,
                      bool (*get)(void *, uint32_t, Record *), Record *out) {
  if (c == nullptr) return ADMXRC2_INVALID_HANDLE;
  ADMXRC2_CARD_INFO info{};
  c->backend->card_info(c->card, &info);
  Record r{};
  if (index >= info.*count || !get(c->card, index, &r)) return ADMXRC2_INVALID_INDEX;
  if (out == nullptr) return ADMXRC2_NULL_POINTER;
  *out = r;
  return ADMXRC2_SUCCESS;
}

// The lock as a backend's configure sees it: the card it works on is held
// (one more user) until the call ends, so it stays valid while unlocked.
class HandleLock final : public ConfigureLock {
 public:
  HandleLock(Core &m, Lock &lock, ADMXRC2_HANDLE h, OpenCard *card)
      : m_(m), lock_(lock), handle_(h), card_(card) {}
  void unlock() override {
    if (lock_.owns_lock()) lock_.unlock();
  }
  bool relock() override {
    if (!lock_.owns_lock()) lock_.lock();
    return open();
  }
  // The handle still holds the card (handles are never reused).
  bool open() { return m_.card_of(handle_) == card_; }

 private:
  Core &m_;
  Lock &lock_;
  ADMXRC2_HANDLE handle_;
  OpenCard *card_;
};

}  // namespace

// ---- what the core lends the backends ----

ADMXRC2_STATUS range_check(uint64_t range, uint32_t offset, uint32_t length, const void *buffer) {
  if (static_cast<uint64_t>(offset) + length > range) return ADMXRC2_REGION_OUT_OF_RANGE;
  if (length != 0 && buffer == nullptr) return ADMXRC2_NULL_POINTER;
  return ADMXRC2_SUCCESS;
}

Lock lock_library() { return Lock(core().mu); }

void add_backend(const Backend *backend) {
  Core &m = core();
  Lock lock(m.mu);
  m.backends.push_back(backend);
}

const Backend *current_backend() {
  Core &m = core();
  if (!m.open.empty()) return m.open.front().card->backend;
  return named_backend(m);
}

ovrix_interrupt_check interrupt_check() {
  return g_interrupt_check.load(std::memory_order_relaxed);
}

}  // namespace cardlib
}  // namespace ovrix

using ovrix::cardlib::Core;
using ovrix::cardlib::Lock;
using ovrix::cardlib::operation;
using ovrix::cardlib::ptr;
namespace cl = ovrix::cardlib;

extern "C" {

// ---- opening and closing ----

ADMXRC2_API ADMXRC2_STATUS ADMXRC2_OpenCard(ADMXRC2_CARDID id, ADMXRC2_HANDLE *card) {
  return operation(VCARD_OP_OPEN_CARD, {id, ptr(card)},
                   [&](Core &m) { return cl::open_card(m, false, id, card); });
}

ADMXRC2_API ADMXRC2_STATUS ADMXRC2_OpenCardByIndex(uint32_t index, ADMXRC2_HANDLE *card) {
  return operation(VCARD_OP_OPEN_CARD_BY_INDEX, {index, ptr(card)},
                   [&](Core &m) { return cl::open_card(m, true, index, card); });
}

ADMXRC2_API ADMXRC2_STATUS ADMXRC2_CloseCard(ADMXRC2_HANDLE h) {
  return operation(VCARD_OP_CLOSE_CARD, {h}, [&](Core &m) -> ADMXRC2_STATUS {
    cl::OpenHandle *o = m.find(h);
    if (o == nullptr) return ADMXRC2_INVALID_HANDLE;
    cl::OpenCard *c = o->card;
    *o = m.open.back();
    m.open.pop_back();
    m.release(c);
    return ADMXRC2_SUCCESS;
  });
}

// ---- status texts ----

ADMXRC2_API const char *ADMXRC2_GetStatusString(ADMXRC2_STATUS status) {
  Core &m = cl::core();
  Lock lock(m.mu);
  const char *text = cl::status_text_locked(status);
  m.journal.record(VCARD_OP_GET_STATUS_STRING, 0, {status}, 0.0, nullptr);
  return text;
}

// ---- configuration ----

ADMXRC2_API ADMXRC2_STATUS ADMXRC2_ConfigureFromFile(ADMXRC2_HANDLE h, const char *filename) {
  return operation(
      VCARD_OP_CONFIGURE_FROM_FILE, {h, ptr(filename)},
      [&](Core &m, Lock &lock) -> ADMXRC2_STATUS {
        cl::OpenCard *c = m.card_of(h);
        if (c == nullptr) return ADMXRC2_INVALID_HANDLE;
        if (filename == nullptr) return ADMXRC2_NULL_POINTER;
        // The backend may let go of the lock while it works; the card is held
        // until it is done, the handle perhaps not. Whatever happens, the lock
        // is held again and the card let go before this returns.
        c->users++;
        cl::HandleLock held(m, lock, h, c);
        ADMXRC2_STATUS st;
        try {
          st = c->backend->configure(c->card, filename, held);
        } catch (const std::bad_alloc &) {
          st = ADMXRC2_NO_MEMORY;
        }
        if (!held.relock()) st = ADMXRC2_INVALID_HANDLE;
        m.release(c);
        return st;
      },
      0.0, filename);
}

ADMXRC2_API ADMXRC2_STATUS ADMXRC2_SetClockRate(ADMXRC2_HANDLE h, uint32_t clock_index,
                                                double frequency_hz, double *obtained_hz) {
  return operation(
      VCARD_OP_SET_CLOCK_RATE, {h, clock_index, ptr(obtained_hz)},
      [&](Core &m) -> ADMXRC2_STATUS {
        cl::OpenCard *c = m.card_of(h);
        if (c == nullptr) return ADMXRC2_INVALID_HANDLE;
        return c->backend->set_clock(c->card, clock_index, frequency_hz, obtained_hz);
      },
      frequency_hz);
}

// ---- records ----

ADMXRC2_API ADMXRC2_STATUS ADMXRC2_GetCardInfo(ADMXRC2_HANDLE h, ADMXRC2_CARD_INFO *info) {
  return operation(VCARD_OP_GET_CARD_INFO, {h, ptr(info)}, [&](Core &m) -> ADMXRC2_STATUS {
    cl::OpenCard *c = m.card_of(h);
    if (c == nullptr) return ADMXRC2_INVALID_HANDLE;
    if (info == nullptr) return ADMXRC2_NULL_POINTER;
    c->backend->card_info(c->card, info);
    return ADMXRC2_SUCCESS;
  });
}

ADMXRC2_API ADMXRC2_STATUS ADMXRC2_GetSpaceInfo(ADMXRC2_HANDLE h, uint32_t space_index,
                                                ADMXRC2_SPACE_INFO *info) {
  return operation(VCARD_OP_GET_SPACE_INFO, {h, space_index, ptr(info)}, [&](Core &m) {
    cl::OpenCard *c = m.card_of(h);
    return cl::record(c, space_index, &ADMXRC2_CARD_INFO::NumSpace,
                      c == nullptr ? nullptr : c->backend->space_info, info);
  });
}

ADMXRC2_API ADMXRC2_STATUS ADMXRC2_GetBankInfo(ADMXRC2_HANDLE h, uint32_t bank_index,
                                               ADMXRC2_BANK_INFO *info) {
  return operation(VCARD_OP_GET_BANK_INFO, {h, bank_index, ptr(info)}, [&](Core &m) {
    cl::OpenCard *c = m.card_of(h);
    return cl::record(c, bank_index, &ADMXRC2_CARD_INFO::NumBank,
                      c == nullptr ? nullptr : c->backend->bank_info, info);
  });
}

// ---- programmed transfers ----

ADMXRC2_API ADMXRC2_STATUS ADMXRC2_Read(ADMXRC2_HANDLE h, uint32_t width, uint32_t flags,
                                        uint32_t local_offset, void *buffer, uint32_t length) {
  return operation(VCARD_OP_READ, {h, width, flags, local_offset, ptr(buffer), length},
                   [&](Core &m) {
                     return cl::programmed(m, h, width, flags, local_offset, buffer, length,
                                           false);
                   });
}

ADMXRC2_API ADMXRC2_STATUS ADMXRC2_Write(ADMXRC2_HANDLE h, uint32_t width, uint32_t flags,
                                         uint32_t local_offset, const void *buffer,
                                         uint32_t length) {
  return operation(VCARD_OP_WRITE, {h, width, flags, local_offset, ptr(buffer), length},
                   [&](Core &m) {
                     return cl::programmed(m, h, width, flags, local_offset,
                                           const_cast<void *>(buffer), length, true);
                   });
}

// ---- DMA ----

ADMXRC2_API uint32_t ADMXRC2_BuildDMAModeWord(int32_t board_type, uint32_t width, uint32_t burst,
                                              uint32_t mode_flags) {
  uint32_t word = (static_cast<uint32_t>(board_type) & 0xFFu) << 24 | (burst & 0xFFu) << 16 |
                  (mode_flags & 0xFFFCu) | (width & 3u);
  Core &m = cl::core();
  Lock lock(m.mu);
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
                   [&](Core &m) {
                     return cl::dma(m, h, buffer, length, local_offset, direction, channel, mode,
                                    flags, event);
                   });
}

// ---- control: what every backend shares ----

VCARD_API void vcard_reset(void) {
  Core &m = cl::core();
  Lock lock(m.mu);
  std::vector<cl::OpenHandle> open;
  open.swap(m.open);
  for (const cl::OpenHandle &o : open) m.release(o.card);
  m.faults = {};
  m.journal.drop();
  for (const cl::Backend *b : m.backends)
    if (b->reset != nullptr) b->reset();
}

VCARD_API int vcard_inject(vcard_op op, uint32_t status, uint32_t count) {
  if (static_cast<unsigned>(op) >= VCARD_OP_COUNT || op == VCARD_OP_GET_STATUS_STRING ||
      op == VCARD_OP_BUILD_DMA_MODE_WORD)
    return -1;
  Core &m = cl::core();
  Lock lock(m.mu);
  m.faults[op] = {status, count};
  return 0;
}

VCARD_API void vcard_clear_faults(void) {
  Core &m = cl::core();
  Lock lock(m.mu);
  m.faults = {};
}

VCARD_API void vcard_journal_enable(int on) {
  Core &m = cl::core();
  Lock lock(m.mu);
  m.journal.enable(on != 0);
}

VCARD_API void vcard_journal_clear(void) {
  Core &m = cl::core();
  Lock lock(m.mu);
  m.journal.clear();
}

VCARD_API size_t vcard_journal_count(void) {
  Core &m = cl::core();
  Lock lock(m.mu);
  return m.journal.count();
}

VCARD_API int vcard_journal_get(size_t i, vcard_call *out) {
  if (out == nullptr) return 0;
  Core &m = cl::core();
  Lock lock(m.mu);
  return m.journal.get(i, out) ? 1 : 0;
}

VCARD_API size_t vcard_open_handles(void) {
  Core &m = cl::core();
  Lock lock(m.mu);
  return m.open.size();
}

VCARD_API int vcard_card_index(ADMXRC2_HANDLE card) {
  Core &m = cl::core();
  Lock lock(m.mu);
  const cl::OpenHandle *o = m.find(card);
  return o == nullptr ? -1 : static_cast<int>(o->card->index);
}

VCARD_API void ovrix_set_interrupt_check(ovrix_interrupt_check check) {
  cl::g_interrupt_check.store(check, std::memory_order_relaxed);
}

VCARD_API const char *ovrix_backend_name(void) {
  Lock lock = cl::lock_library();
  const cl::Backend *b = cl::current_backend();
  return b == nullptr ? nullptr : b->name;
}

}  // extern "C"
