// Unit tests of the virtual card with simulated designs: the card library's
// operations carried to a design as AXI transactions, checked on the bus by
// the probe designs of tests/designs/axi_probe.sv, which log every handshake.
#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "admxrc2.h"
#include "osevent_control.h"
#include "vcard_control.h"

namespace {

using St = ADMXRC2_STATUS;

// Both helpers join a compile-time directory macro with the name and the .ovsim suffix, so
// design("axi_probe") names OVRIX_DESIGN_DIR "/axi_probe.ovsim"; fake() does the same under
// OVRIX_FAKE_DIR.
std::string design(const char *name) { return std::string(OVRIX_DESIGN_DIR "/") + name + ".ovsim"; }
std::string fake(const char *name) { return std::string(OVRIX_FAKE_DIR "/") + name + ".ovsim"; }
const std::string kProbe = design("axi_probe");
const std::string kLiteProbe = design("axi_lite_probe");
const std::string kTemplate = design("ovrix_template");

// The probe's address map (tests/designs/axi_probe.sv).
constexpr uint32_t kSlverr = 0x01000000, kDecerr = 0x01800000, kLog = 0x02000000;
// The register window starts at 0x03000000 with one 32-bit register every 4 bytes, well above the
// RAM offsets that the tests use at the bottom of the map.
constexpr uint32_t kLogCount = 0x03000000, kMode = 0x03000004, kDelay = 0x03000008;
constexpr uint32_t kCycles = 0x0300000C, kClk1 = 0x03000010, kFinish = 0x03000014;
constexpr uint32_t kStop = 0x03000018, kHeld = 0x0300001C, kResets = 0x03000020;
constexpr uint32_t kFatal = 0x03000024, kAssert = 0x03000028;
// The tests expect a transaction here never to be accepted, so only the cycle limit or an
// interrupt can end it.
constexpr uint32_t kHang = 0x03800000;

// These codes are what log() decodes from the top four bits of an entry's first word.
enum Kind : uint32_t { kAw = 1, kW = 2, kAr = 3 };

// One handshake in the probe's log.
struct Entry {
  // log() unpacks the first word of each 16-byte record into kind to last, and takes value from
  // the second word and cycle from the third; the fourth word is never read.
  uint32_t kind, len, size, burst, strb, last, value, cycle;
};

// Turns a status into the library's message, so failed expectations print a reason and tests can
// compare exact texts.
std::string text(St st) { return ADMXRC2_GetStatusString(st); }

// Reads the whole file as bytes; a file that cannot be opened gives an empty string rather than an
// error.
std::string read_text(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The process id in the name keeps test binaries running at the same time from overwriting each
// other's files.
std::string temp_path(const char *name) {
  return ::testing::TempDir() + "cosim_" + std::to_string(::getpid()) + "_" + name;
}

class Cosim : public ::testing::Test {
 protected:
  // Each test starts from fresh cards and a default cycle limit, whatever the previous test left
  // behind.
  void SetUp() override { vcard_reset(); }
  void TearDown() override {
    vcard_reset();
    // dma() creates and closes one event per call, so any event still live at the end means a
    // handle was leaked somewhere.
    EXPECT_EQ(0u, osevent_live_count());
  }

  // A handle of card `index` with the design `file` loaded.
  static ADMXRC2_HANDLE load(uint32_t index, const std::string &file) {
    ADMXRC2_HANDLE h = 0;
    EXPECT_EQ(0u, ADMXRC2_OpenCardByIndex(index, &h));
    St st = ADMXRC2_ConfigureFromFile(h, file.c_str());
    EXPECT_EQ(0u, st) << text(st);
    return h;
  }
  static vcard_design_info info(uint32_t index) {
    vcard_design_info i;
    EXPECT_EQ(0, vcard_get_design_info(index, &i));
    return i;
  }

  // The byte length is four per word; flags such as ADMXRC2_FLAG_BURST pass through to
  // ADMXRC2_Write unchanged.
  static St write(ADMXRC2_HANDLE h, uint32_t offset, const std::vector<uint32_t> &words,
                  uint32_t flags = 0) {
    return ADMXRC2_Write(h, ADMXRC2_WIDTH_32, flags, offset, words.data(),
                         static_cast<uint32_t>(4 * words.size()));
  }
  static void poke(ADMXRC2_HANDLE h, uint32_t offset, uint32_t value) {
    St st = write(h, offset, {value});
    EXPECT_EQ(0u, st) << text(st);
  }
  // Reads one 32-bit word by a single programmed transfer; on failure the expectation fails and 0
  // is returned.
  static uint32_t peek(ADMXRC2_HANDLE h, uint32_t offset) {
    uint32_t v = 0;
    St st = ADMXRC2_Read(h, ADMXRC2_WIDTH_32, 0, offset, &v, 4);
    EXPECT_EQ(0u, st) << text(st);
    return v;
  }
  // Uses 8-bit width, so any byte offset and count are allowed, which lets tests read margins that
  // are not word-aligned.
  static std::vector<uint8_t> peek_bytes(ADMXRC2_HANDLE h, uint32_t offset, uint32_t n) {
    std::vector<uint8_t> bytes(n);
    St st = ADMXRC2_Read(h, ADMXRC2_WIDTH_8, 0, offset, bytes.data(), n);
    EXPECT_EQ(0u, st) << text(st);
    return bytes;
  }

  // Runs one immediate DMA on channel 0 with a mode word built for the card's own board type. The
  // event is closed as soon as the call returns, so the tests treat ADMXRC2_DoDMAImmediate as done
  // on return and read its status directly.
  static St dma(ADMXRC2_HANDLE h, bool write, uint32_t offset, void *buf, uint32_t length) {
    ADMXRC2_CARD_INFO card;
    EXPECT_EQ(0u, ADMXRC2_GetCardInfo(h, &card));
    uint32_t mode = ADMXRC2_BuildDMAModeWord(card.BoardType, ADMXRC2_WIDTH_32, 0, 0x1C0);
    HANDLE done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    St st = ADMXRC2_DoDMAImmediate(h, buf, length, offset,
                                   write ? ADMXRC2_DIR_HOST_TO_CARD : ADMXRC2_DIR_CARD_TO_HOST, 0,
                                   mode, 0, 0, done);
    CloseHandle(done);
    return st;
  }

  // Writing 0 to the count register empties the probe's log, so the next log() shows only the
  // transactions that follow.
  static void clear_log(ADMXRC2_HANDLE h) { poke(h, kLogCount, 0); }
  static std::vector<Entry> log(ADMXRC2_HANDLE h) {
    // At most 4096 entries are fetched, whatever count the probe reports.
    uint32_t n = std::min(peek(h, kLogCount), 4096u);
    std::vector<uint32_t> words(4 * n);
    if (n > 0) {
      // Each entry is four words (16 bytes), fetched in one burst read from the log window.
      St st = ADMXRC2_Read(h, ADMXRC2_WIDTH_32, ADMXRC2_FLAG_BURST, kLog, words.data(), 16 * n);
      EXPECT_EQ(0u, st) << text(st);
    }
    std::vector<Entry> entries;
    for (uint32_t i = 0; i < n; i++) {
      const uint32_t w0 = words[4 * i];
      // For example, w0 = 0x10002100 decodes to kind 1 (AW), len 0, size 2, burst 1, strb 0, last
      // 0.
      entries.push_back({w0 >> 28, (w0 >> 16) & 0xFF, (w0 >> 12) & 7, (w0 >> 8) & 3,
                         (w0 >> 4) & 0xF, w0 & 1, words[4 * i + 1], words[4 * i + 2]});
    }
    return entries;
  }
  // Keeps the entries of one kind in log order, so write addresses and data beats can be checked
  // apart.
  static std::vector<Entry> of_kind(const std::vector<Entry> &entries, uint32_t kind) {
    std::vector<Entry> out;
    for (const Entry &e : entries)
      if (e.kind == kind) out.push_back(e);
    return out;
  }
};

// Bursts as (address, beats), from the address entries of a log.
std::vector<std::pair<uint32_t, uint32_t>> bursts_of(const std::vector<Entry> &addresses) {
  std::vector<std::pair<uint32_t, uint32_t>> out;
  // AXI len is the beat count minus one, so len 255 gives 256 beats.
  for (const Entry &e : addresses) out.push_back({e.value, e.len + 1});
  return out;
}

// ------------------------------------------------------------ programmed words

TEST_F(Cosim, ProgrammedWordsGoOutAtTheirOwnAddressSizeAndLanes) {
  // Each case writes one value of 1, 2 or 4 bytes (width codes 0, 1, 2) and checks the single AW/W
  // pair, the bytes left in memory and the read back.
  ADMXRC2_HANDLE h = load(0, kProbe);
  struct Case {
    uint32_t width, offset;
  } cases[] = {{0, 4}, {0, 5}, {0, 6}, {0, 7}, {1, 8}, {1, 10}, {2, 12}};
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << "width code " << c.width << " at " << c.offset);
    // Worked case: width 1 at offset 10 gives bytes 2, lane 2, mask 0xFFFF, value 0xBABE, strobes
    // 0xC and word 8.
    const uint32_t bytes = 1u << c.width, lane = c.offset & 3;
    // The 4-byte case is spelled out because shifting 1u by 32 is undefined in C++.
    const uint32_t mask = bytes == 4 ? 0xFFFFFFFFu : (1u << (8 * bytes)) - 1;
    const uint32_t value = 0xCAFEBABEu & mask;
    const uint32_t strobes = ((1u << bytes) - 1) << lane;
    const uint32_t word = c.offset & ~3u;
    // A known background word, set before the log is cleared so this poke's own handshakes are not
    // counted.
    poke(h, word, 0x11223344u);
    clear_log(h);

    ASSERT_EQ(0u, ADMXRC2_Write(h, c.width, 0, c.offset, &value, bytes));
    std::vector<Entry> written = log(h);
    ASSERT_EQ(2u, written.size());
    EXPECT_EQ(kAw, written[0].kind);
    EXPECT_EQ(c.offset, written[0].value);
    // AXI size is log2 of the byte count, so it equals the width code.
    EXPECT_EQ(c.width, written[0].size);
    EXPECT_EQ(0u, written[0].len);
    // Burst type 1 is INCR in AXI's encoding.
    EXPECT_EQ(1u, written[0].burst);
    EXPECT_EQ(kW, written[1].kind);
    EXPECT_EQ(strobes, written[1].strb);
    EXPECT_EQ(1u, written[1].last);
    // The data sits in the lanes of its offset: for offset 10 the 16-bit value is in bits 16 to 31
    // of the W beat.
    EXPECT_EQ(value, (written[1].value >> (8 * lane)) & mask);

    // The word's other bytes are untouched, and a read takes its lanes.
    uint32_t expect = 0x11223344u;
    // Builds the expected word byte by byte: for offset 10 bytes 2 and 3 take 0xBABE, giving
    // 0xBABE3344 from 0x11223344.
    for (uint32_t b = 0; b < 4; b++)
      if (strobes & (1u << b)) expect = (expect & ~(0xFFu << (8 * b))) | ((value << (8 * lane)) & (0xFFu << (8 * b)));
    EXPECT_EQ(expect, peek(h, word));
    clear_log(h);
    uint32_t back = 0;
    // The read uses the same width and offset, so it must return only the written value, not the
    // whole word.
    ASSERT_EQ(0u, ADMXRC2_Read(h, c.width, 0, c.offset, &back, bytes));
    EXPECT_EQ(value, back);
    std::vector<Entry> read = log(h);
    ASSERT_EQ(1u, read.size());
    EXPECT_EQ(kAr, read[0].kind);
    EXPECT_EQ(c.offset, read[0].value);
    EXPECT_EQ(c.width, read[0].size);
    EXPECT_EQ(0u, read[0].len);
  }
}

