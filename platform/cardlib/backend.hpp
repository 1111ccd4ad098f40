// backend.hpp - the card library's backends, and what the core lends them.
//
// The card library is a core and a few backends. The core (core.cpp) is
// what every card shares: the C interface (admxrc2.h) with its handle table,
// the order of the checks of every operation, the DMA mode word, completion
// events, fault injection and the journal, status texts and their reasons,
// and the host's interrupt check. A backend is what differs: where its cards
// are found and how a transfer reaches one. Each is a Backend below, a table
// of plain functions:
//   virtual  the software model of two cards, whose FPGA may hold a
//            simulated design (vcard/vcard.cpp);
//   xdma     cards driven through the xdma driver's device nodes
//            (cardlib/xdma_backend.cpp over cardlib/xdma/).
// OVRIX_BACKEND names the one in use; it is read at each open, and a card of
// another backend may only be opened once no card is open (vcard_control.h).
//
// The core calls every entry with the library's lock held (lock_library),
// from whichever thread made the call, one entry at a time; an entry never
// calls back into the C interface. A `card` is what the backend's open gave:
// the core opens a card once however many handles hold it, and closes it when
// the last handle (or the last operation still working on it) lets go, so
// the state behind it is shared by every handle of that card. Statuses are
// the card library's codes (vcard_control.h); an entry that fails for a
// reason beyond its code says so with set_reason before it returns.
#pragma once

#include <cstdint>
#include <mutex>

#include "vcard_control.h"

namespace ovrix {
namespace cardlib {

// What a backend's configure may do with the library's lock, which it holds
// when it is called.
class ConfigureLock {
 public:
  // Lets go of the lock, so that other threads go on while a file is read or
  // a card is programmed. The card stays valid.
  virtual void unlock() = 0;
  // Takes the lock back. False when the handle was closed (or the library
  // reset) meanwhile: the backend then leaves the card as it was and
  // returns; the call fails with ADMXRC2_INVALID_HANDLE, whatever it returns.
  virtual bool relock() = 0;

 protected:
  ~ConfigureLock() = default;
};

struct Backend {
  // As OVRIX_BACKEND names it, and ovrix_backend_name reports it.
  const char *name;

  // The place in the backend's list of the card whose identifier (CardID) is
  // `key`, or (by_index) of the card at place `key`: ADMXRC2_SUCCESS and
  // *index, ADMXRC2_CARD_NOT_FOUND, or another failure with its reason.
  // Called by OpenCard / OpenCardByIndex after the out-pointer and the
  // backend choice are checked.
  uint32_t (*find)(bool by_index, uint32_t key, uint32_t *index);

  // Opens the card at place `index` for the first handle that holds it:
  // ADMXRC2_SUCCESS and *card, or a failure with its reason (the open then
  // fails with it). Called after the count of open handles is checked.
  uint32_t (*open)(uint32_t index, void **card);
  // Closes a card that no handle holds any more; never fails.
  void (*close)(void *card);

  // The card's record: for GetCardInfo, and for the checks of GetSpaceInfo,
  // GetBankInfo (NumSpace, NumBank) and DoDMAImmediate (NumDMAChannel,
  // BoardType). Never fails.
  void (*card_info)(void *card, ADMXRC2_CARD_INFO *out);
  // GetSpaceInfo / GetBankInfo: record `index`, false when the backend keeps
  // none of that index (the core has checked it against NumSpace / NumBank
  // already; the record pointer is the core's own, never null).
  bool (*space_info)(void *card, uint32_t index, ADMXRC2_SPACE_INFO *out);
  bool (*bank_info)(void *card, uint32_t index, ADMXRC2_BANK_INFO *out);

