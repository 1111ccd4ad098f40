// Unit tests of the card library as the plug-ins load it (libovrix_vcard.so):
// OVRIX_BACKEND's choice between the virtual card and xdma cards, xdma cards
// over a folder of plain files that stands in for the driver's nodes, and the
// control requests that reach the virtual card alone.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "admxrc2.h"
#include "osevent_control.h"
#include "vcard_control.h"

namespace {

using St = ADMXRC2_STATUS;

std::string text(St st) { return ADMXRC2_GetStatusString(st); }

void set_env(const char *name, const char *value) {
  if (value == nullptr)
    unsetenv(name);
  else
    setenv(name, value, 1);
}

// A folder that stands in for a machine's /dev: xdma<N>_user of `bar` bytes
// for each N given.
struct XdmaRoot {
  std::string path;
  explicit XdmaRoot(const std::vector<uint32_t> &cards, size_t bar = 4096) {
    path = ::testing::TempDir() + "cardlib_xdma_XXXXXX";
    if (mkdtemp(&path[0]) == nullptr) {
      ADD_FAILURE() << "mkdtemp failed";
      return;
    }
    mkdir((path + "/dev").c_str(), 0755);
    for (uint32_t n : cards) {
      const std::string node = path + "/dev/xdma" + std::to_string(n) + "_user";
      int fd = ::open(node.c_str(), O_CREAT | O_RDWR, 0644);
      EXPECT_GE(fd, 0) << node;
      EXPECT_EQ(0, ftruncate(fd, static_cast<off_t>(bar)));
      ::close(fd);
      nodes.push_back(node);
    }
  }
  ~XdmaRoot() {
    for (const std::string &n : nodes) unlink(n.c_str());
    rmdir((path + "/dev").c_str());
    rmdir(path.c_str());
  }
  std::vector<std::string> nodes;
};

class Backends : public ::testing::Test {
 protected:
  void SetUp() override {
    set_env("OVRIX_BACKEND", nullptr);
    set_env("OVRIX_XDMA_ROOT", nullptr);
    vcard_reset();
  }
  void TearDown() override {
    vcard_reset();
    set_env("OVRIX_BACKEND", nullptr);
    set_env("OVRIX_XDMA_ROOT", nullptr);
    EXPECT_EQ(0u, osevent_live_count());
  }
};

TEST_F(Backends, TheVirtualCardIsTheDefault) {
  for (const char *value : {static_cast<const char *>(nullptr), "", "virtual"}) {
    SCOPED_TRACE(value == nullptr ? "unset" : value);
    set_env("OVRIX_BACKEND", value);
    EXPECT_STREQ("virtual", ovrix_backend_name());
    ADMXRC2_HANDLE h = 0;
    ASSERT_EQ(0u, ADMXRC2_OpenCard(5, &h));
    ADMXRC2_CARD_INFO info;
    ASSERT_EQ(0u, ADMXRC2_GetCardInfo(h, &info));
    EXPECT_EQ(15, info.BoardType);
    ASSERT_EQ(0u, ADMXRC2_CloseCard(h));
  }
}

// With no xdma card at all: the backend is chosen, the open finds nothing,
// and what the core keeps (journal, faults, handles, status texts) works on.
TEST_F(Backends, XdmaIsChosenAtTheOpenAndTheCoreWorksOnWithoutCards) {
  XdmaRoot empty({});
  set_env("OVRIX_XDMA_ROOT", empty.path.c_str());
  set_env("OVRIX_BACKEND", "xdma");
  EXPECT_STREQ("xdma", ovrix_backend_name());
  vcard_journal_enable(1);
  ADMXRC2_HANDLE h = 0x55;
  EXPECT_EQ(St{ADMXRC2_CARD_NOT_FOUND}, ADMXRC2_OpenCardByIndex(0, &h));
  EXPECT_EQ(St{ADMXRC2_CARD_NOT_FOUND}, ADMXRC2_OpenCard(0, &h));
  ASSERT_EQ(0, vcard_inject(VCARD_OP_OPEN_CARD, ADMXRC2_CARD_IN_USE, 1));
  EXPECT_EQ(St{ADMXRC2_CARD_IN_USE}, ADMXRC2_OpenCard(0, &h));
  EXPECT_EQ(0x55u, h);
  EXPECT_EQ(3u, vcard_journal_count());
  vcard_call last;
  ASSERT_EQ(1, vcard_journal_get(2, &last));
  EXPECT_EQ(VCARD_OP_OPEN_CARD, last.op);
  EXPECT_EQ(St{ADMXRC2_CARD_IN_USE}, last.result);
  EXPECT_EQ(0u, vcard_open_handles());
  EXPECT_EQ("This card's clocks are not set through ovrix", text(ADMXRC2_CLOCKS_NOT_SET));

  // The virtual card's model is out of reach, in every one of its requests.
  uint8_t byte = 0;
  ADMXRC2_CARD_INFO info{};
  ADMXRC2_SPACE_INFO space{};
  ADMXRC2_BANK_INFO bank{};
  vcard_design_info design;
  double hz;
  const int refusals[] = {
      vcard_peek(0, 0, &byte, 1),        vcard_poke(0, 0, &byte, 1),
      vcard_get_card_info(0, &info),     vcard_set_card_info(0, &info),
      vcard_set_space_info(0, 0, &space), vcard_set_bank_info(0, 0, &bank),
      vcard_set_configured(0, 1),        vcard_is_configured(0),
      vcard_get_clock(0, 0, &hz),        vcard_get_design_info(0, &design),
      vcard_set_cycle_limit(5),
  };
  for (int r : refusals) EXPECT_EQ(VCARD_NOT_VIRTUAL, r);
  EXPECT_EQ(St{ADMXRC2_NOT_VIRTUAL}, vcard_design_run(0, 1));
  EXPECT_EQ(St{ADMXRC2_NOT_VIRTUAL}, vcard_trace_start(0, "x.vcd"));
  EXPECT_EQ(St{ADMXRC2_NOT_VIRTUAL}, vcard_trace_stop(0));
  EXPECT_EQ(uint64_t{VCARD_DEFAULT_CYCLE_LIMIT}, vcard_cycle_limit()) << "untouched";

  // Back to the virtual card: the model as it was.
  set_env("OVRIX_BACKEND", "virtual");
  EXPECT_EQ(0, vcard_is_configured(0));
  ASSERT_EQ(0, vcard_get_card_info(0, &info));
  EXPECT_EQ(1001u, info.SerialNumber);
}

// Card 3 and card 9 of a folder of plain files: the xdma backend's cards
// through the core, as a script sees them.
TEST_F(Backends, XdmaCardsThroughTheCore) {
  XdmaRoot root({9, 3});
  set_env("OVRIX_XDMA_ROOT", root.path.c_str());
  set_env("OVRIX_BACKEND", "xdma");
  ADMXRC2_HANDLE a = 0, b = 0;
  ASSERT_EQ(0u, ADMXRC2_OpenCard(9, &a)) << text(ADMXRC2_OpenCard(9, &a));
  ASSERT_EQ(0u, ADMXRC2_OpenCardByIndex(1, &b)) << "the second in the list: card 9 again";
  EXPECT_EQ(1, vcard_card_index(a));
  EXPECT_EQ(1, vcard_card_index(b));

  ADMXRC2_CARD_INFO info;
  ASSERT_EQ(0u, ADMXRC2_GetCardInfo(a, &info));
  EXPECT_EQ(9u, info.CardID);
  EXPECT_EQ(64, info.BoardType);
  EXPECT_EQ(0, info.FPGAType);
  EXPECT_EQ(0u, info.NumClock);
  EXPECT_EQ(0u, info.NumBank);
  EXPECT_EQ(1u, info.NumSpace);
  ADMXRC2_SPACE_INFO space;
  EXPECT_EQ(0u, ADMXRC2_GetSpaceInfo(a, 0, &space));
  EXPECT_EQ(St{ADMXRC2_INVALID_INDEX}, ADMXRC2_GetSpaceInfo(a, 1, &space));
  ADMXRC2_BANK_INFO bank;
  EXPECT_EQ(St{ADMXRC2_INVALID_INDEX}, ADMXRC2_GetBankInfo(a, 0, &bank));
  double hz = 0;
  EXPECT_EQ(St{ADMXRC2_CLOCKS_NOT_SET}, ADMXRC2_SetClockRate(a, 0, 100e6, &hz));

  // The handles share the card: what one writes, the other reads; the FPGA
  // counts as configured without a bitstream.
  const uint32_t words[4] = {0xDEADBEEFu, 1, 2, 0xFFFFFFFFu};
  uint32_t back[4] = {};
  ASSERT_EQ(0u, ADMXRC2_Write(a, ADMXRC2_WIDTH_32, 0, 16, words, sizeof words));
  ASSERT_EQ(0u, ADMXRC2_Read(b, ADMXRC2_WIDTH_32, 0, 16, back, sizeof back));
  EXPECT_EQ(0, std::memcmp(words, back, sizeof words));
  EXPECT_EQ(St{ADMXRC2_REGION_OUT_OF_RANGE}, ADMXRC2_Read(a, ADMXRC2_WIDTH_32, 0, 4096, back, 4))
      << "programmed words stop at the end of the user BAR";

  // No DMA node: no channel; the mode word must name board type 64.
  HANDLE ev = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  const uint32_t mode = ADMXRC2_BuildDMAModeWord(info.BoardType, ADMXRC2_WIDTH_32, 0, 0x1C0);
  EXPECT_EQ(St{ADMXRC2_INVALID_DMA_CHANNEL},
            ADMXRC2_DoDMAImmediate(a, back, 16, 0x10000000u, 1, 0, mode, 0, 0, ev));
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(ev, 0));
  CloseHandle(ev);

