// Unit tests of the virtual card (platform/vcard) and the event layer
// (platform/osevent), through their exported C interfaces.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "admxrc2.h"
#include "osevent_control.h"
#include "vcard_control.h"

namespace {

using St = ADMXRC2_STATUS;
// Casting the expected code to St lets a test give a bare integer such as 0x77 or 0 and still
// compare like types with the status returned. The EXPECT form records a mismatch and carries on;
// ASSERT_ST stops the test.
#define EXPECT_ST(code, expr) EXPECT_EQ(static_cast<St>(code), (expr))
#define ASSERT_ST(code, expr) ASSERT_EQ(static_cast<St>(code), (expr))

// Length in bytes of each card's local address space. The range tests use it as the
// one-past-the-end offset, where a transfer of zero bytes is accepted and one of a single byte is
// refused.
constexpr uint32_t kSize = VCARD_LOCAL_SIZE;
// Flags field that every mode word the card should accept is built with. DmaModeWordLayout shows
// how it lands in the word: board 11 with width code 2 and these flags gives 0x0B0001C2.
constexpr uint32_t kModeFlags = 0x1C0;
// Stands for a handle that no open in these tests returned. Every handle operation must answer
// INVALID_HANDLE to it, and the journal tests pass it where a call must fail without touching any
// card.
constexpr ADMXRC2_HANDLE kNeverIssued = 0xDEADBEEFu;

// An event closed when the test is done with it.
struct Event {
  // Null when CreateEventA refused, for example after osevent_fail_next armed a failure. The
  // destructor then skips CloseHandle.
  HANDLE h;
  explicit Event(bool manual = false, bool initial = false)
      : h(CreateEventA(nullptr, manual ? TRUE : FALSE, initial ? TRUE : FALSE, nullptr)) {}
  // Closing here keeps osevent_live_count at zero by the time TearDown checks it. Test-body locals
  // are destroyed before TearDown runs.
  ~Event() {
    if (h != nullptr) CloseHandle(h);
  }
  // A copy would close the same handle twice, and the second close would fail on a dead handle.
  Event(const Event &) = delete;
  Event &operator=(const Event &) = delete;
  // A wait with no timeout. On an auto-reset event a true result also clears the event, so two
  // calls in a row read true then false. Several tests rely on this to prove that a signal was
  // used up.
  bool signalled() const { return WaitForSingleObject(h, 0) == WAIT_OBJECT_0; }
};

// A file of the given bytes, removed when the test is done with it.
struct TempFile {
  std::string path;
  // Writes the bytes to a fresh file under the gtest temp directory. A short write is reported
  // through EXPECT_EQ rather than thrown, so the test goes on with whatever file exists.
  explicit TempFile(const std::vector<uint8_t> &bytes) {
    // mkstemp replaces the trailing XXXXXX in place, so the template must be held in writable
    // storage; &path[0] gives that.
    path = ::testing::TempDir() + "vcard_test_XXXXXX";
    int fd = mkstemp(&path[0]);
    // On failure the path still holds the template. The destructor's std::remove then finds
    // nothing and only returns an error.
    if (fd < 0) {
      ADD_FAILURE() << "mkstemp failed";
      return;
    }
    // write may store fewer bytes than asked, so the loop resumes from `done`. It stops on an
    // error or on zero bytes written, leaving `done` short for the check below.
    size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    close(fd);
    EXPECT_EQ(bytes.size(), done);
  }
  ~TempFile() { std::remove(path.c_str()); }
};

// The four bytes ConfigureFromFile looks for. The bitstream cases show they must start within the
// first 4096 bytes: a start at 4092 ends on byte 4095 and is accepted, while a start at 4093 is
// refused.
const uint8_t kSync[4] = {0xAA, 0x99, 0x55, 0x66};

// `size` filler bytes (none of them 0xAA) with the sync word at `at` (if at >= 0).
std::vector<uint8_t> bitstream(size_t size, long at) {
  // The 0xFF fill is overwritten by the loop below; only the vector's size matters here.
  std::vector<uint8_t> b(size, 0xFF);
  // i % 0x55 keeps every filler byte in 0 to 0x54, below 0xAA, so the sync word can never appear
  // by accident. Example: size 300 with at = 296 puts the sync word on bytes 296 to 299, ending
  // the file.
  for (size_t i = 0; i < size; i++) b[i] = static_cast<uint8_t>(i % 0x55);
  // The caller must keep at + 4 <= size; there is no bounds check.
  if (at >= 0) std::memcpy(&b[static_cast<size_t>(at)], kSync, 4);
  return b;
}

// Deterministic pseudo-random bytes. The same seed always gives the same bytes, so a check can
// regenerate the expected data instead of keeping it; the concurrency test does this for each
// thread's last round.
std::vector<uint8_t> pattern(size_t n, uint32_t seed) {
  std::vector<uint8_t> v(n);
  // Spreads the seed before the sequence starts, so neighbouring seeds such as 1 and 2 give
  // unrelated byte streams.
  uint32_t x = seed * 2654435761u + 12345u;
  for (auto &b : v) {
    // Linear congruential step: each byte is bits 16 to 23 of the new 32-bit state, and unsigned
    // arithmetic wraps modulo 2^32.
    x = x * 1103515245u + 12345u;
    b = static_cast<uint8_t>(x >> 16);
  }
  return v;
}

// Fixture shared by every test. Each test starts from the two default cards (identifiers 0 and 5
// at indices 0 and 1) with no handles open, no faults armed and the journal off.
class VCard : public ::testing::Test {
 protected:
  void SetUp() override {
    // Clears cards, handles, clocks, records, faults and the journal left by an earlier test.
    vcard_reset();
    // Disarms any event-creation failures still pending, which vcard_reset does not reach.
    osevent_fail_next(0);
  }
  void TearDown() override {
    // Resetting closes card handles that a test left open. Events are not covered by it, so the
    // live-count check still catches any CreateEventA without a matching CloseHandle.
    vcard_reset();
    EXPECT_EQ(0u, osevent_live_count()) << "a test left events open";
  }

  // Returns 0 when the open fails, and the failure is recorded against the calling test.
  static ADMXRC2_HANDLE open(uint32_t index) {
    ADMXRC2_HANDLE h = 0;
    EXPECT_ST(ADMXRC2_SUCCESS, ADMXRC2_OpenCardByIndex(index, &h));
    return h;
  }
  // Marks the card configured directly, skipping the bitstream file, for tests that only need
  // transfers to be allowed.
  static ADMXRC2_HANDLE openConfigured(uint32_t index) {
    EXPECT_EQ(0, vcard_set_configured(index, 1));
    return open(index);
  }
  // Reads BoardType from the card's current record, so after vcard_set_card_info changes it the
  // word still matches the card. DmaChecksFollowTheCardRecord depends on this for its channel
  // check.
  static uint32_t mode(uint32_t index, uint32_t width = ADMXRC2_WIDTH_32) {
    ADMXRC2_CARD_INFO info;
    EXPECT_EQ(0, vcard_get_card_info(index, &info));
    return ADMXRC2_BuildDMAModeWord(info.BoardType, width, 0, kModeFlags);
  }
  // Reads the card's memory without a handle and without the configured check, so a test can see
  // exactly what a transfer stored.
  static std::vector<uint8_t> peek(uint32_t index, uint32_t offset, uint32_t length) {
    std::vector<uint8_t> v(length);
    EXPECT_EQ(0, vcard_peek(index, offset, v.data(), length));
    return v;
  }
};

// ---------------------------------------------------------------- event layer

TEST_F(VCard, EventResetModesAndInitialState) {
  // All four pairings of reset mode and initial state.
  struct Case {
    bool manual, initial;
  } cases[] = {{false, false}, {false, true}, {true, false}, {true, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << "manual " << c.manual << " initial " << c.initial);
    Event e(c.manual, c.initial);
    ASSERT_NE(nullptr, e.h);
    // A zero-timeout wait reports the initial state without blocking.
    EXPECT_EQ(c.initial ? WAIT_OBJECT_0 : WAIT_TIMEOUT, WaitForSingleObject(e.h, 0));
    ASSERT_TRUE(SetEvent(e.h));
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(e.h, 0));
    // A manual-reset event stays set; an auto-reset one let one wait through.
    EXPECT_EQ(c.manual ? WAIT_OBJECT_0 : WAIT_TIMEOUT, WaitForSingleObject(e.h, 0));
    // Sets then resets the event: ResetEvent must clear even a manual-reset event, and the 1 ms
    // wait shows it stays clear.
    ASSERT_TRUE(SetEvent(e.h));
    ASSERT_TRUE(ResetEvent(e.h));
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(e.h, 1));
  }
}

TEST_F(VCard, EventBogusAndClosedHandlesAreRefused) {
  // A real object whose address is passed as a handle. The check after the loop shows that no call
  // wrote through it.
  int on_stack = 0;
  HANDLE closed = CreateEventA(nullptr, TRUE, TRUE, nullptr);
  ASSERT_NE(nullptr, closed);
  ASSERT_TRUE(CloseHandle(closed));
  // Null, a stack address, a closed handle, and the values 1 and all ones. None of them may be
  // treated as a live event.
  const HANDLE bogus[] = {nullptr, &on_stack, closed, reinterpret_cast<HANDLE>(1),
                          reinterpret_cast<HANDLE>(~uintptr_t{0})};
  for (HANDLE h : bogus) {
    SCOPED_TRACE(h);
    EXPECT_FALSE(SetEvent(h));
    EXPECT_FALSE(ResetEvent(h));
    EXPECT_EQ(WAIT_FAILED, WaitForSingleObject(h, 0));
    // osevent_is_live is the layer's own lookup and must agree with the failing calls above.
    EXPECT_EQ(0, osevent_is_live(h));
    EXPECT_FALSE(CloseHandle(h));
  }
  EXPECT_EQ(0, on_stack);
  // A closed handle stays dead even after new events are made.
  Event later;
  // The new event may reuse the closed one's object, but its handle value must differ, so the old
  // handle cannot reach it.
  EXPECT_NE(closed, later.h);
  EXPECT_FALSE(SetEvent(closed));
}

TEST_F(VCard, EventLiveCountAndFailNext) {
  // SetUp does not reset events, so this also shows that earlier tests closed every event they
  // made.
  EXPECT_EQ(0u, osevent_live_count());
  {
    Event a, b;
    EXPECT_EQ(2u, osevent_live_count());
    EXPECT_EQ(1, osevent_is_live(a.h));
    // A named event is refused and uses up no injected failure.
    osevent_fail_next(2);
    // Named events are not supported. The refusal comes before the armed count is used, so the two
    // plain creations after it take both failures and the third succeeds.
    EXPECT_EQ(nullptr, CreateEventA(nullptr, FALSE, FALSE, "name"));
    EXPECT_EQ(nullptr, CreateEventA(nullptr, FALSE, FALSE, nullptr));
    EXPECT_EQ(nullptr, CreateEventA(nullptr, FALSE, FALSE, nullptr));
    Event c;
    EXPECT_NE(nullptr, c.h);
    EXPECT_EQ(3u, osevent_live_count());
    // Arming again replaces the pending count rather than adding to it: 5 then 0 leaves none, so d
    // is created.
    osevent_fail_next(5);
    osevent_fail_next(0);
    Event d;
    EXPECT_NE(nullptr, d.h);
  }
  EXPECT_EQ(0u, osevent_live_count());
}

TEST_F(VCard, EventWaitersWakeOnSetAndOnClose) {
  // Auto reset and not signalled, so the waiter can only return through SetEvent.
  HANDLE e = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  ASSERT_NE(nullptr, e);
  DWORD got = 0;
  // SetEvent may run before or after the waiter blocks. Either way the waiter takes the signal,
  // because an auto-reset event stays set until one wait passes.
  std::thread waiter([&] { got = WaitForSingleObject(e, INFINITE); });
  SetEvent(e);
  waiter.join();
  EXPECT_EQ(WAIT_OBJECT_0, got);
  // A 20 ms timeout rather than zero gives a late signal time to show; none must arrive.
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(e, 20));  // the wait used the auto reset up

  // Give the waiter time to block first, so the close has someone to wake
  // (if it has not, the result must be the same).
  std::thread blocked([&] { got = WaitForSingleObject(e, INFINITE); });
  // If the sleep is too short the close comes first, and a wait on a closed handle also returns
  // WAIT_FAILED, so the expectation holds either way.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // `got` is written by each thread in turn; the join calls order those writes before the reads
  // below.
  ASSERT_TRUE(CloseHandle(e));
  blocked.join();
  EXPECT_EQ(WAIT_FAILED, got);
}

