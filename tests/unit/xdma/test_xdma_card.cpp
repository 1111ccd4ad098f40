// Unit tests of the xdma backend over folders of plain files: listing, open
// and its lock, the records from sysfs, programmed words and DMA.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "card_folder.hpp"
#include "io_hooks.hpp"
#include "xdma_card.hpp"
#include "xdma_status.hpp"

namespace {

using namespace ovrix::xdma;
using xdma_test::CardFolder;
using xdma_test::CardLayout;
using xdma_test::Channel;
using xdma_test::EnvVar;
using xdma_test::g_io;
using xdma_test::IoHookScope;

// Builds repeatable test bytes. A different seed gives a different sequence, so bytes that land in
// the wrong place, or that come from another case, fail the comparison.
std::vector<uint8_t> pattern(size_t n, uint8_t seed) {
  std::vector<uint8_t> v(n);
  // The i >> 8 term shifts each 256-byte block by one, because 7 * 256 is a multiple of 256. With
  // seed 1, byte 0 is 1 and byte 256 is 2, so a copy that is off by exactly 256 bytes still
  // differs.
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + 7 * i + (i >> 8));
  return v;
}

// Each test gets a new CardFolder, and every card path the backend opens lies under folder.root().
class XdmaTest : public ::testing::Test {
 protected:
  // Uses EXPECT rather than ASSERT because gtest's fatal assertions only work in functions that
  // return void. If the open fails, the reason is printed and the returned pointer is null.
  std::unique_ptr<XdmaCard> open_card(uint32_t n) {
    std::unique_ptr<XdmaCard> card;
    std::string reason;
    EXPECT_EQ(XdmaCard::open(folder.root(), n, &card, &reason), 0u) << reason;
    return card;
  }

  CardFolder folder;
};

// ---- listing ----

TEST_F(XdmaTest, ListsCardsAscendingAndIgnoresOtherNames) {
  // The cards are added out of order, so the ascending result shows that list_cards sorts them.
  for (uint32_t n : {12u, 0u, 7u, 3u}) folder.add_card(n);
  // Each name is close to the xdmaN_user form but not it: no number, a letter, a leading zero, a
  // sign, a suffix, another node kind, 2^32 (one past the 32-bit range) or another prefix. None
  // may be listed. Because 0 appears only once in the result, 2^32 has not wrapped to card 0.
  for (const char *other : {"xdma_user", "xdmaX_user", "xdma01_user", "xdma-1_user", "xdma+2_user",
                            "xdma5_user.bak", "xdma5_users", "xdma5_h2c_0", "xdma4294967296_user",
                            "ydma9_user"})
    folder.write(std::string("dev/") + other, "");
  EXPECT_EQ(list_cards(folder.root()), (std::vector<uint32_t>{0, 3, 7, 12}));
  // A trailing slash on the root gives the same listing.
  EXPECT_EQ(list_cards(folder.root() + "/"), (std::vector<uint32_t>{0, 3, 7, 12}));
  EXPECT_TRUE(list_cards(folder.path("sys")).empty());  // no dev folder there
}

TEST_F(XdmaTest, RootComesFromTheEnvironment) {
  {
    // Unset and empty both fall back to the filesystem root "/".
    EnvVar unset("OVRIX_XDMA_ROOT", nullptr);
    EXPECT_EQ(root_from_env(), "/");
  }
  {
    EnvVar empty("OVRIX_XDMA_ROOT", "");
    EXPECT_EQ(root_from_env(), "/");
  }
  EnvVar set("OVRIX_XDMA_ROOT", folder.root().c_str());
  EXPECT_EQ(root_from_env(), folder.root());
}

// ---- open, lock, descriptors ----

TEST_F(XdmaTest, MissingCardIsNotFound) {
  folder.add_card(0);
  std::unique_ptr<XdmaCard> card;
  std::string reason;
  // Only card 0 exists, so asking for card 1 gives CARD_NOT_FOUND. The reason is the user node's
  // path followed by the system's text for ENOENT.
  EXPECT_EQ(XdmaCard::open(folder.root(), 1, &card, &reason), ADMXRC2_CARD_NOT_FOUND);
  EXPECT_EQ(reason, folder.user(1) + ": No such file or directory");
  // On failure the out pointer stays null.
  EXPECT_EQ(card, nullptr);
}