// 600 words from 0x0FF0: 4 beats reach the 4 KiB boundary at 0x1000, two full 256-beat bursts
// cover 0x1000 to 0x17FF, and the 84 words left start at 0x1800.
TEST_F(Cosim, ProgrammedBurstsSplitAt256BeatsAnd4KiB) {
  ADMXRC2_HANDLE h = load(0, kProbe);
  std::vector<uint32_t> words(600);
  // The values only need to differ from word to word so that any misplaced beat shows.
  for (uint32_t i = 0; i < words.size(); i++) words[i] = 0x5000000u + i * 7919u;
  const std::vector<std::pair<uint32_t, uint32_t>> expected = {
      {0x0FF0, 4}, {0x1000, 256}, {0x1400, 256}, {0x1800, 84}};

  clear_log(h);
  ASSERT_EQ(0u, write(h, 0x0FF0, words, ADMXRC2_FLAG_BURST));
  std::vector<Entry> entries = log(h);
  std::vector<Entry> aw = of_kind(entries, kAw), w = of_kind(entries, kW);
  EXPECT_EQ(expected, bursts_of(aw));
  for (const Entry &e : aw) {
    EXPECT_EQ(2u, e.size);
    EXPECT_EQ(1u, e.burst);
  }
  ASSERT_EQ(600u, w.size());
  for (uint32_t i = 0; i < w.size(); i++) {
    EXPECT_EQ(words[i], w[i].value) << "beat " << i;
    EXPECT_EQ(0xFu, w[i].strb);
    // WLAST must mark the end of each burst: beats 3, 259 (3+256), 515 and 599.
    EXPECT_EQ(i == 3 || i == 259 || i == 515 || i == 599, w[i].last == 1) << "beat " << i;
  }

  clear_log(h);
  std::vector<uint32_t> back(600);
  ASSERT_EQ(0u, ADMXRC2_Read(h, ADMXRC2_WIDTH_32, ADMXRC2_FLAG_BURST, 0x0FF0, back.data(), 2400));
  EXPECT_EQ(words, back);
  // A burst read of the same range must split at the same places.
  EXPECT_EQ(expected, bursts_of(of_kind(log(h), kAr)));

  // Without the flag, or for narrower words, one transaction per word.
  clear_log(h);
  // Three words without the burst flag and four 16-bit halves with it: both are expected as
  // single-beat transactions, 7 in all.
  ASSERT_EQ(0u, write(h, 0x20, {1, 2, 3}));
  uint16_t halves[4] = {1, 2, 3, 4};
  ASSERT_EQ(0u, ADMXRC2_Write(h, ADMXRC2_WIDTH_16, ADMXRC2_FLAG_BURST, 0x40, halves, 8));
  std::vector<Entry> single = of_kind(log(h), kAw);
  ASSERT_EQ(7u, single.size());
  for (uint32_t i = 0; i < 7; i++) {
    // Expected addresses are 0x20, 0x24, 0x28 for the words and 0x40, 0x42, 0x44, 0x46 for the
    // halves, with sizes 2 and 1.
    EXPECT_EQ(i < 3 ? 0x20 + 4 * i : 0x40 + 2 * (i - 3), single[i].value);
    EXPECT_EQ(0u, single[i].len);
    EXPECT_EQ(i < 3 ? 2u : 1u, single[i].size);
  }
}

