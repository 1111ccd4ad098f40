// Unit tests of the card library's core (platform/cardlib/core.cpp) on a
// backend of the tests' own: a table that records which of its entries the
// core calls, and fails when told to. The core's rules hold whatever the
// backend: the order of the checks, handles, the sharing of a card between
// its handles, the journal and faults, reasons, and the choice of backend by
// OVRIX_BACKEND.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "admxrc2.h"
#include "backend.hpp"
#include "osevent_control.h"
#include "vcard_control.h"

namespace {

namespace cl = ovrix::cardlib;
using St = ADMXRC2_STATUS;
using Calls = std::vector<std::string>;

// The board type the test card reports; DMA mode words are built for it, and one built for kBoard
// + 1 is refused.
constexpr int32_t kBoard = 0x47;
// The cards the test backend knows; index kCards is the first one it does not find.
constexpr uint32_t kCards = 3;
// Programmed reads and writes end here: 4092 + 8 crosses it, 4088 + 8 ends exactly at it.
constexpr uint64_t kProgrammedRange = 4096;
// 2^32 bytes, so a DMA at 0xFFFFFFF0 has 16 bytes of room and 17 are out of range.
constexpr uint64_t kDmaRange = uint64_t{1} << 32;

// What the test backend does, and what it was asked.
struct Fake {
  // Every backend entry appends one line here; Core::take() swaps them out for comparison.
  Calls calls;
  // What the configured entry answers; each case of the order test sets it before its call.
  bool configured = true;
  bool channel1_from_card = false;  // channel 1 carries transfers to the card alone
  uint32_t fail = 0;                // the status its next open, transfer or configure gives
  const char *reason = nullptr;     // ...with this reason
  std::function<void(cl::ConfigureLock &)> during_configure;
  uint32_t cards[kCards] = {100, 101, 102};  // an open card is its slot here

