// Tests of ovrix-xdma-sim through its mounted nodes, as a program of one's
// own reaches the xdma driver: open, pread, pwrite. Each suite runs under
// with_stand_in.sh, which starts the stand-in as CMakeLists.txt says, and
// finds it through XDMA_SIM_ROOT (its folder), XDMA_SIM_STDERR (what it
// prints) and XDMA_SIM (the program, for --load).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

// The probe's address map (tests/designs/axi_probe.sv).
constexpr uint32_t kSlverr = 0x01000000, kDecerr = 0x01800000, kLog = 0x02000000;
constexpr uint32_t kLogCount = 0x03000000, kCycles = 0x0300000C, kFinish = 0x03000014;
constexpr uint32_t kStop = 0x03000018, kHang = 0x03800000;
constexpr uint64_t kMiB = 1 << 20;

std::string env(const char *name) {
  const char *v = std::getenv(name);
  return v != nullptr ? v : "";
}

std::string design(const char *name) { return std::string(OVRIX_DESIGN_DIR "/") + name + ".ovsim"; }

std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool contains(const std::string &text, const std::string &part) {
  return text.find(part) != std::string::npos;
}

class Fd {
 public:
  Fd(const std::string &path, int flags) : fd_(::open(path.c_str(), flags | O_CLOEXEC)) {
    EXPECT_GE(fd_, 0) << path << ": " << std::strerror(errno);
  }
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// What a pread or pwrite of a node did: the bytes moved, or -errno.
long io(const std::string &path, bool write, uint64_t pos, void *buf, size_t len) {
  Fd fd(path, write ? O_WRONLY : O_RDONLY);
  ssize_t n = write ? ::pwrite(fd.get(), buf, len, static_cast<off_t>(pos))
                    : ::pread(fd.get(), buf, len, static_cast<off_t>(pos));
  return n < 0 ? -errno : n;
}

// The stand-in's card: its folder and its number, as the suite started it.
struct Card {
  unsigned n;
  std::string root = env("XDMA_SIM_ROOT");

  std::string node(const std::string &name) const {
    return root + "/dev/xdma" + std::to_string(n) + "_" + name;
  }
  std::string sys(const std::string &file) const {
    return root + "/sys/class/xdma/xdma" + std::to_string(n) + "_user/device/" + file;
  }
  long word(bool write, uint64_t pos, uint32_t *value) const {
    return io(node("user"), write, pos, value, 4);
  }
  uint32_t read_word(uint64_t pos) const {
    uint32_t v = 0xDEADBEEF;
    EXPECT_EQ(4, word(false, pos, &v)) << "user node at " << pos;
    return v;
  }
  long dma(bool write, uint64_t addr, void *buf, size_t len, int channel = 0) const {
    return io(node((write ? "h2c_" : "c2h_") + std::to_string(channel)), write, addr, buf, len);
  }
  void put(uint64_t addr, std::vector<uint8_t> bytes) const {
    ASSERT_EQ(static_cast<long>(bytes.size()), dma(true, addr, bytes.data(), bytes.size()));
  }
  std::vector<uint8_t> get(uint64_t addr, size_t len) const {
    std::vector<uint8_t> out(len);
    EXPECT_EQ(static_cast<long>(len), dma(false, addr, out.data(), len));
    return out;
  }
  uint32_t get32(uint32_t addr) const {
    uint32_t v = 0;
    EXPECT_EQ(4, dma(false, addr, &v, 4));
    return v;
  }
  void put32(uint32_t addr, uint32_t v) const {
    ASSERT_EQ(4, dma(true, addr, &v, 4));
  }
};

// What the stand-in printed on its standard error since the mark.
class StandInLog {
 public:
  StandInLog() : path_(env("XDMA_SIM_STDERR")), mark_(read_file(path_).size()) {}
  std::string since() const { return read_file(path_).substr(mark_); }