// The lock is held for the life of the card object. Resetting the first object must free it, so
// the second open at the end succeeds.
TEST_F(XdmaTest, SecondOpenIsRefusedUntilTheFirstCloses) {
  folder.add_card(2);
  auto first = open_card(2);
  std::unique_ptr<XdmaCard> second;
  std::string reason;
  EXPECT_EQ(XdmaCard::open(folder.root(), 2, &second, &reason), ADMXRC2_CARD_IN_USE);
  EXPECT_NE(reason.find(folder.user(2)), std::string::npos) << reason;
  EXPECT_EQ(second, nullptr);
  // Five descriptors belong to the first card alone (its user node and four channel nodes). So the
  // refused open must have closed whatever it opened before it found the lock taken.
  EXPECT_EQ(folder.open_descriptors().size(), 5u) << "the refused open left a descriptor";

  first.reset();
  EXPECT_NE(open_card(2), nullptr);
}

TEST_F(XdmaTest, AnotherProcessFindsTheCardInUse) {
  folder.add_card(0);
  auto card = open_card(0);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    std::unique_ptr<XdmaCard> mine;
    // The child passes the open's status out as its exit code. _exit ends the child without
    // running the exit handlers and static destructors it shares with the parent. A null reason
    // pointer is accepted.
    _exit(static_cast<int>(XdmaCard::open(folder.root(), 0, &mine, nullptr)));
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  // The child, a separate process, also finds the card in use, so the lock is seen across
  // processes and not only within one.
  EXPECT_EQ(static_cast<uint32_t>(WEXITSTATUS(status)), ADMXRC2_CARD_IN_USE);
}