  // Whether the card's FPGA is configured: Read, Write and DoDMAImmediate
  // ask, after their checks of the arguments, and refuse if not.
  bool (*configured)(void *card);
  // The bytes that programmed transfers (Read, Write) and DMA reach: a
  // transfer must lie in [0, range), or the core refuses it. The two may
  // differ (on an xdma card programmed words reach the user BAR alone, DMA
  // the card's whole 32-bit AXI space).
  uint64_t (*programmed_range)(void *card);
  uint64_t (*dma_range)(void *card);

  // ConfigureFromFile, after the handle and the file name are checked. It
  // may let go of the lock while it works (ConfigureLock). A failure leaves
  // the FPGA as it was.
  uint32_t (*configure)(void *card, const char *file, ConfigureLock &lock);
  // SetClockRate after the handle is checked: every other check is the
  // backend's (the clock's index, the frequency, `obtained` not null), and
  // on success *obtained is the frequency the clock now runs at.
  uint32_t (*set_clock)(void *card, uint32_t clock, double hz, double *obtained);

  // Read / Write: a programmed transfer of `length` bytes at `offset`, of
  // words of width code `width` (ADMXRC2_WIDTH_*) with `flags`
  // (ADMXRC2_FLAG_NONE or ADMXRC2_FLAG_BURST): `buf` is read when writing,
  // filled when reading, and may be null when `length` is 0. Called once
  // every check of the core has passed (the range and the buffer too); the
  // backend may refuse what its card cannot do (a simulated design:
  // UNALIGNED; an xdma card without its BAR mapped: words of 8 or 16 bits).
  uint32_t (*programmed)(void *card, bool write, uint32_t width, uint32_t flags, uint32_t offset,
                         void *buf, uint32_t length);

  // DoDMAImmediate's channel check: whether channel `channel` (below
  // NumDMAChannel) carries transfers to the card (to_card) or from it; one
  // that does not fails the transfer with ADMXRC2_INVALID_DMA_CHANNEL.
  bool (*has_channel)(void *card, uint32_t channel, bool to_card);
  // DoDMAImmediate once every check has passed: `length` bytes between
  // `buf` (null when `length` is 0) and the card at `offset`; the core
  // signals the completion event after it succeeds, and leaves it alone
  // after a failure.
  uint32_t (*dma)(void *card, bool to_card, uint32_t channel, uint32_t offset, void *buf,
                  uint32_t length);

  // vcard_reset, once the core has closed every handle: the backend's own
  // state back to its defaults. May be null.
  void (*reset)();
};

// The backends of the library, as OVRIX_BACKEND names them.
extern const Backend kVirtualBackend;  // "virtual", the default
extern const Backend kXdmaBackend;     // "xdma"

// Makes one more backend available to OVRIX_BACKEND (a test's own, say);
// lasts for the process. Not part of the library's exports.
void add_backend(const Backend *backend);

// The library's lock: the core holds it around every entry, and a backend's
// control functions (vcard_peek, ...) take it to reach the same state.
using Lock = std::unique_lock<std::mutex>;
Lock lock_library();

// The backend of the open cards; with no card open, the one OVRIX_BACKEND
// names now, or null when it names none. Under the lock.
const Backend *current_backend();

// The calling thread's last failure with a reason beyond its code: the
// status text of `status` on this thread becomes "<text>: <reason>" until
// the thread's next card-library operation.
void set_reason(uint32_t status, const char *reason);
// The same with a whole text of its own, in place of the code's.
void set_status_text(uint32_t status, const char *text);
void forget_reason();
// The text of a status code; under the lock (the table of unknown codes'
// texts lives under it).
const char *status_text_locked(uint32_t status);

// The check of every transfer's bytes: REGION_OUT_OF_RANGE unless they lie in
// [0, range), NULL_POINTER for a null buffer of some bytes, else SUCCESS.
uint32_t range_check(uint64_t range, uint32_t offset, uint32_t length, const void *buffer);

// The host's interrupt check (ovrix_set_interrupt_check), or null.
ovrix_interrupt_check interrupt_check();

}  // namespace cardlib
}  // namespace ovrix