 private:
  std::string path_;
  size_t mark_;
};

std::string quoted(const std::string &s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// `ovrix-xdma-sim --load FILE ROOT`: its exit status and what it printed.
int load(const Card &card, const std::string &file, std::string *printed) {
  const std::string command =
      quoted(env("XDMA_SIM")) + " --load " + quoted(file) + " " + quoted(card.root) + " 2>&1";
  FILE *p = ::popen(command.c_str(), "r");
  printed->clear();
  char buf[512];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) printed->append(buf, n);
  const int st = ::pclose(p);
  return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}

std::vector<uint8_t> pattern(size_t n, uint32_t seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; i++) v[i] = static_cast<uint8_t>((i * 2654435761u + seed) >> 13);
  return v;
}

std::set<std::string> listing(const std::string &dir) {
  std::set<std::string> names;
  DIR *d = ::opendir(dir.c_str());
  EXPECT_NE(nullptr, d) << dir;
  if (d == nullptr) return names;
  while (dirent *e = ::readdir(d)) names.insert(e->d_name);
  ::closedir(d);
  return names;
}

// ---- The probe: --design axi_probe.ovsim --cycle-limit 2000 (card 0, 2 channels) ----

const Card kProbe{0};

TEST(Probe, NodesAndSysfsAsTheDriverShowsThem) {
  EXPECT_EQ((std::set<std::string>{".", "..", ".ovrix-xdma-sim", "xdma0_user", "xdma0_h2c_0",
                                   "xdma0_c2h_0", "xdma0_h2c_1", "xdma0_c2h_1"}),
            listing(kProbe.root + "/dev"));
  for (const char *file : {"vendor", "device", "subsystem_vendor", "subsystem_device", "revision"}) {
    const std::string text = read_file(kProbe.sys(file));
    EXPECT_EQ(0u, text.rfind("0x", 0)) << file << ": " << text;
    EXPECT_EQ(1, std::count(text.begin(), text.end(), '\n')) << file;
  }
  unsigned long long start = 0, end = 0, flags = 0;
  ASSERT_EQ(3, std::sscanf(read_file(kProbe.sys("resource")).c_str(), "0x%llx 0x%llx 0x%llx",
                           &start, &end, &flags));
  EXPECT_EQ(kMiB, end - start + 1);  // the default --user-size
  EXPECT_EQ(0x200u, flags & 0x200u);  // memory
  for (const std::string &empty : {kProbe.sys("remove"), kProbe.root + "/sys/bus/pci/rescan"}) {
    EXPECT_EQ(0, ::access(empty.c_str(), W_OK)) << empty;
  }

  // The user node cannot be mapped: ovrix falls back to 32-bit words.
  Fd user(kProbe.node("user"), O_RDWR);
  void *p = ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, user.get(), 0);
  EXPECT_EQ(MAP_FAILED, p);
  if (p != MAP_FAILED) ::munmap(p, 4096);
}

TEST(Probe, RefusalsAreEinval) {
  struct Case {
    const char *node;
    bool write;
    size_t len;
    uint64_t pos;
  } cases[] = {
      {"user", false, 2, 0},     {"user", true, 2, 0},          // 2 bytes
      {"user", false, 4, 2},     {"user", true, 4, 2},          // position 2
      {"user", false, 8, 0},     {"user", true, 1, 3},          // 8 bytes, 1 byte
      {"user", false, 4, kMiB},  {"user", true, 4, kMiB},       // past the BAR
      {"c2h_0", true, 4, 0},     {"h2c_1", false, 4, 0},        // against the direction
      {"c2h_0", false, 8, 0xFFFFFFFCull},                       // past 4 GiB
  };
  for (const Case &c : cases) {
    std::vector<uint8_t> buf(c.len);
    Fd fd(kProbe.node(c.node), O_RDWR);
    ssize_t n = c.write ? ::pwrite(fd.get(), buf.data(), c.len, static_cast<off_t>(c.pos))
                        : ::pread(fd.get(), buf.data(), c.len, static_cast<off_t>(c.pos));
    EXPECT_EQ(-1, n) << c.node << (c.write ? " write " : " read ") << c.len << " at " << c.pos;
    EXPECT_EQ(EINVAL, errno) << c.node << " " << c.len << " at " << c.pos;
  }
}