TEST_F(Cosim, MisalignedProgrammedWordsAndEmptyTransfersTouchNothing) {
  ADMXRC2_HANDLE h = load(0, kProbe);
  clear_log(h);
  uint32_t word = 0;
  struct Case {
    uint32_t width, offset, length;
    const char *reason;
  } cases[] = {
      {1, 1, 2, "16-bit words at offset 0x00000001"},
      {2, 0x102, 4, "32-bit words at offset 0x00000102"},
      {2, 8, 6, "6 bytes are not a whole number of 32-bit words"},
  };
  // Each case breaks alignment in a different way: offset not a multiple of the width, or a length
  // that is not a whole number of words.
  const std::string base = "The card takes words only at offsets that are multiples of their size: ";
  for (const Case &c : cases) {
    St st = ADMXRC2_Write(h, c.width, 0, c.offset, &word, c.length);
    EXPECT_EQ(static_cast<St>(ADMXRC2_UNALIGNED), st);
    EXPECT_EQ(base + c.reason, text(st));
    // The read is checked only by its message text, which must match the write's text word for
    // word.
    st = ADMXRC2_Read(h, c.width, 0, c.offset, &word, c.length);
    EXPECT_EQ(base + c.reason, text(st));
  }
  // Zero-length transfers succeed even with a null buffer.
  EXPECT_EQ(0u, ADMXRC2_Write(h, ADMXRC2_WIDTH_32, 0, 64, nullptr, 0));
  // No word, no bus: an offset that no word could have is fine then.
  EXPECT_EQ(0u, ADMXRC2_Write(h, ADMXRC2_WIDTH_32, 0, 0x4001, nullptr, 0));
  EXPECT_EQ(0u, ADMXRC2_Read(h, ADMXRC2_WIDTH_16, 0, 0x4001, nullptr, 0));
  // A zero-length burst read of 8-bit words at an odd offset is also accepted.
  EXPECT_EQ(0u, ADMXRC2_Read(h, ADMXRC2_WIDTH_8, ADMXRC2_FLAG_BURST, 3, nullptr, 0));
  // DMA of zero bytes at unaligned offsets succeeds too, in both directions.
  EXPECT_EQ(0u, dma(h, true, 5, nullptr, 0));
  EXPECT_EQ(0u, dma(h, false, 7, nullptr, 0));
  // Neither the refused calls nor the empty ones may reach the bus: any logged entry fails the
  // test.
  for (const Entry &e : log(h)) ADD_FAILURE() << "logged kind " << e.kind << " at " << std::hex << e.value;
}

// ------------------------------------------------------------------------ DMA

TEST_F(Cosim, DmaMovesExactlyTheWordsThatCoverTheBytes) {
  // Each case lists the bursts (address, beats) and the first and last strobes that cover exactly
  // the bytes asked for. For example, 10 bytes at 5 cover the words at 4, 8 and 12: the first
  // strobe 0xE holds bytes 5 to 7 and the last, 0x7, holds bytes 12 to 14.
  ADMXRC2_HANDLE h = load(0, kProbe);
  struct Case {
    uint32_t offset, length;
    std::vector<std::pair<uint32_t, uint32_t>> bursts;
    uint32_t first, last;  // strobes of the first and last beat
  } cases[] = {
      {0, 4, {{0, 1}}, 0xF, 0xF},
      {1, 1, {{0, 1}}, 0x2, 0x2},
      {3, 2, {{0, 2}}, 0x8, 0x1},
      {5, 10, {{4, 3}}, 0xE, 0x7},
      {4093, 8, {{4092, 1}, {4096, 2}}, 0xE, 0x1},
      {2, 2048, {{0, 256}, {1024, 256}, {2048, 1}}, 0xC, 0x3},
      {0x800, 8192, {{0x800, 256}, {0xC00, 256}, {0x1000, 256}, {0x1400, 256}, {0x1800, 256},
                     {0x1C00, 256}, {0x2000, 256}, {0x2400, 256}}, 0xF, 0xF},
  };
  // 8 bytes at 4093 cross 4 KiB: one beat at 4092 (strobe 0xE), then 2 beats from 4096, ending
  // with byte 4100 alone (0x1). 2048 bytes at 2 span words 0 to 2048, 513 beats split as 256, 256
  // and 1.
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << c.length << " bytes at " << c.offset);
    // Around the bytes, a margin of 0xEE that must stay.
    const uint32_t from = (c.offset & ~3u) >= 8 ? (c.offset & ~3u) - 8 : 0;
    const uint32_t to = ((c.offset + c.length + 3) & ~3u) + 8;
    std::vector<uint8_t> before(to - from, 0xEE);
    // The margin is written by DMA first, so every byte around the transfer has the known value
    // 0xEE.
    ASSERT_EQ(0u, dma(h, true, from, before.data(), to - from));
    std::vector<uint8_t> data(c.length);
    for (uint32_t i = 0; i < c.length; i++) data[i] = static_cast<uint8_t>(i * 13 + 1);

    clear_log(h);
    ASSERT_EQ(0u, dma(h, true, c.offset, data.data(), c.length));
    std::vector<Entry> entries = log(h);
    EXPECT_EQ(c.bursts, bursts_of(of_kind(entries, kAw)));
    std::vector<Entry> w = of_kind(entries, kW);
    ASSERT_FALSE(w.empty());
    EXPECT_EQ(c.first, w.front().strb);
    EXPECT_EQ(c.last, w.back().strb);
    // Only the first and last beat may be partial; every beat in between must carry all four
    // lanes.
    for (size_t i = 1; i + 1 < w.size(); i++) EXPECT_EQ(0xFu, w[i].strb);

    std::vector<uint8_t> after = peek_bytes(h, from, to - from);
    for (uint32_t a = from; a < to; a++) {
      const bool inside = a >= c.offset && a < c.offset + c.length;
      // Bytes inside the range must hold the data and bytes outside it must still be 0xEE, which
      // shows the edge strobes kept the neighbouring bytes.
      ASSERT_EQ(inside ? data[a - c.offset] : 0xEE, after[a - from]) << "byte " << a;
    }

    clear_log(h);
    // Eight extra 0x77 bytes after the asked length catch a read that writes whole words past the
    // end of the buffer.
    std::vector<uint8_t> back(c.length + 8, 0x77);
    ASSERT_EQ(0u, dma(h, false, c.offset, back.data(), c.length));
    EXPECT_TRUE(std::equal(data.begin(), data.end(), back.begin()));
    EXPECT_EQ(std::vector<uint8_t>(8, 0x77), std::vector<uint8_t>(back.end() - 8, back.end()))
        << "the read wrote past the bytes asked for";
    EXPECT_EQ(c.bursts, bursts_of(of_kind(log(h), kAr)));
  }
}