  void reset() { *this = Fake{}; }
  // The failure asked for, used up.
  uint32_t take_failure() {
    const uint32_t st = fail;
    fail = 0;
    // The reason is attached only to a failure, through cl::set_reason, and the core's status text
    // then reads "<text>: <reason>".
    if (st != ADMXRC2_SUCCESS && reason != nullptr) cl::set_reason(st, reason);
    return st;
  }
} fake;

// A card pointer is always &fake.cards[index] as handed out by the open entry, so the pointer
// difference gives the index back.
uint32_t index_of(void *card) { return static_cast<uint32_t>(static_cast<uint32_t *>(card) - fake.cards); }
std::string n(const char *what, uint64_t a) { return what + (" " + std::to_string(a)); }

// A positional initializer: the lambdas must stay in the order of cl::Backend's members.
const cl::Backend kFake = {
    "fake",
    [](bool by_index, uint32_t key, uint32_t *index) -> uint32_t {
      // Serves both opens: by index it matches the slot number, by id it matches the value in
      // fake.cards.
      fake.calls.push_back(n(by_index ? "find index" : "find id", key));
      for (uint32_t i = 0; i < kCards; i++)
        if (by_index ? i == key : fake.cards[i] == key) {
          *index = i;
          return ADMXRC2_SUCCESS;
        }
      return ADMXRC2_CARD_NOT_FOUND;
    },
    [](uint32_t index, void **card) -> uint32_t {
      fake.calls.push_back(n("open", index));
      if (const uint32_t st = fake.take_failure()) return st;
      *card = &fake.cards[index];
      return ADMXRC2_SUCCESS;
    },
    [](void *card) { fake.calls.push_back(n("close", index_of(card))); },
    [](void *card, ADMXRC2_CARD_INFO *out) {
      fake.calls.push_back("card_info");
      *out = ADMXRC2_CARD_INFO{};
      out->CardID = fake.cards[index_of(card)];
      out->BoardType = kBoard;
      out->NumDMAChannel = 2;
      out->NumSpace = 2;
      out->NumBank = 1;
    },
    [](void *, uint32_t index, ADMXRC2_SPACE_INFO *out) {
      fake.calls.push_back(n("space_info", index));
      // The card info reports NumSpace 2, yet index 1 is refused here, so the core's index check
      // alone cannot pass space 1.
      if (index > 0) return false;  // the card says 2, the backend keeps 1
      *out = ADMXRC2_SPACE_INFO{0, 4096, 4, 2, 0xE0000000u};
      return true;
    },
    [](void *, uint32_t index, ADMXRC2_BANK_INFO *out) {
      fake.calls.push_back(n("bank_info", index));
      *out = ADMXRC2_BANK_INFO{1, 16, 64, 1, {0, 0, 0}};
      return true;
    },
    [](void *) {
      fake.calls.push_back("configured");
      return fake.configured;
    },
    [](void *) {
      fake.calls.push_back("programmed_range");
      return kProgrammedRange;
    },
    [](void *) {
      fake.calls.push_back("dma_range");
      return kDmaRange;
    },
    [](void *card, const char *file, cl::ConfigureLock &lock) -> uint32_t {
      fake.calls.push_back(n("configure", index_of(card)) + " " + file);
      if (fake.during_configure) fake.during_configure(lock);
      fake.calls.push_back("configured it");
      return fake.take_failure();
    },
    [](void *, uint32_t clock, double hz, double *obtained) -> uint32_t {
      fake.calls.push_back(n("set_clock", clock));
      // Half the rate asked for, so SetClockRate with -1.0 leaves -0.5 in the caller's variable.
      if (obtained != nullptr) *obtained = hz / 2;
      return ADMXRC2_SUCCESS;
    },
    [](void *, bool write, uint32_t width, uint32_t flags, uint32_t offset, void *buf,
       uint32_t length) -> uint32_t {
      fake.calls.push_back(std::string(write ? "write" : "read") + " w" + std::to_string(width) +
                           " f" + std::to_string(flags) + " @" + std::to_string(offset) + " +" +
                           std::to_string(length));
      if (const uint32_t st = fake.take_failure()) return st;
      // A read fills its buffer with 0x5A; a write leaves the buffer alone.
      if (!write && length > 0) std::memset(buf, 0x5A, length);  // buf may be null at 0
      return ADMXRC2_SUCCESS;
    },
    [](void *, uint32_t channel, bool to_card) {
      fake.calls.push_back(n(to_card ? "channel to card" : "channel from card", channel));
      // Channel 0 carries both ways; channel 1 only to the card unless channel1_from_card is set.
      return channel == 0 || to_card || fake.channel1_from_card;
    },
    [](void *, bool to_card, uint32_t channel, uint32_t offset, void *, uint32_t length)
        -> uint32_t {
      fake.calls.push_back(std::string(to_card ? "dma to card" : "dma from card") + " c" +
                           std::to_string(channel) + " @" + std::to_string(offset) + " +" +
                           std::to_string(length));
      return fake.take_failure();
    },
    [] { fake.calls.push_back("reset"); },
};

// Another backend, to switch to: the test backend's table under another name.
cl::Backend other_backend() {
  // A copy differing only in name, so both backends record into the same fake and a reset of every
  // backend records "reset" twice.
  cl::Backend b = kFake;
  b.name = "other";
  return b;
}
const cl::Backend kOther = other_backend();

void add_backends() {
  // SetUp runs for each test, but each backend is registered only once per process.
  static bool added = false;
  if (!added) {
    cl::add_backend(&kFake);
    cl::add_backend(&kOther);
    added = true;
  }
}

std::string text(St st) { return ADMXRC2_GetStatusString(st); }

void set_backend(const char *value) {
  if (value == nullptr)
    unsetenv("OVRIX_BACKEND");
  else
    setenv("OVRIX_BACKEND", value, 1);
}

// An event closed when the test is done with it.
struct Event {
  // A manual-reset event that starts unsignalled.
  HANDLE h = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  ~Event() { CloseHandle(h); }
  // Polls with a zero timeout, so it never waits.
  bool signalled() const { return WaitForSingleObject(h, 0) == WAIT_OBJECT_0; }
};

class Core : public ::testing::Test {
 protected:
  void SetUp() override {
    add_backends();
    set_backend("fake");
    vcard_reset();
    // Cleared after vcard_reset, whose closes and backend resets would otherwise leave lines in
    // calls, so each test starts with none.
    fake.reset();
  }
  void TearDown() override {
    vcard_reset();
    set_backend(nullptr);
    // Every event a test makes must be closed by its end, through Event or by hand.
    EXPECT_EQ(0u, osevent_live_count());
  }
  static ADMXRC2_HANDLE open(uint32_t index) {
    ADMXRC2_HANDLE h = 0;
    // EXPECT rather than ASSERT, as a fatal assertion cannot return a value; on failure the handle
    // stays 0.
    EXPECT_EQ(0u, ADMXRC2_OpenCardByIndex(index, &h));
    return h;
  }
  // The calls since the last look.
  static Calls take() {
    Calls c;
    c.swap(fake.calls);
    return c;
  }
};

// ------------------------------------------------------------ the order of checks

// Each call has several things wrong with it; the first in the core's order
// wins, and the backend hears only of what the checks before it needed.
TEST_F(Core, ChecksComeInTheCoresOrderWhateverTheBackend) {
  ADMXRC2_HANDLE h = open(1);
  Event ev;
  // A handle that is already closed: the DMA case that expects ADMXRC2_INVALID_EVENT passes it.
  HANDLE dead = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  CloseHandle(dead);
  const uint32_t mode = ADMXRC2_BuildDMAModeWord(kBoard, ADMXRC2_WIDTH_32, 0, 0x1C0);
  const uint32_t wrong_board = ADMXRC2_BuildDMAModeWord(kBoard + 1, ADMXRC2_WIDTH_32, 0, 0x1C0);
  uint8_t buf[32] = {};
  double hz = 0;
  ADMXRC2_SPACE_INFO si;
  ADMXRC2_BANK_INFO bi;
  const uint32_t top = 0xFFFFFFF0u;  // 16 bytes below the end of the DMA range
  // Puts the arguments in ADMXRC2_DoDMAImmediate's order; the calls recorded show direction 0 goes
  // to the card and 1 from it.
  auto dma = [&](HANDLE e, uint32_t dir, uint32_t channel, uint32_t m, uint32_t flags,
                 uint32_t offset, void *b, uint32_t length) {
    return ADMXRC2_DoDMAImmediate(h, b, length, offset, dir, channel, m, flags, 0, e);
  };
  // Each case: its name, the call, the configured answer the backend gives, the status expected
  // and the backend lines expected.
  struct Case {
    const char *what;
    std::function<St()> call;
    bool configured;
    St status;
    Calls backend;
  };
  // Each case mends the fault the previous one was refused for, so the next check in the core's
  // order reports; the first read carries width 7, flags 9, offset 2^30 and a null buffer, and
  // only the width is reported, before any backend call.
  const Case cases[] = {
      {"read: width before flags and the rest", [&] { return ADMXRC2_Read(h, 7, 9, 1u << 30, nullptr, 8); },
       false, ADMXRC2_INVALID_WIDTH, {}},
      {"read: flags before the FPGA", [&] { return ADMXRC2_Write(h, 2, 9, 1u << 30, nullptr, 8); },
       false, ADMXRC2_INVALID_FLAGS, {}},
      {"read: the FPGA before the range", [&] { return ADMXRC2_Read(h, 2, 2, 1u << 30, nullptr, 8); },
       false, ADMXRC2_FPGA_NOT_CONFIGURED, {"configured"}},
      {"read: the programmed range before the buffer",
       [&] { return ADMXRC2_Read(h, 2, 0, 4092, nullptr, 8); }, true, ADMXRC2_REGION_OUT_OF_RANGE,
       {"configured", "programmed_range"}},
      {"read: no buffer", [&] { return ADMXRC2_Read(h, 2, 0, 4088, nullptr, 8); }, true,
       ADMXRC2_NULL_POINTER, {"configured", "programmed_range"}},
      {"write: to the end of the range", [&] { return ADMXRC2_Write(h, 1, 2, 4088, buf, 8); }, true,
       ADMXRC2_SUCCESS, {"configured", "programmed_range", "write w1 f2 @4088 +8"}},
      {"read: nothing at the end of the range", [&] { return ADMXRC2_Read(h, 0, 0, 4096, nullptr, 0); },
       true, ADMXRC2_SUCCESS, {"configured", "programmed_range", "read w0 f0 @4096 +0"}},
      {"dma: the event first", [&] { return dma(dead, 9, 9, 0, 1, top, nullptr, 99); }, false,
       ADMXRC2_INVALID_EVENT, {}},
      {"dma: direction", [&] { return dma(ev.h, 2, 9, 0, 1, top, nullptr, 99); }, false,
       ADMXRC2_INVALID_DIRECTION, {}},
      {"dma: a channel past the card's", [&] { return dma(ev.h, 1, 2, 0, 1, top, nullptr, 99); }, false,
       ADMXRC2_INVALID_DMA_CHANNEL, {"card_info"}},
      {"dma: a channel that carries nothing that way",
       [&] { return dma(ev.h, 1, 1, 0, 1, top, nullptr, 99); }, false, ADMXRC2_INVALID_DMA_CHANNEL,
       {"card_info", "channel from card 1"}},
      {"dma: the mode word's board", [&] { return dma(ev.h, 0, 1, wrong_board, 1, top, nullptr, 99); },
       false, ADMXRC2_INVALID_DMA_MODE, {"card_info", "channel to card 1"}},
      {"dma: the mode word's width", [&] { return dma(ev.h, 0, 1, mode | 3u, 1, top, nullptr, 99); },
       false, ADMXRC2_INVALID_DMA_MODE, {"card_info", "channel to card 1"}},
      {"dma: flags", [&] { return dma(ev.h, 0, 1, mode, 1, top, nullptr, 99); }, false,
       ADMXRC2_INVALID_FLAGS, {"card_info", "channel to card 1"}},
      {"dma: the FPGA", [&] { return dma(ev.h, 0, 1, mode, 0, top, nullptr, 99); }, false,
       ADMXRC2_FPGA_NOT_CONFIGURED, {"card_info", "channel to card 1", "configured"}},
      {"dma: its own range, past the programmed one",
       [&] { return dma(ev.h, 0, 1, mode, 0, top, nullptr, 17); }, true, ADMXRC2_REGION_OUT_OF_RANGE,
       {"card_info", "channel to card 1", "configured", "dma_range"}},
      {"dma: no buffer", [&] { return dma(ev.h, 0, 1, mode, 0, top, nullptr, 16); }, true,
       ADMXRC2_NULL_POINTER, {"card_info", "channel to card 1", "configured", "dma_range"}},
      {"dma: to the end of its range", [&] { return dma(ev.h, 1, 0, mode, 0, top, buf, 16); }, true,
       ADMXRC2_SUCCESS,
       {"card_info", "channel from card 0", "configured", "dma_range",
        "dma from card c0 @4294967280 +16"}},
      {"clock: the backend's own checks", [&] { return ADMXRC2_SetClockRate(h, 9, -1.0, &hz); }, false,
       ADMXRC2_SUCCESS, {"set_clock 9"}},
      {"space: the card's count", [&] { return ADMXRC2_GetSpaceInfo(h, 2, nullptr); }, false,
       ADMXRC2_INVALID_INDEX, {"card_info"}},
      {"space: the records the backend keeps", [&] { return ADMXRC2_GetSpaceInfo(h, 1, nullptr); },
       false, ADMXRC2_INVALID_INDEX, {"card_info", "space_info 1"}},
      {"space: no record", [&] { return ADMXRC2_GetSpaceInfo(h, 0, nullptr); }, false,
       ADMXRC2_NULL_POINTER, {"card_info", "space_info 0"}},
      {"space", [&] { return ADMXRC2_GetSpaceInfo(h, 0, &si); }, false, ADMXRC2_SUCCESS,
       {"card_info", "space_info 0"}},
      {"bank", [&] { return ADMXRC2_GetBankInfo(h, 0, &bi); }, false, ADMXRC2_SUCCESS,
       {"card_info", "bank_info 0"}},
      {"configure: no name", [&] { return ADMXRC2_ConfigureFromFile(h, nullptr); }, false,
       ADMXRC2_NULL_POINTER, {}},
  };
  // Drops the find and open lines of open(1).
  take();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    fake.configured = c.configured;
    // The streamed text runs only when the check fails; it calls again so the status text carries
    // that call's reason.
    EXPECT_EQ(c.status, c.call()) << text(c.call());
    EXPECT_EQ(c.backend, take());
  }
  // Only the case "dma: to the end of its range" succeeds, and its success sets the event.
  EXPECT_TRUE(ev.signalled()) << "the one DMA that succeeded signalled its event";
  // The case "clock: the backend's own checks" passed -1.0, which the backend halves.
  EXPECT_EQ(-0.5, hz) << "what the backend obtained";
  EXPECT_EQ(0xE0000000u, si.BusAddress);
  EXPECT_EQ(16u, bi.Width);
}