// One handshake of the probe's log.
struct Entry {
  uint32_t kind, len, size, strb, last, value;
};

std::vector<Entry> probe_log() {
  const uint32_t count = kProbe.get32(kLogCount);
  std::vector<uint32_t> words(4 * count);
  EXPECT_EQ(static_cast<long>(16 * count), kProbe.dma(false, kLog, words.data(), 16 * count));
  std::vector<Entry> out;
  for (uint32_t i = 0; i < count; i++) {
    const uint32_t w = words[4 * i];
    out.push_back({w >> 28, (w >> 16) & 0xFF, (w >> 12) & 7, (w >> 4) & 0xF, w & 1,
                   words[4 * i + 1]});
  }
  return out;
}

TEST(Probe, TransactionsAreTheInProcessCards) {
  // Bytes around the write, to show that the strobes leave them alone.
  kProbe.put(0xFF0, std::vector<uint8_t>(0x20, 0xEE));
  kProbe.put32(kLogCount, 0);  // empties the log

  const std::vector<uint8_t> data = pattern(16, 1);
  kProbe.put(0xFFA, data);              // across the 4 KiB boundary, unaligned both ends
  uint32_t v = 0xC0FFEE00;
  ASSERT_EQ(4, kProbe.word(true, 0x200, &v));
  EXPECT_EQ(0xC0FFEE00u, kProbe.read_word(0x200));

  // Bursts of the card's DMA (never across 4 KiB), strobes at the ends;
  // a user node access is one 32-bit transaction of one beat.
  std::vector<std::vector<uint32_t>> addresses, strobes;
  for (const Entry &e : probe_log()) {
    if (e.kind == 2) strobes.push_back({e.strb, e.last});
    else addresses.push_back({e.kind, e.value, e.len, e.size});
  }
  EXPECT_EQ((std::vector<std::vector<uint32_t>>{
                {1, 0xFF8, 1, 2}, {1, 0x1000, 2, 2}, {1, 0x200, 0, 2}, {3, 0x200, 0, 2}}),
            addresses);
  EXPECT_EQ((std::vector<std::vector<uint32_t>>{
                {0xC, 0}, {0xF, 1}, {0xF, 0}, {0xF, 0}, {0x3, 1}, {0xF, 1}}),
            strobes);

  std::vector<uint8_t> expect(0x20, 0xEE);
  std::copy(data.begin(), data.end(), expect.begin() + 0xA);
  EXPECT_EQ(expect, kProbe.get(0xFF0, 0x20));
}

TEST(Probe, LargeTransfersAndStateOutliveOpens) {
  // The probe's 64 KiB of RAM repeat through its first 16 MiB: a pattern
  // with that period reads back whole. 2 MiB and a few bytes, at an odd
  // address, come to the stand-in in pieces the kernel makes.
  const size_t len = 2 * kMiB + 5;
  const uint64_t at = 0x3;
  std::vector<uint8_t> out(len);
  for (size_t i = 0; i < len; i++) {
    const uint32_t a = static_cast<uint32_t>((at + i) & 0xFFFF);
    out[i] = static_cast<uint8_t>(a * 2654435761u >> 11);
  }
  ASSERT_EQ(static_cast<long>(len), kProbe.dma(true, at, out.data(), len, 1));
  EXPECT_TRUE(out == kProbe.get(at, len));  // another channel, another open

  // Several openers at once, one of them another process.
  Fd a(kProbe.node("user"), O_RDWR), b(kProbe.node("user"), O_RDWR);
  uint32_t v = 0x600DF00D, w = 0;
  const pid_t child = ::fork();
  if (child == 0) _exit(::pwrite(a.get(), &v, 4, 0x40) == 4 ? 0 : 1);
  int st = 0;
  ASSERT_EQ(child, ::waitpid(child, &st, 0));
  EXPECT_EQ(0, st);
  EXPECT_EQ(4, ::pread(b.get(), &w, 4, 0x40));
  EXPECT_EQ(v, w);
}