// The objects of closed events are kept and given to later events: those
// start in their own mode and state, with handles of their own.
TEST_F(VCard, EventsMadeAfterClosesStartAfresh) {
  // Every handle closed so far. Each must stay dead in every later round even when its object is
  // handed to a new event.
  std::vector<HANDLE> closed;
  for (int round = 0; round < 8; round++) {
    SCOPED_TRACE(round);
    // Made manual and signalled so that any state leaking into the next event would show as an
    // early signal or as a set that never clears.
    HANDLE old = CreateEventA(nullptr, TRUE, TRUE, nullptr);  // manual, signalled
    ASSERT_NE(nullptr, old);
    closed.push_back(old);
    ASSERT_TRUE(CloseHandle(old));
    Event fresh(false, false);  // auto reset, not signalled
    ASSERT_NE(nullptr, fresh.h);
    // The new handle differs from every closed one, even if its object is reused.
    EXPECT_EQ(closed.end(), std::find(closed.begin(), closed.end(), fresh.h));
    EXPECT_FALSE(fresh.signalled());
    ASSERT_TRUE(SetEvent(fresh.h));
    EXPECT_TRUE(fresh.signalled());
    // Only an auto-reset event clears on the first successful wait; a manual one leaking through
    // would fail here.
    EXPECT_FALSE(fresh.signalled()) << "the wait used the auto reset up";
    for (HANDLE h : closed) EXPECT_FALSE(SetEvent(h));
  }
  // More at once than are kept: all distinct and live, none left after.
  std::vector<HANDLE> many;
  // Two rounds of 16 live events at once, more than the layer keeps for reuse. `many` keeps the
  // handles of both rounds, so the second round must also avoid the first round's values.
  for (int round = 0; round < 2; round++) {
    for (int i = 0; i < 16; i++) {
      // i % 2 alternates auto-reset (0) and manual-reset (1) events.
      HANDLE h = CreateEventA(nullptr, i % 2, FALSE, nullptr);
      ASSERT_NE(nullptr, h);
      EXPECT_EQ(many.end(), std::find(many.begin(), many.end(), h));
      many.push_back(h);
    }
    EXPECT_EQ(16u, osevent_live_count());
    // Closes only this round's 16, leaving the live count at zero before the next round.
    for (size_t i = many.size() - 16; i < many.size(); i++) EXPECT_TRUE(CloseHandle(many[i]));
    EXPECT_EQ(0u, osevent_live_count());
  }
}

// ---------------------------------------------------------------- open / close

TEST_F(VCard, OpenByIdentifierAndIndex) {
  // by_index picks OpenCardByIndex over OpenCard. With the default cards, index 1 and identifier 5
  // name the same card, while identifier 1 and index 2 name none.
  struct Case {
    bool by_index;
    uint32_t key;
    St status;
    uint32_t card_id;
  } cases[] = {
      {false, 0, ADMXRC2_SUCCESS, 0},        {false, 5, ADMXRC2_SUCCESS, 5},
      {true, 0, ADMXRC2_SUCCESS, 0},         {true, 1, ADMXRC2_SUCCESS, 5},
      {false, 1, ADMXRC2_CARD_NOT_FOUND, 0}, {false, 6, ADMXRC2_CARD_NOT_FOUND, 0},
      {true, 2, ADMXRC2_CARD_NOT_FOUND, 0},  {true, 0xFFFFFFFFu, ADMXRC2_CARD_NOT_FOUND, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << (c.by_index ? "index " : "id ") << c.key);
    // A sentinel value that shows whether a failed open wrote to the out-pointer.
    ADMXRC2_HANDLE h = 0x1234;
    St st = c.by_index ? ADMXRC2_OpenCardByIndex(c.key, &h) : ADMXRC2_OpenCard(c.key, &h);
    ASSERT_EQ(c.status, st);
    if (st != ADMXRC2_SUCCESS) {
      EXPECT_EQ(0x1234u, h) << "a failed open must leave the handle alone";
      continue;
    }
    EXPECT_NE(0u, h);
    ADMXRC2_CARD_INFO info;
    ASSERT_ST(ADMXRC2_SUCCESS, ADMXRC2_GetCardInfo(h, &info));
    EXPECT_EQ(c.card_id, info.CardID);
    // The out-pointer is checked before the card is looked up.
    EXPECT_ST(ADMXRC2_NULL_POINTER, c.by_index ? ADMXRC2_OpenCardByIndex(c.key, nullptr)
                                               : ADMXRC2_OpenCard(c.key, nullptr));
  }
  // The null pointer is refused even for an identifier that names no card.
  EXPECT_ST(ADMXRC2_NULL_POINTER, ADMXRC2_OpenCard(77, nullptr));
  // Only the four successful cases left a handle open; failures and null-pointer calls add none.
  EXPECT_EQ(4u, vcard_open_handles());
}

TEST_F(VCard, HandlesAreFreshNonZeroAndNeverReused) {
  // Collected across both rounds, so handles given out after a reset must also be new.
  std::set<ADMXRC2_HANDLE> seen;
  ADMXRC2_HANDLE before_reset = 0;
  for (int round = 0; round < 2; round++) {
    for (int i = 0; i < 100; i++) {
      // Alternates between the two cards; handle values are unique across cards too.
      ADMXRC2_HANDLE h = open(i % 2);
      ASSERT_NE(0u, h);
      EXPECT_TRUE(seen.insert(h).second) << "handle " << h << " given twice";
      // Closes two of every three handles and checks that a second close of the same handle is
      // refused. The rest stay open so that reset has handles to close.
      if (i % 3 != 0) {
        EXPECT_ST(ADMXRC2_SUCCESS, ADMXRC2_CloseCard(h));
        EXPECT_ST(ADMXRC2_INVALID_HANDLE, ADMXRC2_CloseCard(h));
      } else {
        before_reset = h;
      }
    }
    // The reset empties the table, but the handle counter keeps counting, so the next round's
    // handles still differ from every earlier one.
    vcard_reset();  // closes every handle, but the counter goes on
    EXPECT_EQ(0u, vcard_open_handles());
    EXPECT_ST(ADMXRC2_INVALID_HANDLE, ADMXRC2_CloseCard(before_reset));
  }
}

TEST_F(VCard, AtMostMaxOpenHandles) {
  std::vector<ADMXRC2_HANDLE> handles;
  // Fills the table to its limit, alternating cards so that handle i refers to card i % 2.
  for (uint32_t i = 0; i < VCARD_MAX_OPEN; i++) {
    ADMXRC2_HANDLE h = 0;
    ASSERT_ST(ADMXRC2_SUCCESS, ADMXRC2_OpenCardByIndex(i % 2, &h));
    handles.push_back(h);
  }
  EXPECT_EQ(size_t{VCARD_MAX_OPEN}, vcard_open_handles());
  ADMXRC2_HANDLE h = 0;
  // The table is full and identifier 5 exists, so the only thing left to refuse is the count.
  EXPECT_ST(ADMXRC2_TOO_MANY_OPEN, ADMXRC2_OpenCard(5, &h));
  EXPECT_ST(ADMXRC2_CARD_NOT_FOUND, ADMXRC2_OpenCard(9, &h));  // the card is looked up first
  // Freeing one slot lets exactly one more open succeed.
  EXPECT_ST(ADMXRC2_SUCCESS, ADMXRC2_CloseCard(handles[500]));
  EXPECT_ST(ADMXRC2_SUCCESS, ADMXRC2_OpenCard(5, &h));
  // Every other handle still works after the table was shuffled by the close.
  for (size_t i = 0; i < handles.size(); i++) {
    if (i == 500) continue;
    // Each remaining handle still names its own card: odd positions were opened on index 1, whose
    // identifier is 5.
    ADMXRC2_CARD_INFO info;
    ASSERT_ST(ADMXRC2_SUCCESS, ADMXRC2_GetCardInfo(handles[i], &info)) << i;
    EXPECT_EQ(i % 2 ? 5u : 0u, info.CardID);
  }
}

// Every operation with a handle refuses closed, zero and made-up handles first,
// even when everything else about the call is wrong too.
TEST_F(VCard, EveryOperationRefusesBadHandles) {
  // Opened on a configured card and then closed, so only the handle itself is wrong in the calls
  // below.
  ADMXRC2_HANDLE closed = openConfigured(0);
  ASSERT_ST(ADMXRC2_SUCCESS, ADMXRC2_CloseCard(closed));
  Event ev;
  uint8_t buf[16] = {};
  double hz = 0;
  ADMXRC2_CARD_INFO ci;
  ADMXRC2_SPACE_INFO si;
  ADMXRC2_BANK_INFO bi;
  // A valid bitstream, so the configure case would succeed if the handle were checked late.
  TempFile good(bitstream(64, 0));
  // The first variant of each operation is an otherwise valid call; the second pairs it with null
  // pointers, bad indices, NaN or out-of-range offsets. INVALID_HANDLE must win in both, which
  // shows the handle is checked before anything else.
  const std::function<St(ADMXRC2_HANDLE)> ops[] = {
      [&](ADMXRC2_HANDLE h) { return ADMXRC2_CloseCard(h); },
      [&](ADMXRC2_HANDLE h) { return ADMXRC2_ConfigureFromFile(h, good.path.c_str()); },
      [&](ADMXRC2_HANDLE h) { return ADMXRC2_ConfigureFromFile(h, nullptr); },
      [&](ADMXRC2_HANDLE h) { return ADMXRC2_SetClockRate(h, 0, 50e6, &hz); },
      [&](ADMXRC2_HANDLE h) { return ADMXRC2_SetClockRate(h, 9, NAN, nullptr); },
      [&](ADMXRC2_HANDLE h) { return ADMXRC2_GetCardInfo(h, &ci); },
      [&](ADMXRC2_HANDLE h) { return ADMXRC2_GetCardInfo(h, nullptr); },
      [&](ADMXRC2_HANDLE h) { return ADMXRC2_GetSpaceInfo(h, 0, &si); },
      [&](ADMXRC2_HANDLE h) { return ADMXRC2_GetSpaceInfo(h, 99, nullptr); },
      [&](ADMXRC2_HANDLE h) { return ADMXRC2_GetBankInfo(h, 0, &bi); },
      [&](ADMXRC2_HANDLE h) { return ADMXRC2_GetBankInfo(h, 99, nullptr); },
      [&](ADMXRC2_HANDLE h) { return ADMXRC2_Read(h, 0, 0, 0, buf, 16); },
      [&](ADMXRC2_HANDLE h) { return ADMXRC2_Read(h, 7, 9, kSize, nullptr, 16); },
      [&](ADMXRC2_HANDLE h) { return ADMXRC2_Write(h, 0, 0, 0, buf, 16); },
      [&](ADMXRC2_HANDLE h) { return ADMXRC2_Write(h, 7, 9, kSize, nullptr, 16); },
      [&](ADMXRC2_HANDLE h) {
        // mode(0) is computed on each call through the fixture; on its own it touches no handle.
        return ADMXRC2_DoDMAImmediate(h, buf, 16, 0, 0, 0, mode(0), 0, 0, ev.h);
      },
      [&](ADMXRC2_HANDLE h) {
        return ADMXRC2_DoDMAImmediate(h, nullptr, 16, kSize, 9, 9, 0, 1, 0, nullptr);
      },
  };
  // A closed handle, zero and a never-issued value.
  for (ADMXRC2_HANDLE h : {closed, ADMXRC2_HANDLE{0}, kNeverIssued}) {
    for (size_t i = 0; i < std::size(ops); i++) {
      EXPECT_ST(ADMXRC2_INVALID_HANDLE, ops[i](h)) << "handle " << h << ", case " << i;
    }
  }
  // No refused DMA may signal the completion event or write the clock out-parameter.
  EXPECT_FALSE(ev.signalled());
  EXPECT_EQ(0.0, hz);
}

// ---------------------------------------------------------------- status texts