// A closed handle stops every operation before its backend hears of it.
TEST_F(Core, ClosedHandlesNeverReachTheBackend) {
  ADMXRC2_HANDLE h = open(0);
  ASSERT_EQ(0u, ADMXRC2_CloseCard(h));
  take();
  Event ev;
  uint8_t buf[4];
  double hz;
  ADMXRC2_CARD_INFO ci;
  const std::function<St()> calls[] = {
      [&] { return ADMXRC2_CloseCard(h); },
      [&] { return ADMXRC2_ConfigureFromFile(h, "x.bit"); },
      [&] { return ADMXRC2_SetClockRate(h, 0, 1e6, &hz); },
      [&] { return ADMXRC2_GetCardInfo(h, &ci); },
      [&] { return ADMXRC2_GetSpaceInfo(h, 0, nullptr); },
      [&] { return ADMXRC2_GetBankInfo(h, 0, nullptr); },
      [&] { return ADMXRC2_Read(h, 0, 0, 0, buf, 4); },
      [&] { return ADMXRC2_Write(h, 0, 0, 0, buf, 4); },
      [&] { return ADMXRC2_DoDMAImmediate(h, buf, 4, 0, 0, 0, 0, 0, 0, ev.h); },
  };
  // The second close of h is refused the same way as every other call.
  for (const auto &call : calls) EXPECT_EQ(St{ADMXRC2_INVALID_HANDLE}, call());
  EXPECT_EQ(Calls{}, take());
}