TEST(Probe, FailuresOfTheDesignAreEioWithTheReason) {
  struct Case {
    bool write;
    uint32_t addr;
    size_t len;
    const char *node, *says, *where;
  } cases[] = {
      {false, kSlverr + 8, 8, "xdma0_c2h_0", "SLVERR (slave error)", "read at 0x01000008"},
      {true, kDecerr, 12, "xdma0_h2c_0", "DECERR (decode error)", "write at 0x01800000"},
      {false, kHang, 4, "xdma0_c2h_0", "within the cycle limit",
       "a read at 0x03800000 waited 2000 cycles of aclk for arready"},
      {true, kHang + 0x100, 4, "xdma0_h2c_0", "within the cycle limit",
       "a write at 0x03800100 waited 2000 cycles of aclk for awready"},
  };
  for (const Case &c : cases) {
    StandInLog log;
    std::vector<uint8_t> buf(c.len);
    EXPECT_EQ(-EIO, kProbe.dma(c.write, c.addr, buf.data(), c.len)) << c.says;
    const std::string said = log.since();
    EXPECT_EQ(0u, said.rfind(std::string("ovrix-xdma-sim: ") + c.node + ": ", 0)) << said;
    EXPECT_TRUE(contains(said, c.says) && contains(said, c.where)) << said;
    EXPECT_EQ(1, std::count(said.begin(), said.end(), '\n')) << said;
  }
  // The design goes on after each.
  kProbe.put32(0x80, 0x12345678);
  EXPECT_EQ(0x12345678u, kProbe.read_word(0x80));
}

// ---- Ends and loads: --design axi_probe.ovsim (card 0), one stand-in for the suite ----

TEST(Loads, EndedDesignFailsEveryRequestUntilALoad) {
  struct Ender {
    uint32_t addr;
    const char *says;
  } enders[] = {{kFinish, "$finish"}, {kStop, "$stop"}};
  for (const Ender &e : enders) {
    StandInLog log;
    uint32_t one = 1;
    EXPECT_EQ(-EIO, kProbe.dma(true, e.addr, &one, 4)) << e.says;
    EXPECT_TRUE(contains(log.since(), e.says)) << log.since();
    uint32_t v = 0;
    EXPECT_EQ(-EIO, kProbe.word(false, 0, &v));
    EXPECT_EQ(-EIO, kProbe.dma(false, 0, &v, 4));
    EXPECT_EQ(-EIO, kProbe.dma(true, 0, &v, 4));
    EXPECT_TRUE(contains(log.since(), "xdma0_user: a read of 4 bytes at 0x00000000 (AXI "
                                      "0x00000000): The FPGA is not configured"))
        << log.since();

    std::string printed;
    EXPECT_EQ(0, load(kProbe, design("axi_probe"), &printed)) << printed;
    EXPECT_EQ(4, kProbe.word(false, 0, &v));
    EXPECT_LT(kProbe.get32(kCycles), 100u);  // a fresh reset
  }
}

