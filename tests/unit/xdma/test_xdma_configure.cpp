// Unit tests of loading a bitstream onto an xdma card: the programmer of
// OVRIX_XDMA_PROGRAM, its arguments and failures, the remove/rescan writes and
// the card that does not come back.
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <signal.h>

#include "card_folder.hpp"
#include "xdma_card.hpp"
#include "xdma_status.hpp"

namespace {

using namespace ovrix::xdma;
using xdma_test::CardFolder;
using xdma_test::EnvVar;

// Each test starts with card 0 open and a small bitstream file, which the programmer is given by
// path.
class XdmaConfigureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder.add_card(0);
    folder.write("design.bit", "bits");
    bitstream = folder.path("design.bit");
    std::string reason;
    ASSERT_EQ(XdmaCard::open(folder.root(), 0, &card, &reason), 0u) << reason;
  }

  // The card answers: a word through the mapping and a DMA round trip.
  void expect_usable() {
    // One 32-bit word goes through the user node and one through channel 1's DMA pair. The card
    // must still be open and working after whatever configure did.
    uint32_t word = 0x12345678, back = 0;
    EXPECT_EQ(card->programmed(true, ADMXRC2_WIDTH_32, 0x40, &word, 4, nullptr), 0u);
    EXPECT_EQ(card->programmed(false, ADMXRC2_WIDTH_32, 0x40, &back, 4, nullptr), 0u);
    EXPECT_EQ(back, word);
    back = 0;
    EXPECT_EQ(card->dma(true, 1, 0x80, &word, 4, nullptr), 0u);
    EXPECT_EQ(card->dma(false, 1, 0x80, &back, 4, nullptr), 0u);
    EXPECT_EQ(back, word);
  }

  CardFolder folder;
  std::string bitstream;
  std::unique_ptr<XdmaCard> card;
};

TEST_F(XdmaConfigureTest, NeedsAProgrammer) {
  // An unset variable and an empty one both mean there is no programmer.
  for (const char *value : {static_cast<const char *>(nullptr), ""}) {
    EnvVar program("OVRIX_XDMA_PROGRAM", value);
    std::string reason;
    EXPECT_EQ(card->configure(bitstream.c_str(), &reason), ADMXRC2_NO_PROGRAMMER);
    EXPECT_FALSE(reason.empty());
  }
  // remove is still empty, so the refusal came before any sysfs write.
  EXPECT_EQ(folder.read(folder.sysfs(0, "remove")), "");
  expect_usable();
}

TEST_F(XdmaConfigureTest, NeedsAFileItCanRead) {
  // If the programmer ran, it would create "ran"; the check at the end of the test shows it never
  // did.
  EnvVar program("OVRIX_XDMA_PROGRAM", ("touch " + folder.path("ran")).c_str());
  const std::string missing = folder.path("missing.bit");
  std::string reason;
  EXPECT_EQ(card->configure(missing.c_str(), &reason), ADMXRC2_FILE_NOT_FOUND);
  EXPECT_EQ(reason, missing + ": No such file or directory");
  // A directory is refused as FILE_NOT_FOUND with the system's text for EISDIR, so the check is
  // more than whether the path exists.
  EXPECT_EQ(card->configure(folder.path("dev").c_str(), &reason), ADMXRC2_FILE_NOT_FOUND);
  EXPECT_EQ(reason, folder.path("dev") + ": Is a directory");
  // A null path gives NULL_POINTER.
  EXPECT_EQ(card->configure(nullptr, &reason), ADMXRC2_NULL_POINTER);
  EXPECT_NE(::access(folder.path("ran").c_str(), F_OK), 0) << "the programmer ran";
  expect_usable();
}

TEST_F(XdmaConfigureTest, AFailingProgrammerIsReportedAndTheCardKept) {
  struct Case {
    const char *program;
    const char *reason;
  };
  // Each reason is the exit status, or the signal with its number and name, followed by a line of
  // the programmer's output. The whitespace-only lines printed after "cable not found" are not the
  // line taken. With no output at all the reason says so.
  const Case cases[] = {
      {"echo starting; echo 'cable not found' >&2; printf '\\n  \\r\\n'; exit 3",
       "exit status 3: cable not found"},
      {"echo one; kill -9 $$", "killed by signal 9 (Killed): one"},
      {"exit 1", "exit status 1 (it printed nothing)"},
  };
  // The open descriptors are recorded first. They must be the same afterwards, so a failed load
  // neither closes nor reopens the card.
  const auto descriptors = folder.open_descriptors();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.program);
    EnvVar program("OVRIX_XDMA_PROGRAM", c.program);
    std::string reason;
    EXPECT_EQ(card->configure(bitstream.c_str(), &reason), ADMXRC2_PROGRAM_FAILED);
    EXPECT_EQ(reason, c.reason);
  }
  // Neither remove nor rescan is written when the programmer fails.
  EXPECT_EQ(folder.read(folder.sysfs(0, "remove")), "");
  EXPECT_EQ(folder.read(folder.path("sys/bus/pci/rescan")), "");
  EXPECT_EQ(folder.open_descriptors(), descriptors);
  expect_usable();
}