// ------------------------------------------------------------ handles and cards

TEST_F(Core, ACardIsOpenedOnceAndClosedWithItsLastHandle) {
  ADMXRC2_HANDLE a = 0, b = 0, c = 0;
  ASSERT_EQ(0u, ADMXRC2_OpenCard(101, &a));
  ASSERT_EQ(0u, ADMXRC2_OpenCardByIndex(1, &b));
  ASSERT_EQ(0u, ADMXRC2_OpenCardByIndex(2, &c));
  // b finds card 1 already open through a, so only one "open 1" is recorded; a by id 101 and b by
  // index 1 share the card.
  EXPECT_EQ((Calls{"find id 101", "open 1", "find index 1", "find index 2", "open 2"}), take());
  EXPECT_NE(a, b);
  EXPECT_EQ(1, vcard_card_index(a));
  EXPECT_EQ(1, vcard_card_index(b));
  EXPECT_EQ(2, vcard_card_index(c));
  EXPECT_EQ(3u, vcard_open_handles());

  ASSERT_EQ(0u, ADMXRC2_CloseCard(a));
  // Closing a leaves card 1 open for b; only the last handle closes the card.
  EXPECT_EQ(Calls{}, take()) << "b still holds card 1";
  ADMXRC2_CARD_INFO info;
  ASSERT_EQ(0u, ADMXRC2_GetCardInfo(b, &info));
  EXPECT_EQ(101u, info.CardID);
  take();
  ASSERT_EQ(0u, ADMXRC2_CloseCard(b));
  EXPECT_EQ(Calls{"close 1"}, take());
  // A reset closes what is left, then resets every backend.
  vcard_reset();
  // The reset closes card 2, still held by c, then calls reset on both backends sharing the fake's
  // table.
  EXPECT_EQ((Calls{"close 2", "reset", "reset"}), take()) << "fake and other share the table";
  EXPECT_EQ(0u, vcard_open_handles());
  // A handle no longer open gives -1.
  EXPECT_EQ(-1, vcard_card_index(c));
}