TEST_F(VCard, StatusTextsOfKnownCodes) {
  // One row per status code with the exact text ADMXRC2_GetStatusString must return.
  const std::pair<St, const char *> texts[] = {
      {ADMXRC2_SUCCESS, "Success"},
      {ADMXRC2_INVALID_HANDLE, "Invalid card handle"},
      {ADMXRC2_CARD_NOT_FOUND, "No card with that identifier or index"},
      {ADMXRC2_NULL_POINTER, "A required pointer is null"},
      {ADMXRC2_TOO_MANY_OPEN, "Too many open card handles"},
      {ADMXRC2_INVALID_INDEX, "No such space, bank or clock on this card"},
      {ADMXRC2_INVALID_WIDTH, "Invalid word width code"},
      {ADMXRC2_INVALID_FLAGS, "Invalid transfer flags"},
      {ADMXRC2_REGION_OUT_OF_RANGE, "Transfer lies outside the local address space"},
      {ADMXRC2_FPGA_NOT_CONFIGURED, "The FPGA is not configured: load a bitstream first"},
      {ADMXRC2_FILE_NOT_FOUND, "Cannot open the bitstream file"},
      {ADMXRC2_FILE_EMPTY, "The bitstream file is empty"},
      {ADMXRC2_BAD_BITSTREAM, "Not a bitstream: no sync word in the first 4 KiB"},
      {ADMXRC2_CLOCK_OUT_OF_RANGE, "Clock frequency out of range"},
      {ADMXRC2_INVALID_DMA_CHANNEL, "No such DMA channel"},
      {ADMXRC2_INVALID_DIRECTION, "Invalid DMA direction"},
      {ADMXRC2_INVALID_DMA_MODE, "DMA mode word does not suit this card"},
      {ADMXRC2_INVALID_EVENT, "Invalid completion event"},
      {ADMXRC2_NO_MEMORY, "Out of memory"},
      {ADMXRC2_DESIGN_NOT_LOADED, "Cannot load the simulated design file"},
      {ADMXRC2_DESIGN_CONTRACT, "The simulated design does not fit the card's local bus"},
      {ADMXRC2_SLVERR, "The design answered SLVERR (slave error)"},
      {ADMXRC2_DECERR, "The design answered DECERR (decode error)"},
      {ADMXRC2_CYCLE_LIMIT, "The design did not complete a transaction within the cycle limit"},
      {ADMXRC2_DESIGN_FINISHED, "The design ended the simulation with $finish and is unloaded"},
      {ADMXRC2_DESIGN_STOPPED,
       "The design stopped the simulation ($stop, $error, $fatal or a fatal error) and is unloaded"},
      {ADMXRC2_UNALIGNED, "The card takes words only at offsets that are multiples of their size"},
      {ADMXRC2_NO_DESIGN, "The card holds no simulated design"},
      {ADMXRC2_TRACE_FAILED, "Cannot start the waveform dump"},
      {ADMXRC2_INTERRUPTED, "Interrupted by the user (Ctrl-C) while the design ran"},
      {ADMXRC2_BACKEND_BUSY, "Cannot switch backends while cards are open: close them first"},
      {ADMXRC2_BAD_BACKEND,
       "OVRIX_BACKEND names no backend of the card library: it takes virtual or xdma"},
      {ADMXRC2_CARD_IN_USE, "The card is in use by another process"},
      {ADMXRC2_BAR_NOT_MAPPED,
       "The card's user BAR could not be mapped: only 32-bit programmed words reach it"},
      {ADMXRC2_IO_ERROR, "The driver failed the transfer"},
      {ADMXRC2_NO_PROGRAMMER, "Loading a bitstream onto this card needs OVRIX_XDMA_PROGRAM"},
      {ADMXRC2_PROGRAM_FAILED, "The bitstream programmer failed"},
      {ADMXRC2_CARD_GONE, "The card did not come back after loading the bitstream"},
      {ADMXRC2_CLOCKS_NOT_SET, "This card's clocks are not set through ovrix"},
      {ADMXRC2_NOT_VIRTUAL,
       "Only the virtual card does that: the cards come from another backend (OVRIX_BACKEND)"},
  };
  // The row count must equal VCARD_STATUS_END, so a code added to the library without a row here
  // fails the test.
  ASSERT_EQ(size_t{VCARD_STATUS_END}, std::size(texts)) << "a status code without a text";
  for (const auto &t : texts) {
    const char *s = ADMXRC2_GetStatusString(t.first);
    ASSERT_NE(nullptr, s);
    EXPECT_STREQ(t.second, s) << "code " << t.first;
  }
}

TEST_F(VCard, UnknownStatusTextsHoldTheNumberAndStayValid) {
  // Codes the library has no text for. VCARD_STATUS_END is the first such code; its exact text is
  // not checked, only that it names its number.
  const std::pair<St, const char *> texts[] = {
      {42, "Unknown status code 0x0000002a (42)"},
      {VCARD_STATUS_END, nullptr},
      {0xFFFFFFFFu, "Unknown status code 0xffffffff (4294967295)"},
      {0x80000000u, "Unknown status code 0x80000000 (2147483648)"},
  };
  std::vector<std::pair<const char *, std::string>> kept;
  for (const auto &t : texts) {
    const char *s = ADMXRC2_GetStatusString(t.first);
    ASSERT_NE(nullptr, s);
    if (t.second != nullptr) {
      EXPECT_STREQ(t.second, s);
    }
    // The decimal form must appear; for 42 that is "42" inside "0x0000002a (42)".
    EXPECT_NE(nullptr, std::strstr(s, std::to_string(t.first).c_str())) << s;
    // The same pointer for the same code, so a caller can keep the text without copying it.
    EXPECT_EQ(s, ADMXRC2_GetStatusString(t.first)) << "the same code gives the same text";
    // Copies the text now, so the end of the test can show the earlier pointers still hold the
    // same characters after 600 other unknown codes.
    kept.emplace_back(s, s);
  }
  // Far more unknown codes than the library keeps texts for: each text still
  // names its own number, and the texts handed out first are untouched.
  for (St code = 0x10000; code < 0x10000 + 600; code++) {
    // Each code gets its own text, such as 0x10000 giving "Unknown status code 0x00010000
    // (65536)".
    const char *s = ADMXRC2_GetStatusString(code);
    ASSERT_NE(nullptr, s);
    char want[64];
    std::snprintf(want, sizeof want, "Unknown status code 0x%08x (%u)", code, code);
    ASSERT_STREQ(want, s);
  }
  // The texts handed out before the 600 codes above are unchanged.
  for (const auto &k : kept) EXPECT_EQ(k.second, std::string(k.first));
}

// ---------------------------------------------------------------- bitstreams

TEST_F(VCard, BitstreamFilesDecideConfiguration) {
  // sync_at of -1 means no sync word. A start at 4092 ends on byte 4095, the last byte of the
  // first 4 KiB, and passes; 4093 would end on byte 4096 and fails.
  struct Case {
    const char *what;
    size_t size;
    long sync_at;
    St status;
  } cases[] = {
      {"empty file", 0, -1, ADMXRC2_FILE_EMPTY},
      {"no sync word", 100, -1, ADMXRC2_BAD_BITSTREAM},
      {"sync word only", 4, 0, ADMXRC2_SUCCESS},
      {"sync word at the start", 100, 0, ADMXRC2_SUCCESS},
      {"sync word ends the file", 300, 296, ADMXRC2_SUCCESS},
      {"three bytes of it", 3, -1, ADMXRC2_BAD_BITSTREAM},
      {"last place in the first 4 KiB", 8192, 4092, ADMXRC2_SUCCESS},
      {"one byte past", 8192, 4093, ADMXRC2_BAD_BITSTREAM},
      {"well past", 8192, 5000, ADMXRC2_BAD_BITSTREAM},
      {"4 KiB of filler only", 4096, -1, ADMXRC2_BAD_BITSTREAM},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts unconfigured, so a success is seen only through this case's file.
    vcard_reset();
    std::vector<uint8_t> bytes = bitstream(c.size, c.sync_at);
    // Makes the three-byte file the first three sync bytes with no fourth, a truncated sync word.
    if (c.size == 3) std::memcpy(bytes.data(), kSync, 3);
    TempFile f(bytes);
    ADMXRC2_HANDLE h = open(0);
    EXPECT_ST(c.status, ADMXRC2_ConfigureFromFile(h, f.path.c_str()));
    // Only a successful load marks card 0 configured, and it leaves card 1 untouched.
    EXPECT_EQ(c.status == ADMXRC2_SUCCESS ? 1 : 0, vcard_is_configured(0));
    EXPECT_EQ(0, vcard_is_configured(1));
  }
}

TEST_F(VCard, BitstreamRefusals) {
  ADMXRC2_HANDLE h = open(1);
  // Removed first so that the open below fails with "No such file or directory".
  const std::string missing = ::testing::TempDir() + "vcard_no_such_file.bit";
  std::remove(missing.c_str());
  // The status text of a file that cannot be read carries the system's reason
  // until the thread's next operation.
  EXPECT_ST(ADMXRC2_FILE_NOT_FOUND, ADMXRC2_ConfigureFromFile(h, missing.c_str()));
  // The system's reason is appended after a colon, in the form strerror gives.
  EXPECT_STREQ(ADMXRC2_GetStatusString(ADMXRC2_FILE_NOT_FOUND),
               "Cannot open the bitstream file: No such file or directory");
  // A directory opens as a path but cannot be read as a file, and gets the same code with its own
  // reason.
  EXPECT_ST(ADMXRC2_FILE_NOT_FOUND, ADMXRC2_ConfigureFromFile(h, ::testing::TempDir().c_str()));
  EXPECT_STREQ(ADMXRC2_GetStatusString(ADMXRC2_FILE_NOT_FOUND),
               "Cannot open the bitstream file: Is a directory");
  // An empty path is a missing file, not a null pointer.
  EXPECT_ST(ADMXRC2_FILE_NOT_FOUND, ADMXRC2_ConfigureFromFile(h, ""));
  // A null path is refused before any file is opened.
  EXPECT_ST(ADMXRC2_NULL_POINTER, ADMXRC2_ConfigureFromFile(h, nullptr));
  // The null-pointer call was this thread's next operation, so the detail from the earlier file
  // error is gone and the plain text is back.
  EXPECT_STREQ(ADMXRC2_GetStatusString(ADMXRC2_FILE_NOT_FOUND), "Cannot open the bitstream file");
  EXPECT_EQ(0, vcard_is_configured(1));

  // Loading through one handle configures the card for all of its handles, and
  // a later bad file leaves it configured.
  TempFile good(bitstream(64, 10)), bad(bitstream(64, -1));
  // A second handle on the same card, card 1.
  ADMXRC2_HANDLE other = open(1);
  ASSERT_ST(ADMXRC2_SUCCESS, ADMXRC2_ConfigureFromFile(h, good.path.c_str()));
  // A refused load through another handle does not undo the earlier successful one.
  EXPECT_ST(ADMXRC2_BAD_BITSTREAM, ADMXRC2_ConfigureFromFile(other, bad.path.c_str()));
  EXPECT_EQ(1, vcard_is_configured(1));
  uint8_t b[4];
  // The configured state belongs to the card, so the handle that did not load the file may still
  // read.
  EXPECT_ST(ADMXRC2_SUCCESS, ADMXRC2_Read(other, 0, 0, 0, b, 4));
  // Clearing the state directly makes every handle's transfers refuse again.
  ASSERT_EQ(0, vcard_set_configured(1, 0));
  EXPECT_ST(ADMXRC2_FPGA_NOT_CONFIGURED, ADMXRC2_Read(other, 0, 0, 0, b, 4));
  // Index 2 names no card, for both the setter and the getter.
  EXPECT_EQ(-1, vcard_set_configured(2, 1));
  EXPECT_EQ(-1, vcard_is_configured(2));
}

// ---------------------------------------------------------------- clocks

double nearestByBruteForce(double hz) {
  // Tries every multiplier m from 1 to 1023 and divider n from 1 to 63 on the reference clock,
  // keeping the closest result. The strict < keeps the first of equally close results, in order of
  // smaller n and then smaller m.
  double best = 0, err = INFINITY;
  for (int n = 1; n <= 63; n++) {
    for (int m = 1; m <= 1023; m++) {
      // Computed as ref * m / n in this order, because the test compares doubles exactly with what
      // the library returns.
      double f = VCARD_CLOCK_REF_HZ * m / n;
      if (std::fabs(f - hz) < err) {
        err = std::fabs(f - hz);
        best = f;
      }
    }
  }
  return best;
}

TEST_F(VCard, ClockGetsNearestReachableFrequency) {
  // Setting a clock needs no configured FPGA.
  ADMXRC2_HANDLE h0 = open(0), h1 = open(1);  // no FPGA configured: not needed
  // Both ends of the accepted range are included, so the minimum and maximum themselves must
  // succeed.
  const double wanted[] = {VCARD_CLOCK_MIN_HZ, 1.234567e6, 33.333333e6, 50e6,
                           66.6e6,             100e6,      123.456789e6, 250e6,
                           499.99e6,           VCARD_CLOCK_MAX_HZ};
  for (double hz : wanted) {
    SCOPED_TRACE(hz);
    double got = -1;
    ASSERT_ST(ADMXRC2_SUCCESS, ADMXRC2_SetClockRate(h0, 1, hz, &got));
    // Exact equality with the brute-force search: the library must pick the same M/N, and produce
    // the same double, as the search above.
    EXPECT_EQ(nearestByBruteForce(hz), got);
    // M/N with N <= 63 is coarse near whole ratios and at the low end (1 MHz
    // gets 33.33 MHz / 33), but never far off.
    EXPECT_LT(std::fabs(got - hz), hz * 0.015);
    // The value the card keeps for clock 1 is the one returned to the caller.
    double kept = 0;
    ASSERT_EQ(0, vcard_get_clock(0, 1, &kept));
    EXPECT_EQ(got, kept);
  }
  // Each card and clock keeps its own setting.
  double a = 0, b = 0, kept = 0;
  // Different frequencies on the same clock index of the two cards, to show that settings do not
  // bleed between cards.
  ASSERT_ST(ADMXRC2_SUCCESS, ADMXRC2_SetClockRate(h0, 0, 40e6, &a));
  ASSERT_ST(ADMXRC2_SUCCESS, ADMXRC2_SetClockRate(h1, 0, 80e6, &b));
  EXPECT_EQ(0, vcard_get_clock(0, 0, &kept));
  EXPECT_EQ(a, kept);
  EXPECT_EQ(0, vcard_get_clock(1, 0, &kept));
  EXPECT_EQ(b, kept);
  // A clock never set reads 0.0.
  EXPECT_EQ(0, vcard_get_clock(1, 1, &kept));
  EXPECT_EQ(0.0, kept);
  // Clock index VCARD_CLOCK_COUNT and card index 2 are both out of range for the direct getter.
  EXPECT_EQ(-1, vcard_get_clock(0, VCARD_CLOCK_COUNT, &kept));
  EXPECT_EQ(-1, vcard_get_clock(2, 0, &kept));
}