TEST_F(XdmaTest, EveryDescriptorIsCloseOnExecAndClosedWithTheCard) {
  CardLayout layout;
  // The channel numbers have gaps and not every direction exists (h2c 0, c2h 0, c2h 2, h2c 3).
  // Exactly these four nodes and the user node must be open, whatever their numbers.
  layout.channels = {{0, true}, {0, false}, {2, false}, {3, true}};
  folder.add_card(1, layout);
  auto card = open_card(1);
  const auto fds = folder.open_descriptors();
  std::vector<std::string> paths;
  for (const auto &[fd, path] : fds) {
    // Every descriptor must carry FD_CLOEXEC, so a program the backend starts does not inherit the
    // card's nodes.
    EXPECT_TRUE(::fcntl(fd, F_GETFD) & FD_CLOEXEC) << path;
    paths.push_back(path);
  }
  std::vector<std::string> expected = {folder.user(1)};
  for (Channel c : layout.channels) expected.push_back(folder.node(1, c));
  // Both lists are sorted, so the order in which the backend opened the nodes does not matter.
  std::sort(paths.begin(), paths.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(paths, expected);
  // While the card is open, its user node appears in this process's memory maps.
  EXPECT_NE(folder.read("/proc/self/maps").find(folder.user(1)), std::string::npos);

  // Destroying the card closes every node and removes the mapping; the two checks that follow
  // confirm both.
  card.reset();
  EXPECT_TRUE(folder.open_descriptors().empty());
  EXPECT_EQ(folder.read("/proc/self/maps").find(folder.user(1)), std::string::npos);
}

// ---- the records ----

struct InfoCase {
  const char *name;
  std::string resource;  // empty: no file
  uint64_t user_size;
  std::string revision;  // empty: no file
  std::vector<Channel> channels;
  // These are the expected record values; local_size must match both LocalSize and bar_size().
  uint32_t local_size, flags, bus_address, dma_channels;
  uint8_t board_revision;
};

TEST_F(XdmaTest, RecordsComeFromSysfs) {
  // LocalSize is end - start + 1 from the resource line: 0xfb00ffff - 0xfb000000 + 1 = 0x10000.
  // BusAddress is the low 32 bits of start (0x3ff0000000 gives 0xf0000000). BoardRevision is the
  // low byte of revision (0x1a4 gives 0xa4), or 0 with no file. NumDMAChannel is one more than the
  // highest channel number present (h2c 3 alone gives 4). With no resource file, or a line of
  // zeros, LocalSize is the user node's size.
  const InfoCase cases[] = {
      {"memory BAR, channels 0 and 1", "0x00000000fb000000 0x00000000fb00ffff 0x0000000000040200",
       0x10000, "0x05", {{0, true}, {0, false}, {1, true}, {1, false}}, 0x10000, 2, 0xfb000000, 2,
       0x05},
      {"prefetchable above 4 GiB, only h2c 3", "0x0000003ff0000000 0x0000003ff001ffff 0x000000000014220c",
       0x20000, "0x1a4", {{3, true}}, 0x20000, 3, 0xf0000000, 4, 0xa4},
      {"no resource file: the node's size", "", 0x2000, "", {{1, false}}, 0x2000, 2, 0, 2, 0},
      {"unused BAR 0: the node's size",
       "0x0000000000000000 0x0000000000000000 0x0000000000000000", 0x1000, "0x00", {}, 0x1000, 2,
       0, 0, 0},
  };
  // Each case opens a new card number, which CardID must echo.
  uint32_t n = 0;
  for (const InfoCase &c : cases) {
    SCOPED_TRACE(c.name);
    CardLayout layout;
    layout.resource = c.resource;
    layout.user_size = c.user_size;
    layout.revision = c.revision;
    layout.channels = c.channels;
    folder.add_card(n, layout);
    auto card = open_card(n);
    ASSERT_NE(card, nullptr);

    ADMXRC2_CARD_INFO info;
    // Filling the record with 0xEE first makes any field that card_info leaves unset differ from
    // every expected value.
    std::memset(&info, 0xEE, sizeof info);
    card->card_info(&info);
    EXPECT_EQ(info.CardID, n);
    EXPECT_EQ(info.SerialNumber, 0u);
    EXPECT_EQ(info.BoardType, 64);
    EXPECT_EQ(info.FPGAType, 0);
    EXPECT_EQ(info.NumClock, 0u);
    EXPECT_EQ(info.NumDMAChannel, c.dma_channels);
    EXPECT_EQ(info.NumSpace, 1u);
    EXPECT_EQ(info.NumBank, 0u);
    EXPECT_EQ(info.LocalSize, c.local_size);
    EXPECT_EQ(info.BoardRevision, c.board_revision);
    EXPECT_EQ(info.LogicRevision, 0u);
    EXPECT_EQ(card->bar_size(), c.local_size);

    ADMXRC2_SPACE_INFO space;
    std::memset(&space, 0xEE, sizeof space);
    card->space_info(&space);
    EXPECT_EQ(space.LocalBase, 0u);
    EXPECT_EQ(space.LocalSize, c.local_size);
    EXPECT_EQ(space.WidthMask, 7u);
    EXPECT_EQ(space.Flags, c.flags);
    EXPECT_EQ(space.BusAddress, c.bus_address);
    ++n;
  }
}

// ---- programmed words through the mapping ----

TEST_F(XdmaTest, MappedWordsLandInPlaceFromUnalignedBuffers) {
  struct Case {
    uint32_t width, offset, length;
  };
  // Each offset is a multiple of its word size. The last case ends exactly at 0x10000, the end of
  // the default 64 KiB user node.
  const Case cases[] = {{ADMXRC2_WIDTH_8, 0x03, 5},    {ADMXRC2_WIDTH_16, 0x10, 6},
                        {ADMXRC2_WIDTH_16, 0x22, 4},   {ADMXRC2_WIDTH_32, 0x40, 16},
                        {ADMXRC2_WIDTH_32, 0x104, 8},  {ADMXRC2_WIDTH_32, 0xFFF8, 8}};
  folder.add_card(0);
  auto card = open_card(0);
  ASSERT_TRUE(card->mapped());
  uint8_t seed = 1;
  for (const Case &c : cases) {
    SCOPED_TRACE("width code " + std::to_string(c.width) + " at " + std::to_string(c.offset));
    const auto before = folder.bytes(folder.user(0), 0, 0x10000);
    const auto data = pattern(c.length, seed++);
    // Starting at raw + 1 misaligns the source for 16- and 32-bit words, and the bytes must still
    // arrive unchanged.
    std::vector<uint8_t> raw(c.length + 1);
    std::memcpy(raw.data() + 1, data.data(), c.length);  // one byte off its alignment
    ASSERT_EQ(card->programmed(true, c.width, c.offset, raw.data() + 1, c.length, nullptr), 0u);
    auto expected = before;
    // The whole 64 KiB is compared, so a word written to the wrong offset, or one that spills past
    // length, shows up.
    std::copy(data.begin(), data.end(), expected.begin() + c.offset);
    EXPECT_EQ(folder.bytes(folder.user(0), 0, 0x10000), expected);

    const auto other = pattern(c.length, static_cast<uint8_t>(seed + 100));
    // The file is changed directly to a second pattern, so the read must come from the node and
    // not from what was just written.
    folder.put(folder.user(0), c.offset, other);
    std::vector<uint8_t> back(c.length + 3, 0xCC);
    ASSERT_EQ(card->programmed(false, c.width, c.offset, back.data() + 3, c.length, nullptr), 0u);
    EXPECT_EQ(std::vector<uint8_t>(back.begin() + 3, back.end()), other);
    // The guard byte just before the misaligned destination must stay 0xCC: the read may not write
    // below the buffer it was given.
    EXPECT_EQ(back[2], 0xCC);
  }
}

TEST_F(XdmaTest, ProgrammedTransfersAreCheckedBeforeAnyAccess) {
  struct Case {
    const char *name;
    uint32_t width, offset, length;
    bool null_buffer;
    uint32_t status;
  };
  // The cases set these rules. Offset plus length may reach 0x10000 but not pass it. A zero length
  // is accepted only at or before the end. The sum is checked without 32-bit wraparound
  // (0xFFFFFFFC + 8 would wrap to 4). Length must be a multiple of the word size. A null buffer is
  // refused even for a valid range.
  const Case cases[] = {
      {"last word", ADMXRC2_WIDTH_32, 0xFFFC, 4, false, 0},
      {"past the end", ADMXRC2_WIDTH_32, 0xFFFC, 8, false, ADMXRC2_REGION_OUT_OF_RANGE},
      {"one byte past", ADMXRC2_WIDTH_8, 0x10000, 1, false, ADMXRC2_REGION_OUT_OF_RANGE},
      {"nothing at the end", ADMXRC2_WIDTH_8, 0x10000, 0, false, 0},
      {"nothing past the end", ADMXRC2_WIDTH_8, 0x10001, 0, false, ADMXRC2_REGION_OUT_OF_RANGE},
      {"wraps 32 bits", ADMXRC2_WIDTH_32, 0xFFFFFFFC, 8, false, ADMXRC2_REGION_OUT_OF_RANGE},
      {"width code 3", 3, 0, 8, false, ADMXRC2_INVALID_WIDTH},
      {"part of a word", ADMXRC2_WIDTH_16, 0, 3, false, ADMXRC2_INVALID_WIDTH},
      {"no buffer", ADMXRC2_WIDTH_32, 0, 4, true, ADMXRC2_NULL_POINTER},
      // A word off a multiple of its size would be split on the bus.
      {"16-bit word at an odd offset", ADMXRC2_WIDTH_16, 0x21, 2, false, ADMXRC2_UNALIGNED},
      {"32-bit word at 2", ADMXRC2_WIDTH_32, 0x102, 4, false, ADMXRC2_UNALIGNED},
  };
  folder.add_card(0);
  auto card = open_card(0);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // This snapshot shows that a refused write changed nothing.
    const auto before = folder.bytes(folder.user(0), 0, 0x10000);
    std::vector<uint8_t> buf(16, 0xAB);
    std::string reason;
    EXPECT_EQ(card->programmed(true, c.width, c.offset, c.null_buffer ? nullptr : buf.data(),
                               c.length, &reason),
              c.status);
    if (c.status != 0) {
      EXPECT_FALSE(reason.empty());
      EXPECT_EQ(folder.bytes(folder.user(0), 0, 0x10000), before) << "a refused write wrote";
    }
  }
}