TEST_F(Core, OpenRefusalsLeaveNothingOpen) {
  // Preset so each refusal can be seen to leave the out-pointer untouched.
  ADMXRC2_HANDLE h = 0xABCDu;
  EXPECT_EQ(St{ADMXRC2_NULL_POINTER}, ADMXRC2_OpenCardByIndex(0, nullptr));
  EXPECT_EQ(St{ADMXRC2_CARD_NOT_FOUND}, ADMXRC2_OpenCardByIndex(kCards, &h));
  EXPECT_EQ(St{ADMXRC2_CARD_NOT_FOUND}, ADMXRC2_OpenCard(7, &h));
  // The null out-pointer is refused with no find recorded; the other two reach only find.
  EXPECT_EQ((Calls{"find index 3", "find id 7"}), take()) << "no find without an out-pointer";
  // The backend's own refusal, with its reason, comes after the count of handles.
  fake.fail = ADMXRC2_CARD_IN_USE;
  fake.reason = "held by process 42";
  EXPECT_EQ(St{ADMXRC2_CARD_IN_USE}, ADMXRC2_OpenCardByIndex(0, &h));
  EXPECT_EQ("The card is in use by another process: held by process 42", text(ADMXRC2_CARD_IN_USE));
  EXPECT_EQ((Calls{"find index 0", "open 0"}), take());
  EXPECT_EQ(0xABCDu, h);
  EXPECT_EQ(0u, vcard_open_handles());

  std::vector<ADMXRC2_HANDLE> open_now;
  // Fills every handle the core allows, spread over the three cards.
  for (uint32_t i = 0; i < VCARD_MAX_OPEN; i++) open_now.push_back(open(i % kCards));
  take();
  EXPECT_EQ(St{ADMXRC2_TOO_MANY_OPEN}, ADMXRC2_OpenCardByIndex(0, &h));
  // The count of handles is checked after find and before the backend's open.
  EXPECT_EQ(Calls{"find index 0"}, take());
  EXPECT_EQ(0xABCDu, h);
}