TEST_F(VCard, ClockRefusals) {
  ADMXRC2_HANDLE h = open(0);
  // Infinity is needed both as a refused frequency and as the direction for nextafter past the
  // maximum.
  const double inf = std::numeric_limits<double>::infinity();
  // One refused call per row. The two rows with several wrong arguments at once show the check
  // order: clock index, then frequency, then the out-pointer.
  struct Case {
    uint32_t clock;
    double hz;
    bool null_out;
    St status;
  } cases[] = {
      {0, std::nextafter(VCARD_CLOCK_MIN_HZ, 0.0), false, ADMXRC2_CLOCK_OUT_OF_RANGE},
      {0, std::nextafter(VCARD_CLOCK_MAX_HZ, inf), false, ADMXRC2_CLOCK_OUT_OF_RANGE},
      {0, 0.0, false, ADMXRC2_CLOCK_OUT_OF_RANGE},
      {0, -50e6, false, ADMXRC2_CLOCK_OUT_OF_RANGE},
      {0, NAN, false, ADMXRC2_CLOCK_OUT_OF_RANGE},
      {0, inf, false, ADMXRC2_CLOCK_OUT_OF_RANGE},
      {0, -inf, false, ADMXRC2_CLOCK_OUT_OF_RANGE},
      {VCARD_CLOCK_COUNT, 50e6, false, ADMXRC2_INVALID_INDEX},
      {0xFFFFFFFFu, 50e6, false, ADMXRC2_INVALID_INDEX},
      {0, 50e6, true, ADMXRC2_NULL_POINTER},
      // Index before frequency before out-pointer.
      {2, NAN, true, ADMXRC2_INVALID_INDEX},
      {1, NAN, true, ADMXRC2_CLOCK_OUT_OF_RANGE},
  };
  // Every refusal must leave clock 0 at its reset value of 0.0.
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << "clock " << c.clock << " hz " << c.hz);
    double got = -1;
    // The null-pointer row passes a valid frequency, so a clock set before the pointer check would
    // show at the check below.
    EXPECT_ST(c.status, ADMXRC2_SetClockRate(h, c.clock, c.hz, c.null_out ? nullptr : &got));
    double kept = -1;
    EXPECT_EQ(0, vcard_get_clock(0, 0, &kept));
    EXPECT_EQ(0.0, kept) << "a refused call changed the clock";
  }
  // A card with one clock has no clock 1.
  ADMXRC2_CARD_INFO info;
  // The clock index is checked against the card record's NumClock, not against a fixed count: with
  // NumClock at 1, clock 1 is refused and clock 0 still works.
  ASSERT_EQ(0, vcard_get_card_info(0, &info));
  info.NumClock = 1;
  ASSERT_EQ(0, vcard_set_card_info(0, &info));
  double got;
  EXPECT_ST(ADMXRC2_INVALID_INDEX, ADMXRC2_SetClockRate(h, 1, 50e6, &got));
  EXPECT_ST(ADMXRC2_SUCCESS, ADMXRC2_SetClockRate(h, 0, 50e6, &got));
}

// ---------------------------------------------------------------- records

TEST_F(VCard, DefaultCardRecords) {
  // Expected records of the two default cards, by index; identifiers 0 and 5 and board types 11
  // and 15.
  struct Want {
    uint32_t id, serial;
    int32_t board, fpga;
    uint32_t banks;
    uint8_t board_rev, logic_rev;
  } want[] = {{0, 1001, 11, 105, 4, 0x12, 0x03}, {5, 2002, 15, 137, 2, 0x21, 0x04}};
  for (uint32_t i = 0; i < 2; i++) {
    SCOPED_TRACE(i);
    ADMXRC2_CARD_INFO info;
    // Filled with 0xEE first, so any field the call did not write would show.
    std::memset(&info, 0xEE, sizeof info);
    ASSERT_ST(ADMXRC2_SUCCESS, ADMXRC2_GetCardInfo(open(i), &info));
    EXPECT_EQ(want[i].id, info.CardID);
    EXPECT_EQ(want[i].serial, info.SerialNumber);
    EXPECT_EQ(want[i].board, info.BoardType);
    EXPECT_EQ(want[i].fpga, info.FPGAType);
    EXPECT_EQ(2u, info.NumClock);
    EXPECT_EQ(2u, info.NumDMAChannel);
    EXPECT_EQ(3u, info.NumSpace);
    EXPECT_EQ(want[i].banks, info.NumBank);
    EXPECT_EQ(kSize, info.LocalSize);
    EXPECT_EQ(want[i].board_rev, info.BoardRevision);
    EXPECT_EQ(want[i].logic_rev, info.LogicRevision);
    // The reserved bytes are filled with 0xA5, not left at zero.
    EXPECT_EQ(0xA5, info.Reserved[0]);
    EXPECT_EQ(0xA5, info.Reserved[1]);
    ADMXRC2_CARD_INFO direct;
    ASSERT_EQ(0, vcard_get_card_info(i, &direct));
    // What a handle returns is byte for byte the model's record.
    EXPECT_EQ(0, std::memcmp(&info, &direct, sizeof info));
  }
  ADMXRC2_CARD_INFO info;
  // Card index 2 and a null out-pointer are both refused by the direct getter.
  EXPECT_EQ(-1, vcard_get_card_info(2, &info));
  EXPECT_EQ(-1, vcard_get_card_info(0, nullptr));
}

TEST_F(VCard, DefaultSpaceAndBankRecords) {
  for (uint32_t i = 0; i < 2; i++) {
    SCOPED_TRACE(i);
    ADMXRC2_HANDLE h = open(i);
    ADMXRC2_CARD_INFO info;
    ASSERT_ST(ADMXRC2_SUCCESS, ADMXRC2_GetCardInfo(h, &info));
    // The spaces tile the local address space in order.
    uint32_t next = 0;
    // Walks the spaces in order: each must start where the previous one ended, and all of them
    // must add up to LocalSize.
    for (uint32_t s = 0; s < info.NumSpace; s++) {
      ADMXRC2_SPACE_INFO sp;
      ASSERT_ST(ADMXRC2_SUCCESS, ADMXRC2_GetSpaceInfo(h, s, &sp));
      EXPECT_EQ(next, sp.LocalBase);
      EXPECT_NE(0u, sp.LocalSize);
      EXPECT_EQ(7u, sp.WidthMask);
      // Card 0's spaces sit from 0xF0000000 and card 1's from 0xE8000000, each offset by the
      // space's local base. For example, card 1 with local base 0x1000 gives 0xE8001000.
      EXPECT_EQ(0xF0000000u - i * 0x08000000u + sp.LocalBase, sp.BusAddress);
      // Only the two lowest flag bits may be set.
      EXPECT_EQ(0u, sp.Flags & ~3u);
      next += sp.LocalSize;
    }
    EXPECT_EQ(info.LocalSize, next);
    for (uint32_t b = 0; b < info.NumBank; b++) {
      ADMXRC2_BANK_INFO bk;
      ASSERT_ST(ADMXRC2_SUCCESS, ADMXRC2_GetBankInfo(h, b, &bk));
      // Card 0's banks are 32 bits wide and 4096 in size; card 1's are 64 bits and 131072.
      EXPECT_EQ(i == 0 ? 32u : 64u, bk.Width);
      EXPECT_EQ(i == 0 ? 4096u : 131072u, bk.Size);
      EXPECT_NE(0u, bk.TypeMask);
      EXPECT_EQ(1, bk.Fitted);
      // The reserved bytes of each bank hold these three values, not zeros.
      const uint8_t reserved[3] = {0x5A, 0xA5, 0x3C};
      EXPECT_EQ(0, std::memcmp(reserved, bk.Reserved, 3));
    }
    ADMXRC2_SPACE_INFO sp;
    ADMXRC2_BANK_INFO bk;
    // One past the last space or bank is refused.
    EXPECT_ST(ADMXRC2_INVALID_INDEX, ADMXRC2_GetSpaceInfo(h, info.NumSpace, &sp));
    EXPECT_ST(ADMXRC2_INVALID_INDEX, ADMXRC2_GetBankInfo(h, info.NumBank, &bk));
    // The index is checked before the out-pointer, so an index of all ones with a null pointer
    // gives INVALID_INDEX.
    EXPECT_ST(ADMXRC2_INVALID_INDEX, ADMXRC2_GetBankInfo(h, 0xFFFFFFFFu, nullptr));
    EXPECT_ST(ADMXRC2_NULL_POINTER, ADMXRC2_GetSpaceInfo(h, 0, nullptr));
    EXPECT_ST(ADMXRC2_NULL_POINTER, ADMXRC2_GetBankInfo(h, 0, nullptr));
    EXPECT_ST(ADMXRC2_NULL_POINTER, ADMXRC2_GetCardInfo(h, nullptr));
  }
}

TEST_F(VCard, ChangedRecordsReachUsers) {
  ADMXRC2_HANDLE h = open(0);
  ADMXRC2_CARD_INFO info;
  // Starts from the current record so that only the fields below change.
  ASSERT_EQ(0, vcard_get_card_info(0, &info));
  // Values outside anything the defaults use: a negative board type, a large FPGA type, more
  // spaces than the defaults, and more banks than the model keeps. The card must store and return
  // them unchanged.
  info.BoardType = -3;
  info.FPGAType = 0x7FFFFFFF;
  info.NumSpace = 5;
  info.NumBank = VCARD_MAX_BANKS + 4;
  info.CardID = 77;
  // The change reaches a handle that was opened before it.
  ASSERT_EQ(0, vcard_set_card_info(0, &info));
  ADMXRC2_CARD_INFO got;
  ASSERT_ST(ADMXRC2_SUCCESS, ADMXRC2_GetCardInfo(h, &got));
  // Compared as raw bytes, so every field must come back as it was set.
  EXPECT_EQ(0, std::memcmp(&info, &got, sizeof info));
  // Cards are found by their current identifier.
  ADMXRC2_HANDLE h2;
  EXPECT_ST(ADMXRC2_CARD_NOT_FOUND, ADMXRC2_OpenCard(0, &h2));
  // The card is now found by identifier 77, the value it was given above; identifier 0 no longer
  // matches.
  EXPECT_ST(ADMXRC2_SUCCESS, ADMXRC2_OpenCard(77, &h2));

  // A record for space 4, which exists only because NumSpace is now 5.
  const ADMXRC2_SPACE_INFO sp = {0x100, 0x200, 4, 0, 0xC0000000u};
  const ADMXRC2_BANK_INFO bk = {0x10, 16, 512, 0, {1, 2, 3}};
  ASSERT_EQ(0, vcard_set_space_info(0, 4, &sp));
  // The last bank slot the model keeps.
  ASSERT_EQ(0, vcard_set_bank_info(0, VCARD_MAX_BANKS - 1, &bk));
  ADMXRC2_SPACE_INFO sg;
  ADMXRC2_BANK_INFO bg;
  ASSERT_ST(ADMXRC2_SUCCESS, ADMXRC2_GetSpaceInfo(h, 4, &sg));
  EXPECT_EQ(0, std::memcmp(&sp, &sg, sizeof sp));
  ASSERT_ST(ADMXRC2_SUCCESS, ADMXRC2_GetBankInfo(h, VCARD_MAX_BANKS - 1, &bg));
  EXPECT_EQ(0, std::memcmp(&bk, &bg, sizeof bk));
  // Space 5 is past the new NumSpace of 5.
  EXPECT_ST(ADMXRC2_INVALID_INDEX, ADMXRC2_GetSpaceInfo(h, 5, &sg));
  // NumBank past what the model keeps: the extra banks do not exist.
  EXPECT_ST(ADMXRC2_INVALID_INDEX, ADMXRC2_GetBankInfo(h, VCARD_MAX_BANKS, &bg));

  // Setters refuse slots past the model's limits, card index 2 and null records.
  EXPECT_EQ(-1, vcard_set_space_info(0, VCARD_MAX_SPACES, &sp));
  EXPECT_EQ(-1, vcard_set_bank_info(0, VCARD_MAX_BANKS, &bk));
  EXPECT_EQ(-1, vcard_set_space_info(2, 0, &sp));
  EXPECT_EQ(-1, vcard_set_bank_info(0, 0, nullptr));
  EXPECT_EQ(-1, vcard_set_card_info(0, nullptr));
  EXPECT_EQ(-1, vcard_set_card_info(2, &info));
}