// ---- programmed words without the mapping ----

TEST_F(XdmaTest, UnmappedWordsAreOneFourByteCallEach) {
  folder.add_card(0);
  // map_fails makes the mmap hook fail with ENODEV, so the card opens without a mapping. The hooks
  // must be installed before open_card for that to happen.
  IoHookScope hooks(/*map_fails=*/true);
  auto card = open_card(0);
  ASSERT_FALSE(card->mapped());
  ADMXRC2_SPACE_INFO space;
  card->space_info(&space);
  // Without the mapping the mask drops from 7 to 4, matching the refusal of 8- and 16-bit words in
  // the next test.
  EXPECT_EQ(space.WidthMask, 4u);

  const auto data = pattern(16, 9);
  // The const_cast is needed only because programmed takes a non-const buffer for both directions.
  ASSERT_EQ(card->programmed(true, ADMXRC2_WIDTH_32, 0x20, const_cast<uint8_t *>(data.data()), 16,
                             nullptr),
            0u);
  EXPECT_EQ(folder.bytes(folder.user(0), 0x20, 16), data);
  std::vector<uint8_t> back(17);
  ASSERT_EQ(card->programmed(false, ADMXRC2_WIDTH_32, 0x20, back.data() + 1, 16, nullptr), 0u);
  EXPECT_EQ(std::vector<uint8_t>(back.begin() + 1, back.end()), data);

  // Each direction moves 16 bytes as single 4-byte calls. First come four pwrites at 0x20, 0x24,
  // 0x28 and 0x2C, then four preads at the same offsets, so i % 4 picks the word.
  ASSERT_EQ(g_io.calls.size(), 8u);
  for (size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(g_io.calls[i].write, i < 4);
    EXPECT_EQ(g_io.calls[i].count, 4u);
    EXPECT_EQ(g_io.calls[i].at, static_cast<off_t>(0x20 + 4 * (i % 4)));
  }
}