  // No switch while they are open; the card goes with its last handle, and
  // the other card opens.
  set_env("OVRIX_BACKEND", "virtual");
  ADMXRC2_HANDLE v = 0;
  EXPECT_EQ(St{ADMXRC2_BACKEND_BUSY}, ADMXRC2_OpenCardByIndex(0, &v));
  EXPECT_EQ(
      "Cannot switch to the virtual backend while cards of the xdma backend are open: close "
      "them first",
      text(ADMXRC2_BACKEND_BUSY));
  EXPECT_STREQ("xdma", ovrix_backend_name());
  set_env("OVRIX_BACKEND", "xdma");
  ASSERT_EQ(0u, ADMXRC2_CloseCard(a));
  ASSERT_EQ(0u, ADMXRC2_Read(b, ADMXRC2_WIDTH_32, 0, 16, back, 4));
  ASSERT_EQ(0u, ADMXRC2_CloseCard(b));
  ADMXRC2_HANDLE c = 0;
  ASSERT_EQ(0u, ADMXRC2_OpenCardByIndex(0, &c));
  ASSERT_EQ(0u, ADMXRC2_GetCardInfo(c, &info));
  EXPECT_EQ(3u, info.CardID);
  // A reset closes it, whatever the backend.
  vcard_reset();
  EXPECT_EQ(0u, vcard_open_handles());
  EXPECT_EQ(St{ADMXRC2_INVALID_HANDLE}, ADMXRC2_GetCardInfo(c, &info));