// ------------------------------------------------------------ backends' failures

TEST_F(Core, ABackendsFailurePassesThroughWithItsReason) {
  ADMXRC2_HANDLE h = open(0);
  Event ev;
  uint8_t buf[8];
  const uint32_t mode = ADMXRC2_BuildDMAModeWord(kBoard, ADMXRC2_WIDTH_8, 0, 0);
  fake.fail = ADMXRC2_IO_ERROR;
  fake.reason = "/dev/card0: Input/output error at 0x00000010";
  // The reason appears after the code's own text, separated by ": ".
  EXPECT_EQ(St{ADMXRC2_IO_ERROR}, ADMXRC2_Read(h, 2, 0, 16, buf, 8));
  EXPECT_EQ("The driver failed the transfer: /dev/card0: Input/output error at 0x00000010",
            text(ADMXRC2_IO_ERROR));
  // The next operation forgets it.
  EXPECT_EQ(0u, ADMXRC2_Read(h, 2, 0, 16, buf, 8));
  EXPECT_EQ("The driver failed the transfer", text(ADMXRC2_IO_ERROR));

  // A DMA that fails leaves its event alone.
  fake.fail = ADMXRC2_IO_ERROR;
  fake.reason = "timed out";
  // Direction 0 to the card on channel 0, which the backend accepts; the injected failure leaves
  // the event unsignalled.
  EXPECT_EQ(St{ADMXRC2_IO_ERROR}, ADMXRC2_DoDMAImmediate(h, buf, 8, 0, 0, 0, mode, 0, 0, ev.h));
  EXPECT_FALSE(ev.signalled());
  EXPECT_EQ("The driver failed the transfer: timed out", text(ADMXRC2_IO_ERROR));

  // A channel the backend says carries nothing that way gives a reason of the core's.
  EXPECT_EQ(St{ADMXRC2_INVALID_DMA_CHANNEL},
            ADMXRC2_DoDMAImmediate(h, buf, 8, 0, 1, 1, mode, 0, 0, ev.h));
  EXPECT_EQ("No such DMA channel: channel 1 of this card carries no transfers from the card",
            text(ADMXRC2_INVALID_DMA_CHANNEL));
  fake.channel1_from_card = true;
  EXPECT_EQ(0u, ADMXRC2_DoDMAImmediate(h, buf, 8, 0, 1, 1, mode, 0, 0, ev.h));
  EXPECT_TRUE(ev.signalled());
}

// ------------------------------------------------------------ configure and the lock

TEST_F(Core, ConfigureMayLetGoOfTheLockWhileItWorks) {
  // Two handles of card 2 share one open of it.
  ADMXRC2_HANDLE a = open(2), b = open(2);
  take();
  // Unlocked, the library serves other calls, on this card's other handle too.
  fake.during_configure = [&](cl::ConfigureLock &lock) {
    lock.unlock();
    ADMXRC2_CARD_INFO info;
    EXPECT_EQ(0u, ADMXRC2_GetCardInfo(b, &info));
    EXPECT_TRUE(lock.relock());
  };
  EXPECT_EQ(0u, ADMXRC2_ConfigureFromFile(a, "one.bit"));
  EXPECT_EQ((Calls{"configure 2 one.bit", "card_info", "configured it"}), take());

  // The handle closed meanwhile: the call fails whatever the backend says,
  // and the card, held until the backend is done, is closed only then.
  fake.during_configure = [&](cl::ConfigureLock &lock) {
    lock.unlock();
    EXPECT_EQ(0u, ADMXRC2_CloseCard(a));
    EXPECT_EQ(0u, ADMXRC2_CloseCard(b));
    EXPECT_FALSE(lock.relock());
  };
  EXPECT_EQ(St{ADMXRC2_INVALID_HANDLE}, ADMXRC2_ConfigureFromFile(a, "two.bit"));
  EXPECT_EQ((Calls{"configure 2 two.bit", "configured it", "close 2"}), take());

  // A backend that forgets to take the lock back gets it back anyway.
  ADMXRC2_HANDLE c = open(0);
  // Returns without relock; the call still ends normally with the backend's failure and its
  // reason, and c stays open.
  fake.during_configure = [](cl::ConfigureLock &lock) { lock.unlock(); };
  fake.fail = ADMXRC2_PROGRAM_FAILED;
  fake.reason = "exit status 3";
  EXPECT_EQ(St{ADMXRC2_PROGRAM_FAILED}, ADMXRC2_ConfigureFromFile(c, "three.bit"));
  EXPECT_EQ("The bitstream programmer failed: exit status 3", text(ADMXRC2_PROGRAM_FAILED));
  EXPECT_EQ(1u, vcard_open_handles());
}