TEST_F(XdmaTest, UnmappedNarrowOrUnalignedWordsAreRefused) {
  struct Case {
    uint32_t width, offset;
    const char *says;
  };
  const Case cases[] = {{ADMXRC2_WIDTH_8, 0, "; 8-bit words at 0x00000000"},
                        {ADMXRC2_WIDTH_16, 4, "; 16-bit words at 0x00000004"}};
  folder.add_card(0);
  IoHookScope hooks(/*map_fails=*/true);
  auto card = open_card(0);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.says);
    uint8_t buf[8] = {};
    std::string reason;
    for (bool write : {true, false})
      EXPECT_EQ(card->programmed(write, c.width, c.offset, buf, 4, &reason),
                ADMXRC2_BAR_NOT_MAPPED);
    // The reason gives the mapping failure with ENODEV's text, then the width and offset asked
    // for, the offset in eight hex digits.
    EXPECT_NE(reason.find(folder.user(0) + " cannot be mapped (No such device)"), std::string::npos)
        << reason;
    EXPECT_NE(reason.find(c.says), std::string::npos) << reason;
  }
  // No refused case reached pread or pwrite in either direction.
  EXPECT_TRUE(g_io.calls.empty());
}

TEST_F(XdmaTest, UnmappedWordFailuresNameTheirAddress) {
  struct Case {
    const char *name;
    bool interrupt_first;
    ssize_t fail_result;
    int fail_errno;
    uint32_t status;
    std::string says;
  };
  // EINTR on the first call is retried, not reported. An errno becomes IO_ERROR with the system's
  // text. A short count of 2 becomes IO_ERROR naming 2 of 4 bytes. fail_errno is 0 where it is
  // never read.
  const Case cases[] = {
      {"interrupted, then retried", true, -1, 0, 0, ""},
      {"I/O error", false, -1, EIO, ADMXRC2_IO_ERROR, ": Input/output error at 0x00000028"},
      {"half a word", false, 2, 0, ADMXRC2_IO_ERROR, ": the driver moved 2 of 4 bytes at 0x00000028"},
  };
  folder.add_card(0);
  for (const Case &c : cases) {
    for (bool write : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (write ? " writing" : " reading"));
      // A new scope on each pass resets g_io. It comes before open_card so that the mapping fails.
      IoHookScope hooks(/*map_fails=*/true);
      auto card = open_card(0);
      g_io.interrupt_first = c.interrupt_first;
      g_io.fail_call = c.interrupt_first ? -1 : 2;  // the third word, at 0x20 + 8
      g_io.fail_result = c.fail_result;
      g_io.fail_errno = c.fail_errno;
      std::vector<uint8_t> buf = pattern(16, 3);
      std::string reason;
      EXPECT_EQ(card->programmed(write, ADMXRC2_WIDTH_32, 0x20, buf.data(), 16, &reason), c.status);
      if (c.status == 0) {
        // Five calls: the interrupted one and four words. The next line shows the retry used the
        // first word's offset again.
        EXPECT_EQ(g_io.calls.size(), 5u);
        EXPECT_EQ(g_io.calls[0].at, g_io.calls[1].at);
      } else {
        EXPECT_EQ(reason, folder.user(0) + c.says);
        // Three calls: the failing word at 0x28 is the last one tried, and none follows it.
        EXPECT_EQ(g_io.calls.size(), 3u) << "went on past the failed word";
      }
    }
  }
}