  // Once none is open, the variable is read afresh.
  set_env("OVRIX_BACKEND", "virtual");
  ASSERT_EQ(0u, ADMXRC2_OpenCardByIndex(0, &v));
  ASSERT_EQ(0u, ADMXRC2_GetCardInfo(v, &info));
  EXPECT_EQ(11, info.BoardType);
}

TEST_F(Backends, AnUnknownBackendIsRefusedWithTheValuesItTakes) {
  set_env("OVRIX_BACKEND", "foo");
  EXPECT_EQ(nullptr, ovrix_backend_name());
  EXPECT_EQ("OVRIX_BACKEND is 'foo': it takes virtual or xdma", text(ADMXRC2_BAD_BACKEND));
  ADMXRC2_HANDLE h = 0;
  EXPECT_EQ(St{ADMXRC2_BAD_BACKEND}, ADMXRC2_OpenCardByIndex(0, &h));
  EXPECT_EQ("OVRIX_BACKEND is 'foo': it takes virtual or xdma", text(ADMXRC2_BAD_BACKEND));
  EXPECT_EQ(VCARD_NOT_VIRTUAL, vcard_set_configured(0, 1));
  // With a card of the virtual card open, an unknown value is refused all the same.
  set_env("OVRIX_BACKEND", nullptr);
  ASSERT_EQ(0u, ADMXRC2_OpenCardByIndex(0, &h));
  set_env("OVRIX_BACKEND", "XDMA");
  ADMXRC2_HANDLE other = 0;
  EXPECT_EQ(St{ADMXRC2_BAD_BACKEND}, ADMXRC2_OpenCardByIndex(1, &other));
  EXPECT_EQ("OVRIX_BACKEND is 'XDMA': it takes virtual or xdma", text(ADMXRC2_BAD_BACKEND));
  EXPECT_STREQ("virtual", ovrix_backend_name()) << "the backend of the open card";
  EXPECT_EQ(0, vcard_set_configured(0, 1));
}

}  // namespace