// ------------------------------------------------------------ journal and faults

TEST_F(Core, JournalAndFaultsWorkOnAnyBackend) {
  vcard_journal_enable(1);
  ADMXRC2_HANDLE h = 0;
  // An armed fault makes the next open by index return 0x99; with count 2 below, two writes fail
  // before one succeeds.
  ASSERT_EQ(0, vcard_inject(VCARD_OP_OPEN_CARD_BY_INDEX, 0x99, 1));
  EXPECT_EQ(0x99u, ADMXRC2_OpenCardByIndex(0, &h));
  // The fault is returned before any check, so the backend is not asked to find anything.
  EXPECT_EQ(Calls{}, take()) << "an armed fault comes before every check";
  h = open(0);
  ASSERT_EQ(0, vcard_inject(VCARD_OP_WRITE, ADMXRC2_IO_ERROR, 2));
  uint8_t buf[4] = {};
  EXPECT_EQ(St{ADMXRC2_IO_ERROR}, ADMXRC2_Write(h, 2, 0, 8, buf, 4));
  EXPECT_EQ(St{ADMXRC2_IO_ERROR}, ADMXRC2_Write(h, 2, 0, 8, buf, 4));
  EXPECT_EQ(0u, ADMXRC2_Write(h, 2, 0, 8, buf, 4));
  // Handle 0 was never opened; the status is ADMXRC2_INVALID_HANDLE, as the journal entry below
  // expects.
  EXPECT_EQ(1u, ADMXRC2_ConfigureFromFile(0, "a.bit"));

  // The buffer's address as the journal records it among a write's arguments.
  const uint64_t b = reinterpret_cast<uintptr_t>(buf);
  const struct {
    vcard_op op;
    uint32_t result;
    std::vector<uint64_t> args;  // the first ones, as far as the test knows them
  } want[] = {
      {VCARD_OP_OPEN_CARD_BY_INDEX, 0x99, {0, reinterpret_cast<uintptr_t>(&h)}},
      {VCARD_OP_OPEN_CARD_BY_INDEX, 0, {0}},
      {VCARD_OP_WRITE, ADMXRC2_IO_ERROR, {h, 2, 0, 8, b, 4}},
      {VCARD_OP_WRITE, ADMXRC2_IO_ERROR, {h, 2, 0, 8, b, 4}},
      {VCARD_OP_WRITE, 0, {h, 2, 0, 8, b, 4}},
      {VCARD_OP_CONFIGURE_FROM_FILE, ADMXRC2_INVALID_HANDLE, {0}},
  };
  // Six entries: the faulted open, open(0), three writes and the configure.
  ASSERT_EQ(std::size(want), vcard_journal_count());
  vcard_call call;
  for (size_t i = 0; i < std::size(want); i++) {
    SCOPED_TRACE(i);
    ASSERT_EQ(1, vcard_journal_get(i, &call));
    EXPECT_EQ(want[i].op, call.op);
    EXPECT_EQ(want[i].result, call.result);
    for (size_t k = 0; k < want[i].args.size(); k++)
      EXPECT_EQ(want[i].args[k], call.arg[k]) << "argument " << k;
  }
  // After the loop call holds the last entry, the configure, whose text is the file name.
  EXPECT_STREQ("a.bit", call.text);
}

// ------------------------------------------------------------ choosing the backend

TEST_F(Core, OvrixBackendChoosesTheBackendWhileNoCardIsOpen) {
  struct Case {
    const char *value;
    const char *name;  // null: names none
  } cases[] = {{nullptr, "virtual"}, {"", "virtual"}, {"virtual", "virtual"}, {"xdma", "xdma"},
               {"fake", "fake"},     {"other", "other"}, {"Fake", nullptr},  {"fake ", nullptr}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.value == nullptr ? "unset" : c.value);
    set_backend(c.value);
    const char *name = ovrix_backend_name();
    if (c.name == nullptr) {
      EXPECT_EQ(nullptr, name);
      // The refusal lists every registered backend, the test's two included, and the open repeats
      // the same text.
      EXPECT_EQ(std::string("OVRIX_BACKEND is '") + c.value +
                    "': it takes virtual, xdma, fake or other",
                text(ADMXRC2_BAD_BACKEND));
      ADMXRC2_HANDLE h = 0;
      EXPECT_EQ(St{ADMXRC2_BAD_BACKEND}, ADMXRC2_OpenCardByIndex(0, &h));
      EXPECT_EQ(std::string("OVRIX_BACKEND is '") + c.value +
                    "': it takes virtual, xdma, fake or other",
                text(ADMXRC2_BAD_BACKEND));
    } else {
      EXPECT_STREQ(c.name, name);
    }
  }
  // Choosing or refusing a backend asks none of its entries.
  EXPECT_EQ(Calls{}, take()) << "no backend asked";
  // Without a reason (the next operation forgets it), the code's own text.
  EXPECT_EQ(St{ADMXRC2_INVALID_HANDLE}, ADMXRC2_CloseCard(0));
  EXPECT_EQ("OVRIX_BACKEND names no backend of the card library: it takes virtual or xdma",
            text(ADMXRC2_BAD_BACKEND));
}