TEST_F(Cosim, AnAxi4LiteSlaveGetsOneTransactionPerWord) {
  // The lite probe reports no burst support, so every access is expected to become single-beat
  // transactions.
  ADMXRC2_HANDLE h = load(0, kLiteProbe);
  EXPECT_EQ(0, info(0).bursts);
  clear_log(h);
  // Even with the burst flag, three words become three transactions at 0x40, 0x44 and 0x48.
  ASSERT_EQ(0u, write(h, 0x40, {10, 20, 30}, ADMXRC2_FLAG_BURST));
  uint8_t byte = 0x9A;
  ASSERT_EQ(0u, ADMXRC2_Write(h, ADMXRC2_WIDTH_8, 0, 7, &byte, 1));
  std::vector<uint8_t> data(10, 0x55);
  // 10 bytes at 0x101 cover the words at 0x100 (strobe 0xE), 0x104 (0xF) and 0x108 (0x7, bytes
  // 0x108 to 0x10A).
  ASSERT_EQ(0u, dma(h, true, 0x101, data.data(), 10));
  std::vector<Entry> entries = log(h);
  std::vector<Entry> aw = of_kind(entries, kAw), w = of_kind(entries, kW);
  const std::vector<std::pair<uint32_t, uint32_t>> expected = {
      {0x40, 1}, {0x44, 1}, {0x48, 1}, {7, 1}, {0x100, 1}, {0x104, 1}, {0x108, 1}};
  EXPECT_EQ(expected, bursts_of(aw));
  ASSERT_EQ(7u, w.size());
  const uint32_t strobes[] = {0xF, 0xF, 0xF, 0x8, 0xE, 0xF, 0x7};
  for (size_t i = 0; i < w.size(); i++) EXPECT_EQ(strobes[i], w[i].strb) << "beat " << i;
  // The byte written at offset 7 sits in lane 3, hence strobe 0x8 and the value in the top 8 bits.
  EXPECT_EQ(0x9Au, w[3].value >> 24);

  clear_log(h);
  std::vector<uint32_t> back(3);
  ASSERT_EQ(0u, ADMXRC2_Read(h, ADMXRC2_WIDTH_32, ADMXRC2_FLAG_BURST, 0x40, back.data(), 12));
  EXPECT_EQ((std::vector<uint32_t>{10, 20, 30}), back);
  std::vector<uint8_t> bytes(10);
  ASSERT_EQ(0u, dma(h, false, 0x101, bytes.data(), 10));
  EXPECT_EQ(data, bytes);
  // The read back repeats the word and DMA addresses but not offset 7, which this part does not
  // read.
  EXPECT_EQ((std::vector<std::pair<uint32_t, uint32_t>>{
                {0x40, 1}, {0x44, 1}, {0x48, 1}, {0x100, 1}, {0x104, 1}, {0x108, 1}}),
            bursts_of(of_kind(log(h), kAr)));
}

// ---------------------------------------------------------------- handshakes

TEST_F(Cosim, SlavesThatWaitForBothValidsOrHoldTheirReadyBack) {
  // The probe raising awready and wready only once both VALIDs are up, as
  // many AXI4-Lite templates do: the card raises them without waiting.
  ADMXRC2_HANDLE h = load(0, kProbe);
  // Mode 1 is the probe behaviour described above, where READY waits for both VALIDs.
  poke(h, kMode, 1);
  clear_log(h);
  ASSERT_EQ(0u, write(h, 0x100, {0xA1, 0xA2}));
  std::vector<uint32_t> block(16);
  for (uint32_t i = 0; i < 16; i++) block[i] = 0xB00 + i;
  ASSERT_EQ(0u, dma(h, true, 0x200, block.data(), 64));
  std::vector<Entry> entries = log(h);
  // Two single writes give 2 AW and 2 W entries; the 64-byte DMA gives 1 AW and 16 W beats.
  ASSERT_EQ(2u + 2u + 1u + 16u, entries.size());
  // Each address goes with the first beat, in one cycle.
  EXPECT_EQ(entries[0].cycle, entries[1].cycle);
  EXPECT_EQ(entries[2].cycle, entries[3].cycle);
  // Entries 4 and 5 are the DMA's address and its first data beat.
  EXPECT_EQ(entries[4].cycle, entries[5].cycle);
  EXPECT_EQ(0xA2u, peek(h, 0x104));
  std::vector<uint32_t> back(16);
  ASSERT_EQ(0u, dma(h, false, 0x200, back.data(), 64));
  EXPECT_EQ(block, back);

  // Every READY and response held back for 7 cycles: the card waits.
  poke(h, kMode, 2);
  // With each READY and response delayed 7 cycles, a single write waits at least twice, so at
  // least 14 cycles pass.
  poke(h, kDelay, 7);
  const uint64_t before = info(0).cycles;
  ASSERT_EQ(0u, write(h, 0x300, {0xC3}));
  EXPECT_GE(info(0).cycles - before, 14u);
  EXPECT_EQ(0xC3u, peek(h, 0x300));

  // The template design waits for both VALIDs too.
  ADMXRC2_HANDLE t = load(1, kTemplate);
  // Register r of the template gets 0x1000*r + r, so register 0 is written with 0.
  for (uint32_t r = 0; r < 8; r++) poke(t, 4 * r, 0x1000u * r + r);
  uint8_t byte = 0xEE;
  // Offset 0x1D is byte 1 of register 7 (0x1C), so 0x7007 becomes 0xEE07 while its other bytes
  // stay.
  ASSERT_EQ(0u, ADMXRC2_Write(t, ADMXRC2_WIDTH_8, 0, 0x1D, &byte, 1));
  std::vector<uint32_t> regs(8);
  ASSERT_EQ(0u, ADMXRC2_Read(t, ADMXRC2_WIDTH_32, ADMXRC2_FLAG_BURST, 0, regs.data(), 32));
  EXPECT_EQ((std::vector<uint32_t>{0, 0x1001, 0x2002, 0x3003, 0x4004, 0x5005, 0x6006, 0xEE07}),
            regs);
}