// ---- DMA ----

TEST_F(XdmaTest, DmaGoesThroughH2cAndComesBackThroughC2h) {
  folder.add_card(0);
  auto card = open_card(0);
  uint8_t seed = 40;
  for (uint32_t channel : {0u, 1u}) {
    SCOPED_TRACE("channel " + std::to_string(channel));
    // Channel 1 starts 0x1001 past channel 0, so neither the offsets nor the 1001-byte length are
    // aligned.
    const uint32_t at = 0x12345 + channel * 0x1001;
    const auto data = pattern(1001, seed++);
    std::vector<uint8_t> out(data.size() + 1);
    std::memcpy(out.data() + 1, data.data(), data.size());
    // A write to the card goes through h2c_<channel>. The next check finds the bytes at that
    // offset in the card's memory.
    ASSERT_EQ(card->dma(true, channel, at, out.data() + 1, 1001, nullptr), 0u);
    EXPECT_EQ(folder.bytes(folder.memory(0), at, 1001), data);
    std::vector<uint8_t> back(1001 + 3);
    // The same bytes are read back through c2h_<channel> into a buffer three bytes off its start.
    ASSERT_EQ(card->dma(false, channel, at, back.data() + 3, 1001, nullptr), 0u);
    EXPECT_EQ(std::vector<uint8_t>(back.begin() + 3, back.end()), data);
  }
}

TEST_F(XdmaTest, ChannelsWithoutANodeAreRefused) {
  CardLayout layout;
  layout.channels = {{0, true}, {0, false}, {1, false}};  // no h2c 1
  folder.add_card(0, layout);
  auto card = open_card(0);
  // has_channel checks each direction on its own: c2h 1 exists while h2c 1 does not. Numbers past
  // the last node, up to UINT32_MAX, are false.
  EXPECT_TRUE(card->has_channel(0, true));
  EXPECT_TRUE(card->has_channel(0, false));
  EXPECT_FALSE(card->has_channel(1, true));
  EXPECT_TRUE(card->has_channel(1, false));
  EXPECT_FALSE(card->has_channel(2, false));
  EXPECT_FALSE(card->has_channel(4, true));
  EXPECT_FALSE(card->has_channel(UINT32_MAX, false));

  // The hooks are installed after the open, so the mapping is normal; here they only count I/O
  // calls.
  IoHookScope hooks;
  uint8_t buf[16] = {};
  std::string reason;
  EXPECT_EQ(card->dma(true, 1, 0, buf, sizeof buf, &reason), ADMXRC2_INVALID_DMA_CHANNEL);
  // The reason names the node that is absent.
  EXPECT_NE(reason.find(folder.path("dev/xdma0_h2c_1")), std::string::npos) << reason;
  EXPECT_EQ(card->dma(false, 4, 0, buf, sizeof buf, &reason), ADMXRC2_INVALID_DMA_CHANNEL);
  EXPECT_EQ(card->dma(true, UINT32_MAX, 0, buf, sizeof buf, &reason), ADMXRC2_INVALID_DMA_CHANNEL);
  EXPECT_TRUE(g_io.calls.empty());
  // The direction of channel 1 that does exist still works.
  EXPECT_EQ(card->dma(false, 1, 0, buf, sizeof buf, &reason), 0u) << reason;
}