// ---------------------------------------------------------------- transfers

TEST_F(VCard, WrittenDataIsSharedByTheHandlesOfOneCard) {
  // Two handles on card 0 and one on card 1. b does not need its own configuring, because the
  // state belongs to the card.
  ADMXRC2_HANDLE a = openConfigured(0), b = open(0), other = openConfigured(1);
  const auto data = pattern(4096, 1);
  // Written as bytes and read back as 32-bit burst words: the data must come back the same, so the
  // word width does not change how bytes are laid out.
  ASSERT_ST(ADMXRC2_SUCCESS, ADMXRC2_Write(a, ADMXRC2_WIDTH_8, 0, 0x1000, data.data(), 4096));
  std::vector<uint8_t> back(4096);
  ASSERT_ST(ADMXRC2_SUCCESS,
            ADMXRC2_Read(b, ADMXRC2_WIDTH_32, ADMXRC2_FLAG_BURST, 0x1000, back.data(), 4096));
  EXPECT_EQ(data, back);
  EXPECT_EQ(data, peek(0, 0x1000, 4096));
  // Card 1 has its own memory, still all zero after the reset.
  ASSERT_ST(ADMXRC2_SUCCESS, ADMXRC2_Read(other, 0, 0, 0x1000, back.data(), 4096));
  EXPECT_EQ(std::vector<uint8_t>(4096, 0), back) << "the other card saw the data";
  // And what is poked shows up in reads.
  const auto poked = pattern(16, 2);
  // Poked into the last 16 bytes and read back through a handle as 16-bit words (width code 1).
  ASSERT_EQ(0, vcard_poke(0, kSize - 16, poked.data(), 16));
  ASSERT_ST(ADMXRC2_SUCCESS, ADMXRC2_Read(a, 1, 0, kSize - 16, back.data(), 16));
  EXPECT_EQ(0, std::memcmp(poked.data(), back.data(), 16));
}

TEST_F(VCard, TransferRangeEdges) {
  // Cases cover the edges: a whole-space transfer, one last byte, zero bytes at the end, one byte
  // past it, and offsets or lengths whose 32-bit sum wraps. For example, 0xFFFFFFF0 + 0x20 would
  // wrap to 0x10 and must still be refused.
  ADMXRC2_HANDLE h = openConfigured(0);
  struct Case {
    uint32_t offset, length;
    St status;
  } cases[] = {
      {0, kSize, ADMXRC2_SUCCESS},
      {kSize - 1, 1, ADMXRC2_SUCCESS},
      {kSize, 0, ADMXRC2_SUCCESS},
      {0, 0, ADMXRC2_SUCCESS},
      {kSize, 1, ADMXRC2_REGION_OUT_OF_RANGE},
      {kSize + 1, 0, ADMXRC2_REGION_OUT_OF_RANGE},
      {kSize - 4, 8, ADMXRC2_REGION_OUT_OF_RANGE},
      {0, kSize + 1, ADMXRC2_REGION_OUT_OF_RANGE},
      {0xFFFFFFFFu, 1, ADMXRC2_REGION_OUT_OF_RANGE},  // wraps to 0 in 32 bits
      {0xFFFFFFF0u, 0x20, ADMXRC2_REGION_OUT_OF_RANGE},
      {1, 0xFFFFFFFFu, ADMXRC2_REGION_OUT_OF_RANGE},
      {0xFFFFFFFFu, 0, ADMXRC2_REGION_OUT_OF_RANGE},
  };
  // Fills the card with 0x5C, so the end check shows whether any refused write stored anything.
  std::vector<uint8_t> buf(kSize, 0x5C);
  ASSERT_EQ(0, vcard_poke(0, 0, buf.data(), kSize));
  // Big enough for every accepted transfer; a refused one must not touch it.
  std::vector<uint8_t> ones(kSize, 0x00);
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << "offset " << c.offset << " length " << c.length);
    // Accepted cases write zeros over the 0x5C fill.
    EXPECT_ST(c.status, ADMXRC2_Write(h, 0, 0, c.offset, ones.data(), c.length));
    if (c.status == ADMXRC2_SUCCESS) {
      // Fills the buffer with 0x11 first, so only data the read really stored can turn it back
      // into zeros.
      std::memset(ones.data(), 0x11, c.length);
      EXPECT_ST(c.status, ADMXRC2_Read(h, 0, 0, c.offset, ones.data(), c.length));
      EXPECT_TRUE(std::all_of(ones.begin(), ones.begin() + c.length, [](uint8_t v) { return v == 0; }));
      std::fill(ones.begin(), ones.end(), 0);
      // Puts back the 0x5C fill, so the next case starts the same way.
      ASSERT_EQ(0, vcard_poke(0, 0, buf.data(), kSize));  // undo the write
    } else {
      EXPECT_ST(c.status, ADMXRC2_Read(h, 0, 0, c.offset, ones.data(), c.length));
      // The direct peek and poke use the same range rule and refuse the same cases with -1.
      EXPECT_EQ(-1, vcard_peek(0, c.offset, ones.data(), c.length));
      EXPECT_EQ(-1, vcard_poke(0, c.offset, ones.data(), c.length));
    }
  }
  // Only the refused cases were left in place without an undo, so any change here came from a
  // refused write.
  EXPECT_EQ(buf, peek(0, 0, kSize)) << "a refused write changed the card";
  EXPECT_EQ(-1, vcard_peek(2, 0, ones.data(), 1));
  // A null buffer is refused by poke even for a single byte.
  EXPECT_EQ(-1, vcard_poke(0, 0, nullptr, 1));
}