TEST(Loads, AnotherDesignReplacesTheOneServedAndFailedLoadsLeaveIt) {
  std::string printed;
  ASSERT_EQ(0, load(kProbe, design("ovrix_template"), &printed)) << printed;
  {
    Fd control(kProbe.root + "/dev/.ovrix-xdma-sim", O_RDONLY);
    char text[512] = "";
    EXPECT_GT(::pread(control.get(), text, sizeof text - 1, 0), 0);
    EXPECT_TRUE(contains(text, "serving design " + design("ovrix_template"))) << text;
  }
  uint32_t v = 42;
  ASSERT_EQ(4, kProbe.word(true, 8, &v));
  EXPECT_EQ(42u, kProbe.read_word(8));
  EXPECT_EQ(-EIO, kProbe.word(false, 0x20, &v));  // the template decodes 0x00-0x1C alone

  const std::string not_a_design = ::testing::TempDir() + "xdma_sim_not_a_design.ovsim";
  std::ofstream(not_a_design) << "not a shared object\n";
  struct Refused {
    std::string file, says;
  } refused[] = {
      {not_a_design, "Cannot load the simulated design file"},
      {"/nonexistent/x.ovsim", "No such file"},
  };
  for (const Refused &r : refused) {
    StandInLog log;
    EXPECT_NE(0, load(kProbe, r.file, &printed)) << r.file;
    EXPECT_EQ(0u, printed.rfind("ovrix-xdma-sim: cannot load " + r.file + ": ", 0)) << printed;
    EXPECT_TRUE(contains(printed, r.says)) << printed;
    EXPECT_TRUE(contains(log.since(), r.says)) << log.since();
    EXPECT_EQ(42u, kProbe.read_word(8));  // the template serves on, as it was
  }
  std::remove(not_a_design.c_str());

  // Requests the control node does not take.
  for (const char *request : {"load relative/x.ovsim\n", "unload\n"}) {
    Fd control(kProbe.root + "/dev/.ovrix-xdma-sim", O_RDWR);
    EXPECT_EQ(-1, ::write(control.get(), request, std::strlen(request))) << request;
    EXPECT_EQ(EINVAL, errno) << request;
  }
}

// ---- Plain memory: --memory 64K --card 7 --channels 1 --user-base 0x1000 --user-size 0x2000 ----

const Card kMemory{7};

TEST(Memory, UserNodeAndChannelsShareOneMemory) {
  EXPECT_EQ((std::set<std::string>{".", "..", ".ovrix-xdma-sim", "xdma7_user", "xdma7_h2c_0",
                                   "xdma7_c2h_0"}),
            listing(kMemory.root + "/dev"));
  unsigned long long start = 0, end = 0;
  ASSERT_EQ(2, std::sscanf(read_file(kMemory.sys("resource")).c_str(), "0x%llx 0x%llx", &start,
                           &end));
  EXPECT_EQ(0x2000u, end - start + 1);

  uint32_t v = 0xA1B2C3D4;
  ASSERT_EQ(4, kMemory.word(true, 0x8, &v));
  EXPECT_EQ(0xA1B2C3D4u, kMemory.get32(0x1008));  // position 8 is address user-base + 8
  kMemory.put32(0x2ffc, 0x0BADCAFE);
  EXPECT_EQ(0x0BADCAFEu, kMemory.read_word(0x1ffc));

  const std::vector<uint8_t> data = pattern(5000, 7);
  kMemory.put(0x4001, data);
  EXPECT_EQ(data, kMemory.get(0x4001, data.size()));

  StandInLog log;
  std::vector<uint8_t> buf(8);
  EXPECT_EQ(-EIO, kMemory.dma(false, 0xFFFC, buf.data(), 8));  // past its 64 KiB
  EXPECT_TRUE(contains(log.since(), "xdma7_c2h_0: a read of 8 bytes at 0x0000fffc: Nothing "
                                    "answers at 0x00010000"))
      << log.since();
  EXPECT_EQ(-EINVAL, kMemory.word(false, 0x2000, &v));  // past the 8 KiB BAR
}

}  // namespace

int main(int argc, char **argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (env("XDMA_SIM_ROOT").empty() || env("XDMA_SIM_STDERR").empty() || env("XDMA_SIM").empty()) {
    std::fprintf(stderr, "run under with_stand_in.sh (it sets XDMA_SIM_ROOT, XDMA_SIM_STDERR "
                         "and XDMA_SIM)\n");
    return 2;
  }
  return RUN_ALL_TESTS();
}