// The host's Ctrl-C: yes from the third question on.
int g_asked = 0;
// Answers yes from the third call on. g_asked is global, so each test that uses this must reset it
// to 0 first.
int interrupt_on_third_ask() { return ++g_asked >= 3; }

TEST_F(XdmaConfigureTest, AnInterruptStopsTheProgrammerAndWhatItStarted) {
  // The programmer starts a child of its own, which a SIGTERM to the shell
  // alone would leave running; the shell ignores SIGTERM and ends well once
  // its child is gone: the load fails all the same.
  const std::string pidfile = folder.path("child.pid");
  EnvVar program("OVRIX_XDMA_PROGRAM",
                 ("echo flashing; sleep 60 & echo $! > " + pidfile + "; trap '' TERM; wait").c_str());
  g_asked = 0;
  std::string reason;
  EXPECT_EQ(card->configure(bitstream.c_str(), &reason, &interrupt_on_third_ask),
            ADMXRC2_PROGRAM_FAILED);
  // The shell ignores TERM and exits 0 once its child is gone. The load still fails because of the
  // interrupt, and the reason keeps the exit status and the "flashing" line.
  EXPECT_EQ(reason, "interrupted by the user (Ctrl-C), it was stopped: exit status 0: flashing");
  // This is the pid of the background sleep, as the programmer's shell wrote it.
  const pid_t child = static_cast<pid_t>(std::stol(folder.read(pidfile)));
  // Waits at most 100 times 10 ms. kill with signal 0 sends nothing; it only tests whether the
  // process still exists.
  for (int i = 0; i < 100 && ::kill(child, 0) == 0; i++) ::usleep(10000);  // reaped by init
  EXPECT_NE(::kill(child, 0), 0) << "the programmer's child still runs";
  EXPECT_EQ(folder.read(folder.sysfs(0, "remove")), "");
  expect_usable();
}

TEST_F(XdmaConfigureTest, TheProgrammerGetsFileAndCardAsArgumentsOnly) {
  folder.add_card(3);
  std::unique_ptr<XdmaCard> three;
  ASSERT_EQ(XdmaCard::open(folder.root(), 3, &three, nullptr), 0u);
  // The name holds quotes, $(), backticks and spaces. It must reach the programmer unchanged as
  // $1, and none of the commands inside it may run, in the folder or in the current directory.
  const std::string name = "it's \"a\" $(touch pwned); `touch pwned` b.bit";
  folder.write(name, "bits");
  const std::string file = folder.path(name);
  // The programmer records "$1|$2" and a listing of its open descriptors.
  EnvVar program("OVRIX_XDMA_PROGRAM",
                 ("printf '%s|%s\\n' \"$1\" \"$2\" > " + folder.path("args") + "; ls -l /proc/$$/fd > " +
                  folder.path("fds"))
                     .c_str());
  std::string reason;
  ASSERT_EQ(three->configure(file.c_str(), &reason), 0u) << reason;

  // $2 is the card number, 3.
  EXPECT_EQ(folder.read(folder.path("args")), file + "|3\n");
  EXPECT_NE(::access(folder.path("pwned").c_str(), F_OK), 0);
  EXPECT_NE(::access("pwned", F_OK), 0);
  const std::string fds = folder.read(folder.path("fds"));
  // Standard input is /dev/null, and none of the programmer's descriptors is a node of either open
  // card.
  EXPECT_NE(fds.find(" 0 -> /dev/null"), std::string::npos) << fds;
  EXPECT_EQ(fds.find(folder.path("dev/")), std::string::npos) << "a card node reached it:\n" << fds;
  // Only card 3's remove is written, plus the bus-wide rescan.
  EXPECT_EQ(folder.read(folder.sysfs(3, "remove")), "1");
  EXPECT_EQ(folder.read(folder.path("sys/bus/pci/rescan")), "1");
  EXPECT_EQ(folder.read(folder.sysfs(0, "remove")), "") << "another card's device was removed";

  // Back, open, locked and mapped again.
  ASSERT_TRUE(three->mapped());
  ADMXRC2_CARD_INFO info;
  three->card_info(&info);
  EXPECT_EQ(info.CardID, 3u);
  EXPECT_EQ(info.NumDMAChannel, 2u);
  std::unique_ptr<XdmaCard> again;
  // After the load, card 3 holds its lock again.
  EXPECT_EQ(XdmaCard::open(folder.root(), 3, &again, nullptr), ADMXRC2_CARD_IN_USE);
  // Ten descriptors: cards 0 and 3 each hold a user node and four channel nodes.
  EXPECT_EQ(folder.open_descriptors().size(), 10u);  // five nodes of each card
  // The swap makes expect_usable work on card 3.
  std::swap(card, three);
  expect_usable();
}