TEST_F(Cosim, ErrorResponsesNameTheResponseAndTheAddress) {
  // Each case hits the SLVERR or DECERR window and checks both the status and the exact message,
  // whose address is where the failing transaction started.
  ADMXRC2_HANDLE h = load(0, kProbe);
  uint32_t words[8] = {};
  const std::string slverr = "The design answered SLVERR (slave error): ";
  const std::string decerr = "The design answered DECERR (decode error): ";
  struct Case {
    const char *what;
    std::function<St()> call;
    St status;
    std::string text;
  } cases[] = {
      {"programmed write", [&] { return write(h, kSlverr + 0x10, {1}); }, ADMXRC2_SLVERR,
       slverr + "write at 0x01000010"},
      {"programmed read", [&] { return ADMXRC2_Read(h, 2, 0, kDecerr + 8, words, 4); },
       ADMXRC2_DECERR, decerr + "read at 0x01800008"},
      {"8-bit read", [&] { return ADMXRC2_Read(h, 0, 0, kSlverr + 3, words, 1); }, ADMXRC2_SLVERR,
       slverr + "read at 0x01000003"},
      {"DMA write", [&] { return dma(h, true, kDecerr + 0x20, words, 32); }, ADMXRC2_DECERR,
       decerr + "write at 0x01800020"},
      {"DMA read", [&] { return dma(h, false, kSlverr + 0x41, words, 20); }, ADMXRC2_SLVERR,
       slverr + "read at 0x01000040"},
      // A burst read that leaves the RAM: its second burst fails.
      {"burst read into the window",
       [&] { return ADMXRC2_Read(h, 2, ADMXRC2_FLAG_BURST, kSlverr - 8, words, 16); },
       ADMXRC2_SLVERR, slverr + "read at 0x01000000"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    St st = c.call();
    EXPECT_EQ(c.status, st);
    EXPECT_EQ(c.text, text(st));
    // The card carries on.
    poke(h, 0x40, 0x600DF00D);
    EXPECT_EQ(0x600DF00Du, peek(h, 0x40));
  }
}

TEST_F(Cosim, TheCycleLimitEndsATransactionAndTheCardCarriesOn) {
  // The default limit is expected to be 1,000,000 cycles, and 0 is refused with -1.
  EXPECT_EQ(uint64_t{VCARD_DEFAULT_CYCLE_LIMIT}, vcard_cycle_limit());
  EXPECT_EQ(uint64_t{1000000}, vcard_cycle_limit());
  EXPECT_EQ(-1, vcard_set_cycle_limit(0));
  // 300 cycles keeps each hanging case short; each one must use exactly that many cycles.
  ASSERT_EQ(0, vcard_set_cycle_limit(300));
  EXPECT_EQ(300u, vcard_cycle_limit());
  ADMXRC2_HANDLE h = load(0, kProbe);
  uint32_t words[16] = {};
  const std::string base = "The design did not complete a transaction within the cycle limit: ";
  struct Case {
    std::function<St()> call;
    std::string reason;
  } cases[] = {
      {[&] { return write(h, kHang, {1}); }, "a write at 0x03800000 waited 300 cycles of aclk for awready"},
      {[&] { return ADMXRC2_Read(h, 1, 0, kHang + 6, words, 2); },
       "a read at 0x03800006 waited 300 cycles of aclk for arready"},
      {[&] { return dma(h, false, kHang + 0x40, words, 64); },
       "a read of 16 words at 0x03800040 waited 300 cycles of aclk for arready"},
  };
  for (const Case &c : cases) {
    const uint64_t before = info(0).cycles;
    St st = c.call();
    EXPECT_EQ(static_cast<St>(ADMXRC2_CYCLE_LIMIT), st);
    EXPECT_EQ(base + c.reason, text(st));
    EXPECT_EQ(300u, info(0).cycles - before);
    poke(h, 0x80, 0x1234);
    EXPECT_EQ(0x1234u, peek(h, 0x80));
  }
  // vcard_reset must restore the default limit, so no later test inherits 300.
  vcard_reset();
  EXPECT_EQ(uint64_t{VCARD_DEFAULT_CYCLE_LIMIT}, vcard_cycle_limit());
}

// The host's Ctrl-C, as a binding reports it: yes from the `at`-th question on.
uint64_t g_asks = 0, g_interrupt_at = 0;
// Counts every call and answers yes from call number g_interrupt_at on; with g_interrupt_at at 3,
// calls 1 and 2 say no and call 3 says yes.
int interrupt_check() { return ++g_asks >= g_interrupt_at; }

TEST_F(Cosim, AnInterruptStopsALongRunOrAWaitAndTheCardCarriesOn) {
  // A limit of 2^50 cycles keeps the cycle limit from ending the hanging transactions before the
  // interrupt does.
  ASSERT_EQ(0, vcard_set_cycle_limit(uint64_t{1} << 50));
  ADMXRC2_HANDLE h = load(0, kProbe);
  uint32_t words[16] = {};
  // Installs the check for this test; it is removed again near the end.
  ovrix_set_interrupt_check(&interrupt_check);
  const std::string base = "Interrupted by the user (Ctrl-C) while the design ran: ";
  struct Case {
    std::function<St()> call;
    std::string reason;
  } cases[] = {
      {[&] { return vcard_design_run(0, uint64_t{1} << 50); },
       "the run of 1125899906842624 cycles stopped after 12288 cycles of aclk"},
      {[&] { return write(h, kHang, {1}); }, "a write at 0x03800000 stopped after 12288 cycles of aclk"},
      {[&] { return dma(h, false, kHang + 0x40, words, 64); },
       "a read of 16 words at 0x03800040 stopped after 12288 cycles of aclk"},
  };
  for (const Case &c : cases) {
    // The counter is reset per case so the third ask of this call, not of an earlier one, is the
    // interrupting one.
    g_asks = 0;
    g_interrupt_at = 3;  // asked every VCARD_INTERRUPT_CYCLES cycles
    const uint64_t before = info(0).cycles;
    St st = c.call();
    EXPECT_EQ(static_cast<St>(ADMXRC2_INTERRUPTED), st);
    EXPECT_EQ(base + c.reason, text(st));
    EXPECT_EQ(3 * uint64_t{VCARD_INTERRUPT_CYCLES}, info(0).cycles - before);
    // Exactly three asks show the check was not called again after it said yes.
    EXPECT_EQ(3u, g_asks);
    // The bus was let go: the next transactions complete.
    g_interrupt_at = UINT64_MAX;
    poke(h, 0x80, 0x1234);
    EXPECT_EQ(0x1234u, peek(h, 0x80));
  }
  // Short work is never asked about; no check, no interruption.
  g_asks = 0;
  // A run shorter than one interval reaches no ask at all.
  EXPECT_EQ(0u, vcard_design_run(0, VCARD_INTERRUPT_CYCLES - 1));
  EXPECT_EQ(0u, g_asks);
  // With no check installed a run of five intervals completes even though nothing would answer.
  ovrix_set_interrupt_check(nullptr);
  EXPECT_EQ(0u, vcard_design_run(0, 5 * VCARD_INTERRUPT_CYCLES));
}

// ------------------------------------------------------------- end of the run

TEST_F(Cosim, FinishStopAndFatalErrorsUnloadTheDesignOfThatCardAlone) {
  // Each case writes one probe register that ends the run in a different way and expects only that
  // card's design to be unloaded.
  struct Case {
    uint32_t reg;
    St status;
    std::string text, where;
  } cases[] = {
      {kFinish, ADMXRC2_DESIGN_FINISHED,
       "The design ended the simulation with $finish and is unloaded: $finish at ",
       "axi_probe.sv:"},
      {kStop, ADMXRC2_DESIGN_STOPPED,
       "The design stopped the simulation ($stop, $error, $fatal or a fatal error) and is "
       "unloaded: stopped at ",
       "axi_probe.sv:"},
      // Assertions are checked: a failing one stops the run as $error does.
      {kAssert, ADMXRC2_DESIGN_STOPPED,
       "The design stopped the simulation ($stop, $error, $fatal or a fatal error) and is "
       "unloaded: stopped at ",
       "axi_probe.sv:"},
      // A fatal error of Verilator's runtime, in the middle of an evaluation.
      {kFatal, ADMXRC2_DESIGN_STOPPED,
       "The design stopped the simulation ($stop, $error, $fatal or a fatal error) and is "
       "unloaded: $writemem file not found at /nonexistent-folder/probe.mem",
       ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    // One design file on both cards: two instances, each with its own context.
    ADMXRC2_HANDLE a = load(0, kProbe), b = load(1, kProbe);
    poke(a, 0x10, 0xAAAA);
    poke(b, 0x10, 0xBBBB);
    St st = write(a, c.reg, {1});
    EXPECT_EQ(c.status, st);
    const std::string got = text(st);
    // Only the prefix is compared exactly; the location and cycle count that follow are checked by
    // substring.
    EXPECT_EQ(c.text, got.substr(0, c.text.size()));
    EXPECT_NE(std::string::npos, got.find(c.where));
    EXPECT_NE(std::string::npos, got.find("cycles of aclk"));
    // The end of the run leaves card 0 unconfigured, with no design loaded.
    EXPECT_EQ(0, vcard_is_configured(0));
    EXPECT_EQ(0, info(0).loaded);
    uint32_t word;
    // The old handle still exists but reads through it now fail as not configured.
    EXPECT_EQ(static_cast<St>(ADMXRC2_FPGA_NOT_CONFIGURED), ADMXRC2_Read(a, 2, 0, 0x10, &word, 4));
    // The other card's instance runs on, and ends alone too.
    EXPECT_EQ(0xBBBBu, peek(b, 0x10));
    // Card 1 keeps its own memory until the same register ends its run in the same way.
    EXPECT_EQ(c.status, write(b, c.reg, {1}));
    EXPECT_EQ(0, info(1).loaded);
    // Loaded again, the design starts afresh.
    ASSERT_EQ(0u, ADMXRC2_ConfigureFromFile(a, kProbe.c_str()));
    // Loading again starts the design afresh: the 0xAAAA written earlier is gone.
    EXPECT_EQ(0u, peek(a, 0x10));
    // Resetting per case starts the next case from two empty cards.
    vcard_reset();
  }
}

// ------------------------------------------------------------ cards and files

TEST_F(Cosim, EachCardHoldsItsOwnDesignAndState) {
  // Different designs on cards 0 and 1, each with its own memory and top-module name.
  ADMXRC2_HANDLE a = load(0, kProbe), b = load(1, kLiteProbe);
  poke(a, 0x20, 1);
  poke(b, 0x20, 2);
  EXPECT_EQ(1u, peek(a, 0x20));
  EXPECT_EQ(2u, peek(b, 0x20));
  EXPECT_STREQ("axi_probe", info(0).top);
  EXPECT_STREQ("axi_lite_probe", info(1).top);
  EXPECT_EQ(kProbe, info(0).file);

  // A design loaded again is reset; a bitstream unloads it; so does marking
  // the FPGA unconfigured.
  ASSERT_EQ(0u, ADMXRC2_ConfigureFromFile(b, kLiteProbe.c_str()));
  // Reconfiguring with the same file resets the design, so the 2 written earlier reads back as 0.
  EXPECT_EQ(0u, peek(b, 0x20));
  const std::string bitstream = temp_path("sample.bit");
  {
    std::ofstream out(bitstream, std::ios::binary);
    // The file is not a design; the test expects ConfigureFromFile to accept it, unload the design
    // and leave the card configured.
    out << "header" << '\xAA' << '\x99' << '\x55' << '\x66' << "rest";
  }
  ASSERT_EQ(0u, ADMXRC2_ConfigureFromFile(a, bitstream.c_str()));
  std::remove(bitstream.c_str());
  EXPECT_EQ(0, info(0).loaded);
  EXPECT_EQ(1, vcard_is_configured(0));
  poke(a, 0x20, 77);  // the card's memory again
  uint8_t mem[4];
  ASSERT_EQ(0, vcard_peek(0, 0x20, mem, 4));
  // The 32-bit write of 77 puts 77 in the card memory's lowest byte.
  EXPECT_EQ(77, mem[0]);
  // Marking card 1 unconfigured is enough to unload its design.
  ASSERT_EQ(0, vcard_set_configured(1, 0));
  EXPECT_EQ(0, info(1).loaded);
}

TEST_F(Cosim, AFileRebuiltInPlaceIsReadAfresh) {
  const std::string file = temp_path("rebuilt.ovsim");
  // Each copy truncates and rewrites the same path, so both loads see one file name with different
  // contents.
  auto copy = [&](const std::string &from) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << read_text(from);
  };
  copy(kTemplate);
  load(0, file);
  copy(kProbe);
  // The second load must read the rebuilt file, not reuse what the first load got from the same
  // path, which is why card 1 must show axi_probe.
  load(1, file);
  std::remove(file.c_str());
  EXPECT_STREQ("ovrix_template", info(0).top);
  EXPECT_STREQ("axi_probe", info(1).top);
}

// The names a shared object exports: the defined global symbols of its
// dynamic symbol table.
std::vector<std::string> exported(const std::string &path) {
  const std::string image = read_text(path);
  std::vector<std::string> names;
  // Only a file shorter than the ELF64 header is rejected; the header's offsets are then used as
  // they stand.
  if (image.size() < sizeof(Elf64_Ehdr)) return names;
  const auto *eh = reinterpret_cast<const Elf64_Ehdr *>(image.data());
  const auto *sh = reinterpret_cast<const Elf64_Shdr *>(image.data() + eh->e_shoff);
  for (int i = 0; i < eh->e_shnum; i++) {
    if (sh[i].sh_type != SHT_DYNSYM) continue;
    // sh_link of a dynamic symbol section names its string table, from which st_name offsets are
    // read.
    const char *strings = image.data() + sh[sh[i].sh_link].sh_offset;
    const auto *sym = reinterpret_cast<const Elf64_Sym *>(image.data() + sh[i].sh_offset);
    for (size_t k = 0; k < sh[i].sh_size / sizeof(Elf64_Sym); k++) {
      const unsigned bind = ELF64_ST_BIND(sym[k].st_info);
      // Keeps only symbols defined in the file (not undefined, not absolute) with global or weak
      // binding and a real type, so section and file entries drop out.
      if (sym[k].st_shndx != SHN_UNDEF && sym[k].st_shndx != SHN_ABS && (bind == STB_GLOBAL || bind == STB_WEAK) &&
          ELF64_ST_TYPE(sym[k].st_info) != STT_NOTYPE)
        names.push_back(strings + sym[k].st_name);
    }
  }
  return names;
}

TEST_F(Cosim, DesignFilesExportTheirEntryAlone) {
  // Every design file, regblock included, must export exactly one name and nothing else.
  for (const std::string &file : {kProbe, kLiteProbe, kTemplate, design("regblock")}) {
    SCOPED_TRACE(file);
    EXPECT_EQ(std::vector<std::string>{"ovrix_design_entry"}, exported(file));
  }
  // Loaded with global symbols, as Octave loads plug-ins, two designs keep
  // to their own code: each card still runs its own.
  void *p = dlopen(kProbe.c_str(), RTLD_NOW | RTLD_GLOBAL);
  void *t = dlopen(kTemplate.c_str(), RTLD_NOW | RTLD_GLOBAL);
  ASSERT_NE(nullptr, p);
  ASSERT_NE(nullptr, t);
  // Looked up across all global objects, this name must not be found: the designs loaded with
  // RTLD_GLOBAL must not have put it in the global scope.
  EXPECT_EQ(nullptr, dlsym(RTLD_DEFAULT, "_ZN16VerilatedContextC1Ev"));
  // While both objects stay loaded globally, each card's writes must still reach its own design's
  // registers.
  ADMXRC2_HANDLE a = load(0, kProbe), b = load(1, kTemplate);
  poke(a, 0x3C, 5);
  poke(b, 0x1C, 6);
  EXPECT_EQ(5u, peek(a, 0x3C));
  EXPECT_EQ(6u, peek(b, 0x1C));
  // Closed in the reverse order of opening, after the cards have been used.
  dlclose(t);
  dlclose(p);
}

TEST_F(Cosim, FilesThatCannotBeLoadedLeaveTheCardAsItWas) {
  // The first 200 bytes of a real design file make a file that cannot be loaded.
  const std::string truncated = temp_path("truncated.ovsim");
  {
    std::ofstream out(truncated, std::ios::binary);
    out << read_text(kProbe).substr(0, 200);
  }
  const std::string cannot = "Cannot load the simulated design file: ";
  struct Case {
    std::string file;
    St status;
    std::string text;
  } cases[] = {
      {OVRIX_NOT_A_DESIGN, ADMXRC2_DESIGN_NOT_LOADED,
       cannot + "not a design file made by ovrix_simbuild (it has no ovrix_design_entry)"},
      {fake("contract"), ADMXRC2_DESIGN_CONTRACT,
       "The simulated design does not fit the card's local bus: top module 'fake': it lacks "
       "s_axi_bready (input, 1 bit); s_axi_wdata is 64 bits wide; the card needs 32"},
      {fake("abi"), ADMXRC2_DESIGN_NOT_LOADED,
       cannot + "it was made for version 99 of the design interface and this card reads "
                "version 1: build it again with ovrix_simbuild"},
      {fake("broken"), ADMXRC2_DESIGN_NOT_LOADED,
       cannot + "its model could not be made: the fake model refuses to be made"},
      {fake("finishes"), ADMXRC2_DESIGN_FINISHED,
       "The design ended the simulation with $finish and is unloaded: $finish at fake.v:4, "
       "after 3 cycles of aclk"},
      {truncated, ADMXRC2_DESIGN_NOT_LOADED, cannot + truncated + ": "},
      {temp_path("missing.ovsim"), ADMXRC2_FILE_NOT_FOUND,
       "Cannot open the bitstream file: No such file or directory"},
  };
  // A known word in card 0's memory lets each failed load be checked for leaving the running
  // design untouched.
  ADMXRC2_HANDLE h = load(0, kProbe);
  poke(h, 0x44, 0xD00D);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    St st = ADMXRC2_ConfigureFromFile(h, c.file.c_str());
    EXPECT_EQ(c.status, st);
    const std::string got = text(st);
    // Only a prefix is compared, since some messages go on with loader text after it, as the
    // truncated case's empty suffix shows.
    EXPECT_EQ(c.text, got.substr(0, c.text.size()));
    EXPECT_STREQ("axi_probe", info(0).top);
    // Even the fake design that finishes while loading must leave the old design running with its
    // memory intact.
    EXPECT_EQ(0xD00Du, peek(h, 0x44));
  }
  std::remove(truncated.c_str());
}