TEST_F(XdmaTest, DmaRangeAndBufferAreCheckedBeforeAnyCall) {
  folder.add_card(0);
  auto card = open_card(0);
  IoHookScope hooks;
  uint8_t buf[16] = {};
  std::string reason;
  // 0xFFFFFF00 + 0x101 = 0x100000001, one byte past the 32-bit address space, so the transfer is
  // refused rather than wrapped.
  EXPECT_EQ(card->dma(true, 0, 0xFFFFFF00u, buf, 0x101, &reason), ADMXRC2_REGION_OUT_OF_RANGE);
  EXPECT_EQ(card->dma(false, 0, 0, nullptr, 16, &reason), ADMXRC2_NULL_POINTER);
  // Zero bytes with a null buffer at the last address succeeds. The null check applies only when
  // there are bytes to move, and address plus zero stays within 32 bits.
  EXPECT_EQ(card->dma(false, 0, 0xFFFFFFFFu, nullptr, 0, &reason), 0u);
  EXPECT_TRUE(g_io.calls.empty());
}

TEST_F(XdmaTest, DmaPastTheEndOfTheNodeFailsWhereItStopped) {
  CardLayout layout;
  layout.memory_size = 0x1000;
  folder.add_card(0, layout);
  auto card = open_card(0);
  std::vector<uint8_t> buf(100);
  std::string reason;
  // The node is 0x1000 bytes long, so a 100-byte read at 0xFD2 gets 46 bytes (0x1000 - 0xFD2 =
  // 0x2E). The next pread at 0x1000 returns 0, which counts as a failure, and the reason names
  // that address.
  EXPECT_EQ(card->dma(false, 1, 0xFD2, buf.data(), 100, &reason), ADMXRC2_IO_ERROR);
  EXPECT_EQ(reason, folder.path("dev/xdma0_c2h_1") + ": the driver moved no bytes at 0x00001000");
}

TEST_F(XdmaTest, DmaContinuesShortCountsAndInterruptions) {
  folder.add_card(0);
  auto card = open_card(0);
  const auto data = pattern(100, 77);
  {
    IoHookScope hooks;
    // Each call moves at most 7 bytes, and the very first one fails with EINTR.
    g_io.max_bytes = 7;
    g_io.interrupt_first = true;
    std::vector<uint8_t> out = data;
    ASSERT_EQ(card->dma(true, 0, 0x301, out.data(), 100, nullptr), 0u);
    EXPECT_EQ(g_io.calls.size(), 1u + 15u);  // the interrupted call, then 14 of 7 and one of 2
    // 14 calls of 7 bytes move 98, so the last call starts at 0x301 + 98 for the final 2 bytes.
    // The offset advances by each short count.
    EXPECT_EQ(g_io.calls.back().at, 0x301 + 98);
    EXPECT_EQ(g_io.calls.back().count, 2u);
  }
  // This is checked through the folder after the hook scope has ended.
  EXPECT_EQ(folder.bytes(folder.memory(0), 0x301, 100), data);
  IoHookScope hooks;
  g_io.max_bytes = 7;
  g_io.interrupt_first = true;
  std::vector<uint8_t> back(100);
  // The read back is split into short calls and interrupted in the same way.
  ASSERT_EQ(card->dma(false, 0, 0x301, back.data(), 100, nullptr), 0u);
  EXPECT_EQ(back, data);
}

TEST_F(XdmaTest, DmaFailuresGiveTheSystemsReasonAndTheAddress) {
  folder.add_card(0);
  auto card = open_card(0);
  for (bool to_card : {true, false}) {
    SCOPED_TRACE(to_card ? "to the card" : "from the card");
    IoHookScope hooks;
    g_io.max_bytes = 64;
    // The first call moves 64 bytes, so the failing second call starts at 0x100 + 64 = 0x140, the
    // address the reason must name.
    g_io.fail_call = 1;  // the second call, after 64 bytes
    std::vector<uint8_t> buf(256);
    std::string reason;
    EXPECT_EQ(card->dma(to_card, 1, 0x100, buf.data(), 256, &reason), ADMXRC2_IO_ERROR);
    EXPECT_EQ(reason, folder.path(to_card ? "dev/xdma0_h2c_1" : "dev/xdma0_c2h_1") +
                          ": Input/output error at 0x00000140");
    // Two calls: there is no retry after EIO.
    EXPECT_EQ(g_io.calls.size(), 2u);
  }
}

}  // namespace