TEST_F(XdmaConfigureTest, RemoveAndRescanWrites) {
  struct Case {
    const char *name;
    bool remove_is_directory, files_missing;
    uint32_t status;
  };
  const Case cases[] = {
      {"plain files", false, false, 0},
      {"no files: passed over", false, true, 0},
      {"remove cannot be written", true, false, ADMXRC2_CARD_GONE},
  };
  EnvVar program("OVRIX_XDMA_PROGRAM", "true");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // First removes whatever the previous case left at these paths, file or directory, then builds
    // this case's state.
    const std::string remove = folder.sysfs(0, "remove"), rescan = folder.path("sys/bus/pci/rescan");
    ::unlink(remove.c_str());
    ::unlink(rescan.c_str());
    ::rmdir(remove.c_str());
    if (c.remove_is_directory) {
      ASSERT_EQ(::mkdir(remove.c_str(), 0755), 0);
    } else if (!c.files_missing) {
      folder.write("sys/class/xdma/xdma0_user/device/remove", "");
    }
    if (!c.files_missing) folder.write("sys/bus/pci/rescan", "");

    std::string reason;
    EXPECT_EQ(card->configure(bitstream.c_str(), &reason), c.status) << reason;
    if (c.status == 0) {
      // When the files are missing, the load passes them over and does not create them, so both
      // stay missing.
      EXPECT_EQ(folder.read(remove), c.files_missing ? "<missing>" : "1");
      EXPECT_EQ(folder.read(rescan), c.files_missing ? "<missing>" : "1");
      expect_usable();
    } else {
      // The reason names the remove file, gives the system's text, and adds that the step needs
      // root.
      EXPECT_EQ(reason, "cannot write 1 to " + remove +
                            ": Is a directory (removing and rescanning a PCI device needs root)");
      // When remove cannot be written, the card has already been closed, and no descriptor is left
      // open.
      EXPECT_TRUE(folder.open_descriptors().empty());
    }
  }
}

TEST_F(XdmaConfigureTest, ACardThatDoesNotComeBackIsGoneUntilLoadedAgain) {
  // Limits the wait for the user node to reappear to 100 ms.
  EnvVar bound("OVRIX_XDMA_RESCAN_MS", "100");
  {
    // The programmer deletes the user node of the card given as $2, so after the rescan that node
    // never comes back.
    EnvVar program("OVRIX_XDMA_PROGRAM", ("rm " + folder.path("dev/xdma") + "\"$2\"_user").c_str());
    std::string reason;
    EXPECT_EQ(card->configure(bitstream.c_str(), &reason), ADMXRC2_CARD_GONE);
    EXPECT_EQ(reason, folder.user(0) + " did not appear (waited 100 ms)");
  }
  // The lost card has closed every node.
  EXPECT_TRUE(folder.open_descriptors().empty());
  uint32_t word = 0;
  std::string reason;
  // Both word access and DMA then report CARD_GONE.
  EXPECT_EQ(card->programmed(false, ADMXRC2_WIDTH_32, 0, &word, 4, &reason), ADMXRC2_CARD_GONE);
  EXPECT_NE(reason.find(folder.user(0)), std::string::npos) << reason;
  EXPECT_EQ(card->dma(false, 0, 0, &word, 4, &reason), ADMXRC2_CARD_GONE);
  // As it last was: the core's checks still let the calls through to say so.
  EXPECT_EQ(card->bar_size(), 0x10000u);
  EXPECT_TRUE(card->has_channel(0, false));

  // Recreating a 64 KiB user node and loading again brings the card back, so gone lasts only until
  // the next successful configure.
  folder.write("dev/xdma0_user", std::string(0x10000, '\0'));
  EnvVar program("OVRIX_XDMA_PROGRAM", "true");
  ASSERT_EQ(card->configure(bitstream.c_str(), &reason), 0u) << reason;
  expect_usable();
}

}  // namespace