// ------------------------------------------------------------ clocks and time

TEST_F(Cosim, ClocksRunAtTheirPeriodsAndTimeMovesOnlyWithTheBus) {
  ADMXRC2_HANDLE h = load(0, kProbe);
  vcard_design_info i = info(0);
  // Loading: 16 cycles in reset, one idle, at the default 100 MHz.
  EXPECT_EQ(17u, i.cycles);
  EXPECT_EQ(170000u, i.time_ps);
  EXPECT_DOUBLE_EQ(VCARD_DEFAULT_CLOCK0_HZ, i.clock_hz[0]);
  EXPECT_DOUBLE_EQ(VCARD_DEFAULT_CLOCK1_HZ, i.clock_hz[1]);
  EXPECT_EQ(1, i.clock1);
  EXPECT_EQ(1, i.bursts);
  EXPECT_EQ(16u, peek(h, kResets));
  EXPECT_EQ(0u, peek(h, kHeld));  // inputs the card does not drive are 0

  // Nothing moves between calls; each read takes cycles, so a polled
  // counter moves on.
  const uint64_t t = info(0).time_ps;
  EXPECT_EQ(t, info(0).time_ps);
  const uint32_t c1 = peek(h, kCycles), c2 = peek(h, kCycles);
  EXPECT_GT(c2, c1);
  // The card's total must lead the probe's counter by at least 16, the reset cycles of loading.
  EXPECT_LE(c2 + 16, info(0).cycles);

  // 50 MHz and 200 MHz: four edges of clk1 to one of aclk.
  double got0 = 0, got1 = 0;
  // The granted rates go into got0 and got1, which may differ from the ones asked for.
  ASSERT_EQ(0u, ADMXRC2_SetClockRate(h, 0, 50e6, &got0));
  ASSERT_EQ(0u, ADMXRC2_SetClockRate(h, 1, 200e6, &got1));
  const uint32_t k0 = peek(h, kClk1), a0 = peek(h, kCycles);
  i = info(0);
  ASSERT_EQ(0u, vcard_design_run(0, 1000));
  vcard_design_info j = info(0);
  EXPECT_EQ(i.cycles + 1000, j.cycles);
  // At 50 MHz one aclk cycle is 20,000 ps, so 1000 cycles add 20,000,000 ps.
  EXPECT_EQ(i.time_ps + 1000 * 20000u, j.time_ps);
  EXPECT_NEAR(got0, j.clock_hz[0], 1.0);
  // clk1 gets a tolerance of 1 kHz around its granted rate, against 1 Hz for aclk.
  EXPECT_NEAR(got1, j.clock_hz[1], 1e3);
  const uint32_t k1 = peek(h, kClk1), a1 = peek(h, kCycles);
  // 200 MHz against 50 MHz gives four clk1 counts per aclk count, within 8 counts.
  EXPECT_NEAR(4.0 * (a1 - a0), static_cast<double>(k1 - k0), 8.0);

  // Clocks set before the design is loaded apply to it.
  ADMXRC2_HANDLE g = 0;
  ASSERT_EQ(0u, ADMXRC2_OpenCardByIndex(1, &g));
  ASSERT_EQ(0u, ADMXRC2_SetClockRate(g, 0, 25e6, &got0));
  ASSERT_EQ(0u, ADMXRC2_ConfigureFromFile(g, kProbe.c_str()));
  // A rate set before loading applies to the load itself: 17 cycles of 40,000 ps at 25 MHz.
  EXPECT_EQ(17u * 40000u, info(1).time_ps);
}