TEST_F(VCard, TransferCodesAndCheckOrder) {
  ADMXRC2_HANDLE h = open(0);
  uint8_t buf[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // Each row runs through both Write and Read. The last four rows set several faults at once to
  // show the order: width, then flags, then configured, then range, then the buffer.
  struct Case {
    const char *what;
    bool configured;
    uint32_t width, flags, offset;
    bool null_buffer;
    uint32_t length;
    St status;
  } cases[] = {
      {"width 8", true, 0, 0, 0, false, 8, ADMXRC2_SUCCESS},
      {"width 16", true, 1, 0, 0, false, 8, ADMXRC2_SUCCESS},
      {"width 32 burst", true, 2, 2, 0, false, 8, ADMXRC2_SUCCESS},
      {"width 3", true, 3, 0, 0, false, 8, ADMXRC2_INVALID_WIDTH},
      {"width ~0", true, 0xFFFFFFFFu, 0, 0, false, 8, ADMXRC2_INVALID_WIDTH},
      {"flags 1", true, 0, 1, 0, false, 8, ADMXRC2_INVALID_FLAGS},
      {"flags 3", true, 0, 3, 0, false, 8, ADMXRC2_INVALID_FLAGS},
      {"flags 4", true, 0, 4, 0, false, 8, ADMXRC2_INVALID_FLAGS},
      {"null buffer", true, 0, 0, 0, true, 8, ADMXRC2_NULL_POINTER},
      {"null buffer, no bytes", true, 0, 0, 0, true, 0, ADMXRC2_SUCCESS},
      {"not configured", false, 0, 0, 0, false, 8, ADMXRC2_FPGA_NOT_CONFIGURED},
      // First failure wins.
      {"width before flags", false, 5, 1, kSize, true, 8, ADMXRC2_INVALID_WIDTH},
      {"flags before configured", false, 0, 1, kSize, true, 8, ADMXRC2_INVALID_FLAGS},
      {"configured before range", false, 0, 0, kSize, true, 8, ADMXRC2_FPGA_NOT_CONFIGURED},
      {"range before buffer", true, 0, 0, kSize, true, 8, ADMXRC2_REGION_OUT_OF_RANGE},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Set for every row, so an earlier row's state never carries over.
    ASSERT_EQ(0, vcard_set_configured(0, c.configured ? 1 : 0));
    // With no bytes to move, a null buffer is accepted, as the "null buffer, no bytes" row shows.
    void *b = c.null_buffer ? nullptr : buf;
    EXPECT_ST(c.status, ADMXRC2_Write(h, c.width, c.flags, c.offset, b, c.length));
    EXPECT_ST(c.status, ADMXRC2_Read(h, c.width, c.flags, c.offset, b, c.length));
  }
}

// ---------------------------------------------------------------- DMA

TEST_F(VCard, DmaModeWordLayout) {
  // Every row fits this layout: the board's low byte in bits 24 to 31, burst in bits 16 to 23, the
  // width code in bits 0 and 1, with the flags' own bits 0 and 1 dropped. Row three: 0x34 from
  // board 0x1234, 0x12, and width 1 give 0x34120001, and flags 3 leaves no trace.
  struct Case {
    int32_t board;
    uint32_t width, burst, flags, word;
  } cases[] = {
      {11, ADMXRC2_WIDTH_32, 0, kModeFlags, 0x0B0001C2u},
      {15, ADMXRC2_WIDTH_8, 0, kModeFlags, 0x0F0001C0u},
      {0x1234, ADMXRC2_WIDTH_16, 0x12, 0x3, 0x34120001u},
      {-1, 3, 0x1FF, 0xFFFFFFFFu, 0xFFFFFFFFu},
      {0, 0, 0, 0, 0},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(c.word, ADMXRC2_BuildDMAModeWord(c.board, c.width, c.burst, c.flags))
        << "board " << c.board << " width " << c.width;
  }
}

TEST_F(VCard, DmaMovesDataBothWaysAndSignals) {
  // Card 1, whose board type 15 is what mode(1) puts into the word.
  ADMXRC2_HANDLE h = openConfigured(1);
  Event ev;
  auto out = pattern(10000, 3);
  // Host to card on channel 1 at offset 0x40000. The call returns with the event already set.
  ASSERT_ST(ADMXRC2_SUCCESS, ADMXRC2_DoDMAImmediate(h, out.data(), 10000, 0x40000,
                                                     ADMXRC2_DIR_HOST_TO_CARD, 1, mode(1), 0,
                                                     0, ev.h));
  EXPECT_TRUE(ev.signalled());
  // The first wait used up the auto-reset event's signal.
  EXPECT_FALSE(ev.signalled()) << "auto-reset event stayed set";
  EXPECT_EQ(out, peek(1, 0x40000, 10000));

  const auto in = pattern(5000, 4);
  // Pokes data into the last 5000 bytes, then moves it to the host on channel 0 with an 8-bit mode
  // word.
  ASSERT_EQ(0, vcard_poke(1, kSize - 5000, in.data(), 5000));
  std::vector<uint8_t> got(5000);
  Event manual(true);
  ASSERT_ST(ADMXRC2_SUCCESS,
            ADMXRC2_DoDMAImmediate(h, got.data(), 5000, kSize - 5000, ADMXRC2_DIR_CARD_TO_HOST, 0,
                                   mode(1, ADMXRC2_WIDTH_8), 0, 1000, manual.h));
  EXPECT_EQ(in, got);
  // A manual-reset event stays set after the wait inside signalled().
  EXPECT_TRUE(manual.signalled());
  // A transfer of no bytes still signals; so does one with a busy mode word.
  ASSERT_TRUE(ResetEvent(manual.h));
  // Zero bytes at offset kSize with a null buffer, on channel 0. The word's burst and flag fields
  // are full, but its board byte 15 matches card 1, so it is accepted.
  ASSERT_ST(ADMXRC2_SUCCESS, ADMXRC2_DoDMAImmediate(h, nullptr, 0, kSize, 1, 0,
                                                     ADMXRC2_BuildDMAModeWord(15, 1, 0xFF, 0xFFFC),
                                                     0, 0, manual.h));
  EXPECT_TRUE(manual.signalled());
}

TEST_F(VCard, DmaRefusalsDoNothing) {
  // Card 0, board type 11, with two DMA channels by default.
  ADMXRC2_HANDLE h = openConfigured(0);
  Event ev;
  // A handle that was valid once, then closed, so the event check must see it as dead.
  HANDLE closed_ev = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  ASSERT_TRUE(CloseHandle(closed_ev));
  // A stack address passed as an event; it must be refused without being written.
  int not_an_event = 0;
  std::vector<uint8_t> buf = pattern(256, 5);
  // Computed before the table, because mode() calls into the card library itself.
  const uint32_t good_mode = mode(0);
  struct Call {
    ADMXRC2_HANDLE card;
    bool null_buffer;
    uint32_t length, offset, direction, channel, mode, flags;
    HANDLE event;
  };
  // A call that would succeed: 256 bytes at offset 0x100 on channel 0. Each case changes one or
  // two fields of a copy of it.
  const Call base = {h, false, 256, 0x100, 0, 0, good_mode, 0, ev.h};
  // past the end puts the last byte one beyond the space: kSize - 255 + 256 = kSize + 1. The
  // wrapping offset 0xFFFFFF80 + 256 would come to 0x80 in 32 bits. The two-field rows show the
  // order: handle, event, direction, channel, mode word, flags, configured, range, buffer.
  struct Case {
    const char *what;
    std::function<void(Call &)> change;
    St status;
  } cases[] = {
      {"closed handle", [&](Call &c) { c.card = kNeverIssued; }, ADMXRC2_INVALID_HANDLE},
      {"no event", [](Call &c) { c.event = nullptr; }, ADMXRC2_INVALID_EVENT},
      {"closed event", [&](Call &c) { c.event = closed_ev; }, ADMXRC2_INVALID_EVENT},
      {"not an event", [&](Call &c) { c.event = &not_an_event; }, ADMXRC2_INVALID_EVENT},
      {"direction 2", [](Call &c) { c.direction = 2; }, ADMXRC2_INVALID_DIRECTION},
      {"channel 2", [](Call &c) { c.channel = 2; }, ADMXRC2_INVALID_DMA_CHANNEL},
      {"other card's mode", [](Call &c) { c.mode = ADMXRC2_BuildDMAModeWord(15, 2, 0, 0x1C0); },
       ADMXRC2_INVALID_DMA_MODE},
      {"width 3 mode", [](Call &c) { c.mode = ADMXRC2_BuildDMAModeWord(11, 3, 0, 0x1C0); },
       ADMXRC2_INVALID_DMA_MODE},
      {"mode 0", [](Call &c) { c.mode = 0; }, ADMXRC2_INVALID_DMA_MODE},
      {"flags 1", [](Call &c) { c.flags = 1; }, ADMXRC2_INVALID_FLAGS},
      {"flags 2", [](Call &c) { c.flags = 2; }, ADMXRC2_INVALID_FLAGS},
      {"past the end", [](Call &c) { c.offset = kSize - 255; }, ADMXRC2_REGION_OUT_OF_RANGE},
      {"wrapping offset", [](Call &c) { c.offset = 0xFFFFFF80u; }, ADMXRC2_REGION_OUT_OF_RANGE},
      {"null buffer", [](Call &c) { c.null_buffer = true; }, ADMXRC2_NULL_POINTER},
      // First failure wins.
      {"event before direction",
       [](Call &c) {
         c.event = nullptr;
         c.direction = 7;
       },
       ADMXRC2_INVALID_EVENT},
      {"direction before channel",
       [](Call &c) {
         c.direction = 7;
         c.channel = 7;
       },
       ADMXRC2_INVALID_DIRECTION},
      {"channel before mode",
       [](Call &c) {
         c.channel = 7;
         c.mode = 0;
       },
       ADMXRC2_INVALID_DMA_CHANNEL},
      {"mode before flags",
       [](Call &c) {
         c.mode = 0;
         c.flags = 1;
       },
       ADMXRC2_INVALID_DMA_MODE},
      {"flags before range",
       [](Call &c) {
         c.flags = 1;
         c.offset = kSize;
       },
       ADMXRC2_INVALID_FLAGS},
  };
  // Covers offset 0x100 to 0x1FF used by the base call, so a refused host-to-card transfer that
  // stored data would show here.
  const auto before = peek(0, 0, 0x400);
  for (const Case &cs : cases) {
    SCOPED_TRACE(cs.what);
    // Both directions for every case: a refused card-to-host call must not fill the host buffer,
    // and a refused host-to-card call must not store into the card.
    for (uint32_t direction : {0u, 1u}) {
      Call c = base;
      c.direction = direction;
      cs.change(c);
      // A fresh copy on each pass, so the check below sees only what this call did.
      std::vector<uint8_t> host = buf;
      EXPECT_ST(cs.status,
                ADMXRC2_DoDMAImmediate(c.card, c.null_buffer ? nullptr : host.data(), c.length,
                                       c.offset, c.direction, c.channel, c.mode, c.flags, 0,
                                       c.event));
      // No refusal may signal the completion event.
      EXPECT_FALSE(ev.signalled());
      EXPECT_EQ(buf, host);
    }
  }
  EXPECT_EQ(before, peek(0, 0, 0x400));

  // Not configured comes after every argument check, before the range.
  ASSERT_EQ(0, vcard_set_configured(0, 0));
  // Null buffer and offset kSize as well, yet the not-configured code wins, so configured is
  // checked before the range and the buffer.
  EXPECT_ST(ADMXRC2_FPGA_NOT_CONFIGURED,
            ADMXRC2_DoDMAImmediate(h, nullptr, 16, kSize, 0, 0, good_mode, 0, 0, ev.h));
  // The flags are checked before the configured state.
  EXPECT_ST(ADMXRC2_INVALID_FLAGS,
            ADMXRC2_DoDMAImmediate(h, buf.data(), 16, 0, 0, 0, good_mode, 1, 0, ev.h));
  EXPECT_FALSE(ev.signalled());
}

TEST_F(VCard, DmaChecksFollowTheCardRecord) {
  ADMXRC2_HANDLE h = openConfigured(0);
  Event ev;
  uint8_t b[4] = {};
  ADMXRC2_CARD_INFO info;
  ASSERT_EQ(0, vcard_get_card_info(0, &info));
  // Only the low byte of the board type enters the mode word, so the card now accepts words built
  // for board 0x2C.
  info.BoardType = 0x12C;  // board byte 0x2C
  // With one channel in the record, channel 1 is now refused although two exist by default.
  info.NumDMAChannel = 1;
  ASSERT_EQ(0, vcard_set_card_info(0, &info));
  // A word built for board 11 no longer suits the card, because the check reads the current
  // record.
  EXPECT_ST(ADMXRC2_INVALID_DMA_MODE,
            ADMXRC2_DoDMAImmediate(h, b, 4, 0, 0, 0, ADMXRC2_BuildDMAModeWord(11, 2, 0, 0x1C0), 0,
                                   0, ev.h));
  EXPECT_ST(ADMXRC2_SUCCESS, ADMXRC2_DoDMAImmediate(h, b, 4, 0, 0, 0,
                                                     ADMXRC2_BuildDMAModeWord(0x2C, 2, 0, 0x1C0),
                                                     0, 0, ev.h));
  // The mode word is valid here, so the refusal comes from the channel count alone.
  EXPECT_ST(ADMXRC2_INVALID_DMA_CHANNEL, ADMXRC2_DoDMAImmediate(h, b, 4, 0, 0, 1, mode(0), 0, 0,
                                                                 ev.h));
}

// ---------------------------------------------------------------- fault injection

TEST_F(VCard, InjectedFaultsFailTheNextCallsOnly) {
  // A valid bitstream, so the configure call succeeds once its faults are used up.
  TempFile good(bitstream(16, 0));
  // Configured, so that every call in the table succeeds when no fault is armed.
  ADMXRC2_HANDLE h = openConfigured(0);
  Event ev;
  uint8_t buf[16] = {};
  double hz = 0;
  ADMXRC2_CARD_INFO ci;
  ADMXRC2_SPACE_INFO si;
  ADMXRC2_BANK_INFO bi;
  ADMXRC2_HANDLE spare = 0;
  // One row per operation that can fail with an armed fault. The close row opens a fresh handle on
  // each call, so a real close always has something to close.
  struct Case {
    vcard_op op;
    std::function<St()> call;
  } cases[] = {
      {VCARD_OP_OPEN_CARD, [&] { return ADMXRC2_OpenCard(5, &spare); }},
      {VCARD_OP_OPEN_CARD_BY_INDEX, [&] { return ADMXRC2_OpenCardByIndex(1, &spare); }},
      {VCARD_OP_CLOSE_CARD, [&] { return ADMXRC2_CloseCard(open(0)); }},
      {VCARD_OP_CONFIGURE_FROM_FILE, [&] { return ADMXRC2_ConfigureFromFile(h, good.path.c_str()); }},
      {VCARD_OP_SET_CLOCK_RATE, [&] { return ADMXRC2_SetClockRate(h, 0, 60e6, &hz); }},
      {VCARD_OP_GET_CARD_INFO, [&] { return ADMXRC2_GetCardInfo(h, &ci); }},
      {VCARD_OP_GET_SPACE_INFO, [&] { return ADMXRC2_GetSpaceInfo(h, 0, &si); }},
      {VCARD_OP_GET_BANK_INFO, [&] { return ADMXRC2_GetBankInfo(h, 0, &bi); }},
      {VCARD_OP_READ, [&] { return ADMXRC2_Read(h, 0, 0, 0, buf, 16); }},
      {VCARD_OP_WRITE, [&] { return ADMXRC2_Write(h, 0, 0, 0, buf, 16); }},
      {VCARD_OP_DO_DMA_IMMEDIATE,
       [&] { return ADMXRC2_DoDMAImmediate(h, buf, 16, 0, 0, 0, mode(0), 0, 0, ev.h); }},
  };
  // Two operations have no row: the status-string and mode-word calls, which the checks at the end
  // show cannot take faults.
  ASSERT_EQ(size_t{VCARD_OP_COUNT - 2}, std::size(cases));
  for (const Case &c : cases) {
    SCOPED_TRACE(vcard_op_name(c.op));
    // Arms status 0x77 for the next two calls of this operation only; the two calls after them
    // succeed.
    ASSERT_EQ(0, vcard_inject(c.op, 0x77, 2));
    EXPECT_ST(0x77, c.call());
    EXPECT_ST(0x77, c.call());
    EXPECT_ST(ADMXRC2_SUCCESS, c.call());
    EXPECT_ST(ADMXRC2_SUCCESS, c.call());
    // Clearing with a count of 0.
    ASSERT_EQ(0, vcard_inject(c.op, ADMXRC2_NO_MEMORY, 5));
    // A count of 0 disarms, so the five armed calls of ADMXRC2_NO_MEMORY above never happen.
    ASSERT_EQ(0, vcard_inject(c.op, ADMXRC2_NO_MEMORY, 0));
    EXPECT_ST(ADMXRC2_SUCCESS, c.call());
  }
  // Operations that cannot be armed, the end marker and a negative value are all refused with -1.
  EXPECT_EQ(-1, vcard_inject(VCARD_OP_GET_STATUS_STRING, 1, 1));
  EXPECT_EQ(-1, vcard_inject(VCARD_OP_BUILD_DMA_MODE_WORD, 1, 1));
  EXPECT_EQ(-1, vcard_inject(VCARD_OP_COUNT, 1, 1));
  EXPECT_EQ(-1, vcard_inject(static_cast<vcard_op>(-1), 1, 1));
}

TEST_F(VCard, InjectedFaultsHaveNoOtherEffect) {
  ADMXRC2_HANDLE h = open(0);
  Event ev;
  TempFile good(bitstream(16, 0));
  auto data = pattern(64, 6);
  // One faulted configure: the code comes back, but the card stays unconfigured even though the
  // file is valid.
  ASSERT_EQ(0, vcard_inject(VCARD_OP_CONFIGURE_FROM_FILE, ADMXRC2_FILE_EMPTY, 1));
  EXPECT_ST(ADMXRC2_FILE_EMPTY, ADMXRC2_ConfigureFromFile(h, good.path.c_str()));
  EXPECT_EQ(0, vcard_is_configured(0));
  // The fault is used up, so the same file now configures the card.
  ASSERT_ST(ADMXRC2_SUCCESS, ADMXRC2_ConfigureFromFile(h, good.path.c_str()));

  ASSERT_EQ(0, vcard_inject(VCARD_OP_WRITE, ADMXRC2_REGION_OUT_OF_RANGE, 1));
  // An armed code of 0, which is ADMXRC2_SUCCESS, still stands in for the operation: the call
  // returns success without moving data or signalling.
  ASSERT_EQ(0, vcard_inject(VCARD_OP_DO_DMA_IMMEDIATE, 0, 1));  // even "success" does nothing
  ASSERT_EQ(0, vcard_inject(VCARD_OP_OPEN_CARD, ADMXRC2_SUCCESS, 1));
  ASSERT_EQ(0, vcard_inject(VCARD_OP_CLOSE_CARD, ADMXRC2_SUCCESS, 1));
  ASSERT_EQ(0, vcard_inject(VCARD_OP_SET_CLOCK_RATE, ADMXRC2_SUCCESS, 1));
  // The write is faulted, so the data never reaches the card.
  EXPECT_ST(ADMXRC2_REGION_OUT_OF_RANGE, ADMXRC2_Write(h, 0, 0, 0, data.data(), 64));
  EXPECT_ST(ADMXRC2_SUCCESS, ADMXRC2_DoDMAImmediate(h, data.data(), 64, 0, 0, 0, mode(0), 0, 0,
                                                     ev.h));
  EXPECT_FALSE(ev.signalled());
  // Neither the faulted write nor the faulted DMA stored anything at offset 0.
  EXPECT_EQ(std::vector<uint8_t>(64, 0), peek(0, 0, 64));
  // A faulted open reports success but leaves the out-pointer as it was and opens nothing.
  ADMXRC2_HANDLE untouched = 0x4444;
  EXPECT_ST(ADMXRC2_SUCCESS, ADMXRC2_OpenCard(0, &untouched));
  EXPECT_EQ(0x4444u, untouched);
  // A faulted close reports success but leaves h open, so the table still holds one handle and h
  // can be used below.
  EXPECT_ST(ADMXRC2_SUCCESS, ADMXRC2_CloseCard(h));
  EXPECT_EQ(1u, vcard_open_handles());
  double hz = -1, kept = -1;
  // A faulted clock call neither writes the out-parameter nor changes the card's clock.
  EXPECT_ST(ADMXRC2_SUCCESS, ADMXRC2_SetClockRate(h, 0, 60e6, &hz));
  EXPECT_EQ(-1.0, hz);
  EXPECT_EQ(0, vcard_get_clock(0, 0, &kept));
  EXPECT_EQ(0.0, kept);

  // vcard_clear_faults and vcard_reset disarm everything.
  ASSERT_EQ(0, vcard_inject(VCARD_OP_READ, 99, 10));
  // Disarms every operation's pending faults at once, including the ten armed reads.
  vcard_clear_faults();
  uint8_t b[4];
  EXPECT_ST(ADMXRC2_SUCCESS, ADMXRC2_Read(h, 0, 0, 0, b, 4));
  ASSERT_EQ(0, vcard_inject(VCARD_OP_OPEN_CARD_BY_INDEX, 99, 10));
  // A reset disarms too, so the open is not faulted.
  vcard_reset();
  EXPECT_NE(0u, open(0));
}

// ---------------------------------------------------------------- journal

TEST_F(VCard, JournalRecordsEveryArgument) {
  ADMXRC2_HANDLE h = openConfigured(0);
  Event ev;
  uint8_t buf[32] = {};
  double hz = 0;
  ADMXRC2_CARD_INFO ci;
  ADMXRC2_SPACE_INFO si;
  ADMXRC2_BANK_INFO bi;
  ADMXRC2_HANDLE opened = 0, spare = 0;
  // A path longer than the journal's text field, used to show truncation.
  const std::string long_name = ::testing::TempDir() + std::string(3000, 'n');
  const char *missing = "/nonexistent/vcard/bitstream.bit";
  // Turns a pointer into the 64-bit form the journal stores in its argument slots.
  const auto P = [](const void *p) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p)); };

  // Computed before the journal is switched on, because mode() itself calls
  // ADMXRC2_BuildDMAModeWord, which would otherwise add an entry.
  const uint32_t m0 = mode(0);
  // Off after the reset in SetUp, so this call leaves no entry.
  ADMXRC2_CloseCard(kNeverIssued);  // not recorded: the journal is off
  EXPECT_EQ(0u, vcard_journal_count());
  vcard_journal_enable(1);

  // Journalled, with the word as its result. The board type -2 is stored as its 32-bit pattern,
  // 0xFFFFFFFE.
  const uint32_t word = ADMXRC2_BuildDMAModeWord(-2, 1, 3, 0x1C0);
  struct Want {
    vcard_op op;
    St result;
    std::vector<uint64_t> args;
  };
  std::vector<Want> want;
  // Each entry expected is pushed just before its call, in call order.
  want.push_back({VCARD_OP_BUILD_DMA_MODE_WORD, word,
                  {0xFFFFFFFEu, 1, 3, 0x1C0}});
  want.push_back({VCARD_OP_OPEN_CARD, ADMXRC2_SUCCESS, {5, P(&opened)}});
  ADMXRC2_OpenCard(5, &opened);
  want.push_back({VCARD_OP_OPEN_CARD_BY_INDEX, ADMXRC2_CARD_NOT_FOUND, {9, P(&spare)}});
  ADMXRC2_OpenCardByIndex(9, &spare);
  want.push_back({VCARD_OP_CLOSE_CARD, ADMXRC2_SUCCESS, {opened}});
  ADMXRC2_CloseCard(opened);
  // The status-string call has no status of its own, and its entry's result is 0.
  want.push_back({VCARD_OP_GET_STATUS_STRING, 0, {0xABCDEFu}});
  ADMXRC2_GetStatusString(0xABCDEFu);
  want.push_back({VCARD_OP_CONFIGURE_FROM_FILE, ADMXRC2_FILE_NOT_FOUND, {h, P(missing)}});
  ADMXRC2_ConfigureFromFile(h, missing);
  // The entry keeps the pointer in arg 1. The text field holds at most VCARD_JOURNAL_TEXT - 1
  // characters of the name, and text_len holds the full length.
  want.push_back({VCARD_OP_CONFIGURE_FROM_FILE, ADMXRC2_FILE_NOT_FOUND, {h, P(long_name.c_str())}});
  ADMXRC2_ConfigureFromFile(h, long_name.c_str());
  want.push_back({VCARD_OP_CONFIGURE_FROM_FILE, ADMXRC2_NULL_POINTER, {h, 0}});
  ADMXRC2_ConfigureFromFile(h, nullptr);
  // The frequency is not among the integer arguments; it goes to the entry's real field, which the
  // check below reads.
  want.push_back({VCARD_OP_SET_CLOCK_RATE, ADMXRC2_SUCCESS, {h, 1, P(&hz)}});
  ADMXRC2_SetClockRate(h, 1, 75.5e6, &hz);
  want.push_back({VCARD_OP_GET_CARD_INFO, ADMXRC2_SUCCESS, {h, P(&ci)}});
  ADMXRC2_GetCardInfo(h, &ci);
  // Space 3 is one past card 0's three spaces, and the journal records the refusal.
  want.push_back({VCARD_OP_GET_SPACE_INFO, ADMXRC2_INVALID_INDEX, {h, 3, P(&si)}});
  ADMXRC2_GetSpaceInfo(h, 3, &si);
  // Bank 2 exists on card 0, which has four banks.
  want.push_back({VCARD_OP_GET_BANK_INFO, ADMXRC2_SUCCESS, {h, 2, P(&bi)}});
  ADMXRC2_GetBankInfo(h, 2, &bi);
  want.push_back({VCARD_OP_READ, ADMXRC2_SUCCESS, {h, 1, 2, 0x300, P(buf), 32}});
  ADMXRC2_Read(h, 1, 2, 0x300, buf, 32);
  // Width code 4 is invalid, so the write is refused and recorded with that code.
  want.push_back({VCARD_OP_WRITE, ADMXRC2_INVALID_WIDTH, {h, 4, 0, 0x10, P(buf + 1), 7}});
  ADMXRC2_Write(h, 4, 0, 0x10, buf + 1, 7);
  want.push_back({VCARD_OP_DO_DMA_IMMEDIATE,
                  ADMXRC2_SUCCESS,
                  {h, P(buf), 32, 0x800, 1, 1, m0, 0, 123, P(ev.h)}});
  ADMXRC2_DoDMAImmediate(h, buf, 32, 0x800, 1, 1, m0, 0, 123, ev.h);
  // A faulted call is recorded with the armed code as its result.
  ASSERT_EQ(0, vcard_inject(VCARD_OP_READ, 0x99, 1));
  want.push_back({VCARD_OP_READ, 0x99, {h, 0, 0, 0, P(buf), 4}});
  ADMXRC2_Read(h, 0, 0, 0, buf, 4);

  ASSERT_EQ(want.size(), vcard_journal_count());
  for (size_t i = 0; i < want.size(); i++) {
    SCOPED_TRACE(::testing::Message() << "entry " << i << " " << vcard_op_name(want[i].op));
    vcard_call e;
    // Index 0 is the oldest entry; the return value 1 means the entry exists.
    ASSERT_EQ(1, vcard_journal_get(i, &e));
    EXPECT_EQ(want[i].op, e.op);
    EXPECT_EQ(want[i].result, e.result);
    ASSERT_EQ(want[i].args.size(), e.nargs);
    for (size_t a = 0; a < e.nargs; a++) EXPECT_EQ(want[i].args[a], e.arg[a]) << "arg " << a;
    // An entry has ten argument slots, and those past nargs must be zero.
    for (size_t a = e.nargs; a < 10; a++) EXPECT_EQ(0u, e.arg[a]);
    if (e.op == VCARD_OP_SET_CLOCK_RATE) {
      EXPECT_EQ(75.5e6, e.real);
    } else {
      EXPECT_EQ(0.0, e.real);
    }
    // Reads the name back through the recorded pointer. That is sound here because both strings
    // outlive the loop.
    const char *name = e.op == VCARD_OP_CONFIGURE_FROM_FILE
                           ? reinterpret_cast<const char *>(static_cast<uintptr_t>(e.arg[1]))
                           : nullptr;
    if (name != nullptr) {
      const std::string full(name);
      EXPECT_EQ(full.size(), e.text_len);
      EXPECT_EQ(full.substr(0, VCARD_JOURNAL_TEXT - 1), std::string(e.text));
    } else {
      EXPECT_EQ(0u, e.text_len);
      EXPECT_STREQ("", e.text);
    }
  }
  vcard_call e;
  // One past the last entry and a null out-pointer both return 0.
  EXPECT_EQ(0, vcard_journal_get(want.size(), &e));
  EXPECT_EQ(0, vcard_journal_get(0, nullptr));
}