TEST_F(Core, ASwitchIsRefusedWhileCardsAreOpenAndTakenOnceTheyAreClosed) {
  ADMXRC2_HANDLE a = open(0);
  EXPECT_STREQ("fake", ovrix_backend_name());
  // With a card open, an open reads the variable again: the same backend is fine.
  ADMXRC2_HANDLE b = open(1);
  take();

  for (const char *value : {"other", "virtual", static_cast<const char *>(nullptr)}) {
    SCOPED_TRACE(value == nullptr ? "unset" : value);
    set_backend(value);
    EXPECT_STREQ("fake", ovrix_backend_name()) << "the backend of the open cards";
    ADMXRC2_HANDLE h = 0x77;
    EXPECT_EQ(St{ADMXRC2_BACKEND_BUSY}, ADMXRC2_OpenCardByIndex(0, &h));
    // An unset variable is reported as a switch to virtual, the default.
    EXPECT_EQ(std::string("Cannot switch to the ") + (value ? value : "virtual") +
                  " backend while cards of the fake backend are open: close them first",
              text(ADMXRC2_BACKEND_BUSY));
    EXPECT_EQ(0x77u, h);
  }
  set_backend("nonsense");
  ADMXRC2_HANDLE h = 0;
  // An unknown name is refused as ADMXRC2_BAD_BACKEND even while cards are open, before the
  // backend is asked to find anything.
  EXPECT_EQ(St{ADMXRC2_BAD_BACKEND}, ADMXRC2_OpenCard(100, &h));
  EXPECT_EQ(Calls{}, take()) << "refused before any backend is asked";
  // The open cards work on meanwhile.
  uint8_t buf[4];
  EXPECT_EQ(0u, ADMXRC2_Read(b, 2, 0, 0, buf, 4));
  take();
  // The virtual card's model is out of reach while the cards come from elsewhere.
  set_backend("virtual");
  // The variable names virtual, but the open cards are the fake's, so the virtual card's model
  // refuses.
  EXPECT_EQ(VCARD_NOT_VIRTUAL, vcard_peek(0, 0, buf, 4));
  EXPECT_EQ(VCARD_NOT_VIRTUAL, vcard_set_configured(0, 1));
  EXPECT_EQ(St{ADMXRC2_NOT_VIRTUAL}, vcard_design_run(0, 1));

  // Once every card is closed, the next open takes what the variable says now.
  ASSERT_EQ(0u, ADMXRC2_CloseCard(a));
  ASSERT_EQ(0u, ADMXRC2_CloseCard(b));
  // With no card open, the name is read afresh from the variable.
  EXPECT_STREQ("virtual", ovrix_backend_name());
  EXPECT_EQ(0, vcard_peek(0, 0, buf, 4));
  ADMXRC2_HANDLE v = open(0);
  ADMXRC2_CARD_INFO info;
  ASSERT_EQ(0u, ADMXRC2_GetCardInfo(v, &info));
  // The virtual card's opens do not reach the fake, so they record no lines.
  EXPECT_EQ(11, info.BoardType) << "the virtual card's first card";
  set_backend("other");
  EXPECT_EQ(St{ADMXRC2_BACKEND_BUSY}, ADMXRC2_OpenCardByIndex(0, &h));
  EXPECT_EQ(
      "Cannot switch to the other backend while cards of the virtual backend are open: close "
      "them first",
      text(ADMXRC2_BACKEND_BUSY));
  ASSERT_EQ(0u, ADMXRC2_CloseCard(v));
  h = open(2);
  EXPECT_EQ(2, vcard_card_index(h));
  EXPECT_STREQ("other", ovrix_backend_name());
  // The two closes of a and b; then other, which shares the fake's table, records its find and
  // open of card 2.
  EXPECT_EQ((Calls{"close 0", "close 1", "find index 2", "open 2"}), take());
}

}  // namespace