TEST_F(Cosim, RunAndTraceRefuseCardsWithoutADesign) {
  EXPECT_EQ(static_cast<St>(ADMXRC2_NO_DESIGN), vcard_design_run(0, 10));
  EXPECT_EQ("The card holds no simulated design", text(ADMXRC2_NO_DESIGN));
  // Index 2 is reported as a missing card, unlike the empty cards 0 and 1.
  EXPECT_EQ(static_cast<St>(ADMXRC2_CARD_NOT_FOUND), vcard_design_run(2, 10));
  EXPECT_EQ(static_cast<St>(ADMXRC2_NO_DESIGN), vcard_trace_start(1, "x.vcd"));
  EXPECT_EQ(static_cast<St>(ADMXRC2_NO_DESIGN), vcard_trace_stop(0));
  vcard_design_info i;
  EXPECT_EQ(-1, vcard_get_design_info(2, &i));
  // A null result pointer is refused the same way as a missing card, with -1.
  EXPECT_EQ(-1, vcard_get_design_info(0, nullptr));
  EXPECT_EQ(0, info(0).loaded);
  EXPECT_STREQ("", info(0).top);
  load(0, kProbe);
  // Once a design is loaded, a null file name is reported as such rather than as a missing design.
  EXPECT_EQ(static_cast<St>(ADMXRC2_NULL_POINTER), vcard_trace_start(0, nullptr));
}