TEST_F(VCard, JournalIsABoundedRing) {
  vcard_journal_enable(1);
  const uint32_t extra = 10;
  // Closes of handles that do not exist are still journalled, each with its own argument, CAPACITY
  // + 10 in all.
  for (uint32_t i = 0; i < VCARD_JOURNAL_CAPACITY + extra; i++) ADMXRC2_CloseCard(0x100000u + i);
  ASSERT_EQ(size_t{VCARD_JOURNAL_CAPACITY}, vcard_journal_count());
  vcard_call e;
  ASSERT_EQ(1, vcard_journal_get(0, &e));
  // The ten oldest entries were dropped, and index 0 is now the eleventh call.
  EXPECT_EQ(0x100000u + extra, e.arg[0]) << "the oldest entries give way";
  ASSERT_EQ(1, vcard_journal_get(VCARD_JOURNAL_CAPACITY - 1, &e));
  EXPECT_EQ(0x100000u + VCARD_JOURNAL_CAPACITY + extra - 1, e.arg[0]);
  EXPECT_EQ(0, vcard_journal_get(VCARD_JOURNAL_CAPACITY, &e));

  // Switched off, it keeps what it has; cleared, it starts again.
  vcard_journal_enable(0);
  // Not recorded while switched off, and the entries already kept stay.
  ADMXRC2_CloseCard(1);
  EXPECT_EQ(size_t{VCARD_JOURNAL_CAPACITY}, vcard_journal_count());
  // Empties the journal but leaves it switched off; it records again only after the enable below.
  vcard_journal_clear();
  EXPECT_EQ(0u, vcard_journal_count());
  vcard_journal_enable(1);
  ADMXRC2_CloseCard(2);
  ASSERT_EQ(1u, vcard_journal_count());
  ASSERT_EQ(1, vcard_journal_get(0, &e));
  EXPECT_EQ(2u, e.arg[0]);
}

// ---------------------------------------------------------------- reset and names

TEST_F(VCard, ResetRestoresTheDefaultCards) {
  TempFile good(bitstream(16, 0));
  ADMXRC2_HANDLE h = open(0);
  ASSERT_ST(ADMXRC2_SUCCESS, ADMXRC2_ConfigureFromFile(h, good.path.c_str()));
  uint8_t data[8] = {9, 9, 9, 9, 9, 9, 9, 9};
  ASSERT_ST(ADMXRC2_SUCCESS, ADMXRC2_Write(h, 0, 0, 64, data, 8));
  double hz;
  ASSERT_ST(ADMXRC2_SUCCESS, ADMXRC2_SetClockRate(h, 0, 90e6, &hz));
  ADMXRC2_CARD_INFO defaults, changed;
  ASSERT_EQ(0, vcard_get_card_info(1, &defaults));
  changed = defaults;
  changed.SerialNumber = 1;
  ASSERT_EQ(0, vcard_set_card_info(1, &changed));
  // An all-zero bank record, so Fitted is 0 until the reset restores the default.
  ADMXRC2_BANK_INFO bk = {};
  ASSERT_EQ(0, vcard_set_bank_info(1, 0, &bk));
  // Armed for 100 calls; the GetCardInfo after the reset succeeds only because the reset disarmed
  // it.
  ASSERT_EQ(0, vcard_inject(VCARD_OP_GET_CARD_INFO, 50, 100));
  // Switched on and given one entry, so the reset must both empty it and switch it off.
  vcard_journal_enable(1);
  ADMXRC2_CloseCard(kNeverIssued);

  vcard_reset();

  EXPECT_EQ(0u, vcard_open_handles());
  EXPECT_EQ(0, vcard_is_configured(0));
  // The written bytes are back to zero.
  EXPECT_EQ(std::vector<uint8_t>(8, 0), peek(0, 64, 8));
  double kept = -1;
  EXPECT_EQ(0, vcard_get_clock(0, 0, &kept));
  EXPECT_EQ(0.0, kept);
  ADMXRC2_CARD_INFO now;
  ASSERT_EQ(0, vcard_get_card_info(1, &now));
  EXPECT_EQ(0, std::memcmp(&defaults, &now, sizeof now));
  ADMXRC2_HANDLE h1 = open(1);
  EXPECT_ST(ADMXRC2_SUCCESS, ADMXRC2_GetCardInfo(h1, &now));
  // Bank 0 of card 1 is restored, with Fitted back to 1.
  ASSERT_ST(ADMXRC2_SUCCESS, ADMXRC2_GetBankInfo(h1, 0, &bk));
  EXPECT_EQ(1, bk.Fitted);
  // Handles opened before the reset no longer work.
  EXPECT_ST(ADMXRC2_INVALID_HANDLE, ADMXRC2_GetCardInfo(h, &now));
  EXPECT_EQ(0u, vcard_journal_count()) << "the journal is off after a reset";
}

TEST_F(VCard, OperationNames) {
  // Every operation has a name that starts with "ADMXRC2_" and maps back to its number.
  for (int op = 0; op < static_cast<int>(VCARD_OP_COUNT); op++) {
    const char *name = vcard_op_name(static_cast<vcard_op>(op));
    ASSERT_NE(nullptr, name);
    ASSERT_EQ(0, std::strncmp(name, "ADMXRC2_", 8)) << name;
    EXPECT_EQ(op, vcard_op_from_name(name));
    // The name is also found without the prefix, as in "DoDMAImmediate".
    EXPECT_EQ(op, vcard_op_from_name(name + 8));
  }
  EXPECT_STREQ("ADMXRC2_DoDMAImmediate", vcard_op_name(VCARD_OP_DO_DMA_IMMEDIATE));
  EXPECT_EQ(nullptr, vcard_op_name(VCARD_OP_COUNT));
  // Refused names: empty, the prefix alone, a name in the wrong case, a name with extra letters,
  // and an unknown word.
  for (const char *bad : {"", "ADMXRC2_", "read", "ADMXRC2_Reads", "Nothing"}) {
    EXPECT_EQ(-1, vcard_op_from_name(bad)) << bad;
  }
  EXPECT_EQ(-1, vcard_op_from_name(nullptr));
}

// ---------------------------------------------------------------- concurrency

// Threads open and close cards, move data through their own regions by
// programmed and DMA transfers with events of their own, and read status
// texts, while another thread reads and switches the journal. Every thread's
// data must come back intact, and nothing may be left open.
TEST_F(VCard, ConcurrentMixedOperationsKeepDataAndLeaveNothingOpen) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 150;
  constexpr uint32_t kRegion = 8192;
  // Configured directly, so transfers work from the first round.
  ASSERT_EQ(0, vcard_set_configured(0, 1));
  ASSERT_EQ(0, vcard_set_configured(1, 1));
  TempFile good(bitstream(64, 8));
  std::atomic<int> errors{0};
  std::atomic<bool> done{false};

  auto worker = [&](int t) {
    // Threads 0 and 2 share card 0, and threads 1 and 3 share card 1.
    const uint32_t index = static_cast<uint32_t>(t % 2);
    // Each thread uses base to base + 2 * kRegion: programmed data in the first half, DMA in the
    // second. Threads on the same card never overlap.
    const uint32_t base = static_cast<uint32_t>(t) * 0x100000u;  // private to this thread
    auto fail = [&](const char *what, int round) {
      errors++;
      std::fprintf(stderr, "thread %d round %d: %s\n", t, round, what);
    };
    for (int r = 0; r < kRounds; r++) {
      ADMXRC2_HANDLE a = 0, b = 0;
      // One handle by index and one by identifier on the same card: data written through one must
      // be read back through the other.
      if (ADMXRC2_OpenCardByIndex(index, &a) != ADMXRC2_SUCCESS ||
          ADMXRC2_OpenCard(index ? 5 : 0, &b) != ADMXRC2_SUCCESS) {
        fail("open", r);
        continue;
      }
      ADMXRC2_CARD_INFO info;
      if (ADMXRC2_GetCardInfo(b, &info) != ADMXRC2_SUCCESS) fail("card info", r);
      // Width code 2 and the card's current board type, so the DMA calls below accept it.
      const uint32_t mode = ADMXRC2_BuildDMAModeWord(info.BoardType, 2, 0, kModeFlags);

      // A seed unique to each thread and round; the final check regenerates the last round's data
      // from it.
      const auto out = pattern(kRegion, static_cast<uint32_t>(t * 100000 + r));
      std::vector<uint8_t> in(kRegion);
      // Written as 32-bit words and read as burst bytes through the other handle.
      if (ADMXRC2_Write(a, 2, 0, base, out.data(), kRegion) != ADMXRC2_SUCCESS ||
          ADMXRC2_Read(b, 0, 2, base, in.data(), kRegion) != ADMXRC2_SUCCESS || in != out) {
        fail("programmed transfer", r);
      }

      // Alternates manual-reset and auto-reset events from round to round.
      HANDLE ev = CreateEventA(nullptr, r % 2, FALSE, nullptr);
      if (ev == nullptr) {
        fail("event", r);
      } else {
        // A different seed from the programmed data, so the DMA half cannot match by accident.
        const auto dma_out = pattern(kRegion, static_cast<uint32_t>(~(t * 100000 + r)));
        std::vector<uint8_t> dma_in(kRegion);
        // Host to card on channel r % 2. The zero-timeout wait requires the event to be set by the
        // time the call returns.
        if (ADMXRC2_DoDMAImmediate(b, const_cast<uint8_t *>(dma_out.data()), kRegion,
                                   base + kRegion, 0, r % 2, mode, 0, 0,
                                   ev) != ADMXRC2_SUCCESS ||
            WaitForSingleObject(ev, 0) != WAIT_OBJECT_0) {
          fail("DMA to card", r);
        }
        // Card to host through the other handle on channel 0 with the same event.
        if (ADMXRC2_DoDMAImmediate(a, dma_in.data(), kRegion, base + kRegion, 1, 0, mode, 0, 0,
                                   ev) != ADMXRC2_SUCCESS ||
            WaitForSingleObject(ev, INFINITE) != WAIT_OBJECT_0 || dma_in != dma_out) {
          fail("DMA from card", r);
        }
        if (!CloseHandle(ev)) fail("close event", r);
      }

      // Every 25 rounds a thread loads the bitstream again while others are moving data on the
      // same card. The card must stay configured throughout.
      if (r % 25 == 0 && ADMXRC2_ConfigureFromFile(a, good.path.c_str()) != ADMXRC2_SUCCESS) {
        fail("configure", r);
      }
      // Codes unique to each thread and round, all unknown, so every thread asks for new texts at
      // the same time.
      const St unknown = 0x200000u + static_cast<St>(t * kRounds + r);
      if (std::strstr(ADMXRC2_GetStatusString(unknown), std::to_string(unknown).c_str()) ==
          nullptr) {
        fail("status text", r);
      }
      // Closes both handles, then checks that the first one is refused when closed again.
      if (ADMXRC2_CloseCard(a) != ADMXRC2_SUCCESS || ADMXRC2_CloseCard(b) != ADMXRC2_SUCCESS ||
          ADMXRC2_CloseCard(a) != ADMXRC2_INVALID_HANDLE) {
        fail("close", r);
      }
    }
    // The last data this thread wrote is still where it put it.
    std::vector<uint8_t> last(kRegion);
    // The last round's programmed data is still at base: later DMA went only to the second half,
    // and the other threads wrote elsewhere.
    if (vcard_peek(index, base, last.data(), kRegion) != 0 ||
        last != pattern(kRegion, static_cast<uint32_t>(t * 100000 + kRounds - 1))) {
      fail("data at the end", kRounds);
    }
  };

  // Runs until the workers finish, switching the journal off every fourth pass and reading its
  // newest entry while the workers add to it.
  std::thread journal_reader([&] {
    vcard_call e;
    for (int i = 0; !done; i++) {
      vcard_journal_enable(i % 4 != 3);
      size_t n = vcard_journal_count();
      // The count must never pass the capacity, even while entries are being added.
      if (n > VCARD_JOURNAL_CAPACITY) errors++;
      if (n > 0) vcard_journal_get(n - 1, &e);
      std::this_thread::yield();
    }
  });
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; t++) threads.emplace_back(worker, t);
  for (auto &th : threads) th.join();
  // Set only after every worker has joined, so the reader runs for the whole test.
  done = true;
  journal_reader.join();

  // Every worker's failures are counted here; the messages on stderr say which thread and round
  // failed.
  EXPECT_EQ(0, errors.load());
  EXPECT_EQ(0u, vcard_open_handles());
  EXPECT_EQ(0u, osevent_live_count());
}

// Threads read at once while a fault is armed for a fixed number of calls:
// exactly that many reads fail, whoever makes them, and the journal stays at
// its capacity however many calls it sees. Arming again replaces the count
// rather than adding to it, so armed faults never pile up.
TEST_F(VCard, ArmedFaultsAreUsedUpExactlyOnceByConcurrentCallers) {
  constexpr int kThreads = 4;
  // 4 threads of 1500 reads each, all racing for the 1000 armed faults.
  constexpr int kReads = 1500;  // 6000 calls: past the journal's capacity
  constexpr uint32_t kArmed = 1000;
  constexpr St kFault = 0x77;
  ASSERT_EQ(0, vcard_set_configured(0, 1));
  vcard_journal_enable(1);
  // The journal is on, so each of the 6000 reads also adds an entry.
  ASSERT_EQ(0, vcard_inject(VCARD_OP_READ, kFault, kArmed));
  std::atomic<int> faulted{0}, succeeded{0}, other{0};
  // Each reader opens its own handle on card 0 and closes it when done.
  auto reader = [&] {
    ADMXRC2_HANDLE h = open(0);
    uint8_t buf[64];
    for (int i = 0; i < kReads; i++) {
      // Every read returns either the armed code or success; anything else lands in `other`.
      St st = ADMXRC2_Read(h, ADMXRC2_WIDTH_32, 0, 0, buf, sizeof buf);
      (st == kFault ? faulted : st == ADMXRC2_SUCCESS ? succeeded : other)++;
    }
    ADMXRC2_CloseCard(h);
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; t++) threads.emplace_back(reader);
  for (auto &th : threads) th.join();
  // Exactly the armed count failed, so no fault was used twice or lost between threads.
  EXPECT_EQ(static_cast<int>(kArmed), faulted.load());
  EXPECT_EQ(kThreads * kReads - static_cast<int>(kArmed), succeeded.load());
  EXPECT_EQ(0, other.load());
  // Far more calls than the capacity, yet the journal holds exactly its capacity.
  EXPECT_EQ(size_t{VCARD_JOURNAL_CAPACITY}, vcard_journal_count());
  EXPECT_EQ(0u, vcard_open_handles());

  ADMXRC2_HANDLE h = open(0);
  uint8_t buf[4];
  // The second arming replaces the first: two reads fail with 0x66, then reads succeed, and 0x55
  // never appears.
  ASSERT_EQ(0, vcard_inject(VCARD_OP_READ, 0x55, 3));
  ASSERT_EQ(0, vcard_inject(VCARD_OP_READ, 0x66, 2));
  // An all-ones count keeps writes failing until the count-0 arming disarms them.
  ASSERT_EQ(0, vcard_inject(VCARD_OP_WRITE, 0x99, 0xFFFFFFFFu));
  EXPECT_ST(0x66, ADMXRC2_Read(h, 0, 0, 0, buf, 4));
  EXPECT_ST(0x66, ADMXRC2_Read(h, 0, 0, 0, buf, 4));
  EXPECT_ST(ADMXRC2_SUCCESS, ADMXRC2_Read(h, 0, 0, 0, buf, 4));
  EXPECT_ST(0x99, ADMXRC2_Write(h, 0, 0, 0, buf, 4));
  ASSERT_EQ(0, vcard_inject(VCARD_OP_WRITE, 0x99, 0));
  EXPECT_ST(ADMXRC2_SUCCESS, ADMXRC2_Write(h, 0, 0, 0, buf, 4));
}

}  // namespace