// ------------------------------------------------------------------ waveforms

TEST_F(Cosim, WaveformDumpsInTheDesignsFormat) {
  ADMXRC2_HANDLE h = load(0, kProbe);
  const std::string vcd = temp_path("wave.vcd");
  ASSERT_EQ(0u, vcard_trace_start(0, vcd.c_str()));
  // While a dump is running, trace_file holds its path; after stopping it is empty.
  EXPECT_EQ(vcd, info(0).trace_file);
  poke(h, 0x10, 0xFACE);
  ASSERT_EQ(0u, vcard_trace_stop(0));
  EXPECT_STREQ("", info(0).trace_file);
  std::string wave = read_text(vcd);
  EXPECT_NE(std::string::npos, wave.find("$enddefinitions"));
  EXPECT_NE(std::string::npos, wave.find("s_axi_awvalid"));
  // A newline followed by # starts a VCD time stamp, so at least one time step was written.
  EXPECT_NE(std::string::npos, wave.find("\n#"));
  std::remove(vcd.c_str());

  // A second dump of the same instance, ended by $finish: the file is whole.
  ASSERT_EQ(0u, vcard_trace_start(0, vcd.c_str()));
  // $finish during the dump must still leave a whole file, header included.
  EXPECT_EQ(static_cast<St>(ADMXRC2_DESIGN_FINISHED), write(h, kFinish, {1}));
  EXPECT_NE(std::string::npos, read_text(vcd).find("$enddefinitions"));
  std::remove(vcd.c_str());

  // The design was unloaded by $finish, so it is loaded again before the refusal cases.
  load(0, kProbe);
  const std::string refused = "Cannot start the waveform dump: ";
  // The .fst name is refused because this build of the probe writes VCD.
  St st = vcard_trace_start(0, temp_path("wave.fst").c_str());
  EXPECT_EQ(static_cast<St>(ADMXRC2_TRACE_FAILED), st);
  EXPECT_EQ(refused + "this design writes vcd waveforms (its waveform format is chosen when it "
                      "is built); name the file .vcd",
            text(st));
  st = vcard_trace_start(0, "/nonexistent-folder/wave.vcd");
  EXPECT_EQ(refused + "'/nonexistent-folder/wave.vcd': No such file or directory", text(st));
  // A refused start leaves no dump running.
  EXPECT_STREQ("", info(0).trace_file);
  // A dump being written is never swapped for another: the first goes on.
  ASSERT_EQ(0u, vcard_trace_start(0, vcd.c_str()));
  // A second start while one runs is refused, and the first dump goes on to the same file.
  st = vcard_trace_start(0, temp_path("other.vcd").c_str());
  EXPECT_EQ(refused + "the dump into '" + vcd + "' is still being written: end it first", text(st));
  EXPECT_EQ(vcd, info(0).trace_file);
  ASSERT_EQ(0u, vcard_trace_stop(0));
  std::remove(vcd.c_str());

  // A design built for FST writes that format, reported in trace_format.
  ADMXRC2_HANDLE f = load(1, design("ovrix_template_fst"));
  EXPECT_STREQ("fst", info(1).trace_format);
  const std::string fst = temp_path("wave.fst");
  ASSERT_EQ(0u, vcard_trace_start(1, fst.c_str()));
  poke(f, 4, 3);
  ASSERT_EQ(0u, vcard_trace_stop(1));
  // The size check only asks that the FST file got some content.
  EXPECT_GT(read_text(fst).size(), 100u);
  std::remove(fst.c_str());
}

}  // namespace
