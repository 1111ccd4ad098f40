// main.cpp - ovrix-xdma-sim: serves the xdma driver's device nodes of one
// card from a simulated design (or plain memory), so that programs written
// against the driver run unchanged against the design's RTL.
//
//   ovrix-xdma-sim [--design FILE.ovsim | --memory BYTES] [--card N] [--channels K]
//                  [--user-base ADDR] [--user-size BYTES] [--cycle-limit N]
//                  [--trace FILE] ROOT
//   ovrix-xdma-sim --load FILE.ovsim ROOT
//
// The first form mounts ROOT/dev and writes ROOT/sys; the second asks the
// stand-in that serves ROOT to load another design (see doc/xdma-sim.md).
#include <fcntl.h>
#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "server.hpp"
#include "target.hpp"

namespace {

using xdmasim::Config;

// The 32-bit AXI address space, 4 GiB. --memory and --user-size may equal it, --user-base must lie
// below it, and base plus size must not pass it.
constexpr uint64_t kAxiSpace = uint64_t{1} << 32;
// Used when neither --design nor --memory is given.
constexpr uint64_t kDefaultMemory = uint64_t{64} << 20;  // as the virtual card's local space
// Highest --channels value; each channel adds one h2c and one c2h node.
constexpr uint32_t kMaxChannels = 4;

const char kUsage[] =
    "usage: ovrix-xdma-sim [--design FILE.ovsim | --memory BYTES] [--card N] [--channels K]\n"
    "                      [--user-base ADDR] [--user-size BYTES] [--cycle-limit N]\n"
    "                      [--trace FILE] ROOT\n"
    "       ovrix-xdma-sim --load FILE.ovsim ROOT\n"
    "\n"
    "Serves the xdma driver's nodes of card N in ROOT/dev (xdmaN_user, xdmaN_h2c_k,\n"
    "xdmaN_c2h_k for k < K) and its sysfs files in ROOT/sys, from a simulated design\n"
    "or from plain memory (64 MiB when neither is named), until SIGINT or SIGTERM.\n"
    "Then OVRIX_BACKEND=xdma OVRIX_XDMA_ROOT=ROOT points ovrix at it.\n"
    "\n"
    "  --design FILE     a design file made by ovrix_simbuild\n"
    "  --memory BYTES    plain memory at AXI address 0\n"
    "  --card N          the card's number (default 0)\n"
    "  --channels K      DMA channels, 0 to 4 (default 2)\n"
    "  --user-base ADDR  AXI address of the user node's position 0 (default 0)\n"
    "  --user-size BYTES the user BAR's size (default 1M)\n"
    "  --cycle-limit N   cycles of aclk a transaction may wait (default 1000000)\n"
    "  --trace FILE      the design's waveform, from its reset to the exit\n"
    "  --load FILE       load FILE on the stand-in serving ROOT, reset it, and exit\n"
    "Numbers: decimal or 0x hexadecimal, BYTES with an optional K, M or G (x1024).\n";

// Exit status 2 marks bad usage; load and serve failures exit with 1.
int usage_error(const std::string &why) {
  std::fprintf(stderr, "ovrix-xdma-sim: %s\n%s", why.c_str(), kUsage);
  return 2;
}

// A number as the options take it: decimal or 0x..., with K, M, G suffixes
// when `sizes`. False when it is not one.
bool parse_number(const char *text, bool sizes, uint64_t *out) {
  // A leading '-' is refused because strtoull would accept it and negate the value, turning "-1"
  // into ULLONG_MAX.
  if (text == nullptr || *text == '\0' || *text == '-') return false;
  errno = 0;
  char *end = nullptr;
  // Base 0 takes decimal and 0x hexadecimal, and also reads a leading 0 as octal, so "010" gives
  // 8.
  unsigned long long v = std::strtoull(text, &end, 0);
  if (errno != 0 || end == text) return false;
  unsigned shift = 0;
  // A suffix counts only as the single last character. In "4KB" the 'K' is not last, so *end stays
  // 'K' and the check below refuses it. "64M" gives v = 64 and shift = 20, so the result is
  // 67108864.
  if (sizes && *end != '\0' && end[1] == '\0') {
    switch (*end) {
      case 'k': case 'K': shift = 10; break;
      case 'm': case 'M': shift = 20; break;
      case 'g': case 'G': shift = 30; break;
      default: return false;
    }
    end++;
  }
  // Refuses trailing text, and any value that would lose bits when shifted. With G, anything above
  // 2^34 - 1 fails.
  if (*end != '\0' || (shift != 0 && v > (ULLONG_MAX >> shift))) return false;
  *out = static_cast<uint64_t>(v) << shift;
  return true;
}

// Joins a relative path to the working directory without normalising it. If getcwd fails, the path
// comes back unchanged.
std::string absolute(const std::string &path) {
  if (!path.empty() && path[0] == '/') return path;
  char cwd[PATH_MAX];
  if (::getcwd(cwd, sizeof cwd) == nullptr) return path;
  return std::string(cwd) + "/" + path;
}

// Makes every prefix that ends before a '/' and then the whole path. Starting at 1 skips the empty
// prefix of a leading '/'. "/a/b" makes "/a", then "/a/b". EEXIST is accepted so existing folders
// pass.
bool make_dirs(const std::string &path) {
  for (size_t i = 1; i <= path.size(); i++) {
    if (i < path.size() && path[i] != '/') continue;
    const std::string part = path.substr(0, i);
    if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  return true;
}

// True only if the file opened and the text went out. An empty text still leaves an empty,
// truncated file.
bool write_file(const std::string &path, const std::string &text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out);
}

// Pads to `digits` hex digits: hex_line(0x1234, 4) gives "0x1234\n" and hex_line(0, 2) gives
// "0x00\n".
std::string hex_line(uint64_t v, int digits) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%0*" PRIx64 "\n", digits, v);
  return text;
}

// What the xdma backend reads of the card in sysfs, as plain files.
bool write_sysfs(const Config &c, std::string *failed) {
  // Card 3 gives ROOT/sys/class/xdma/xdma3_user/device.
  const std::string dev =
      c.root + "/sys/class/xdma/xdma" + std::to_string(c.card) + "_user/device";
  const std::string bus = c.root + "/sys/bus/pci";
  if (!make_dirs(dev)) return *failed = dev, false;
  if (!make_dirs(bus)) return *failed = bus, false;
  // BAR 0, the user BAR: 64-bit memory, not prefetchable. BARs 1 to 5: none.
  const uint64_t start = c.user_size <= (uint64_t{1} << 30) ? 0xc0000000u : uint64_t{1} << 36;
  char bar[80];
  std::snprintf(bar, sizeof bar, "0x%016" PRIx64 " 0x%016" PRIx64 " 0x%016" PRIx64 "\n", start,
                start + c.user_size - 1, uint64_t{0x00140200});
  std::string resource = bar;
  // Five all-zero lines follow BAR 0, six lines in all.
  for (int i = 1; i < 6; i++) {
    std::snprintf(bar, sizeof bar, "0x%016x 0x%016x 0x%016x\n", 0, 0, 0);
    resource += bar;
  }
  const struct {
    std::string path, text;
  } files[] = {
      {dev + "/vendor", hex_line(0x1234, 4)},
      {dev + "/device", hex_line(0x0d5a, 4)},
      {dev + "/subsystem_vendor", hex_line(0x1234, 4)},
      {dev + "/subsystem_device", hex_line(0x0001, 4)},
      {dev + "/revision", hex_line(0x00, 2)},
      {dev + "/resource", resource},
      {dev + "/remove", ""},
      {bus + "/rescan", ""},
  };
  // Stops at the first file that cannot be written and hands its path back through `failed`.
  for (const auto &f : files)
    if (!write_file(f.path, f.text)) return *failed = f.path, false;
  return true;
}

// True when `dir` is a mount point now (/proc/self/mounts escapes blanks
// and backslashes in octal).
bool mounted(const std::string &dir) {
  // Each space, tab, newline or backslash becomes a backslash and three octal digits, a space
  // becoming "\040", so the text matches the second field of /proc/self/mounts.
  std::string escaped;
  for (char ch : dir) {
    if (ch == ' ' || ch == '\t' || ch == '\n' || ch == '\\') {
      char oct[8];
      std::snprintf(oct, sizeof oct, "\\%03o", static_cast<unsigned char>(ch));
      escaped += oct;
    } else {
      escaped += ch;
    }
  }
  std::ifstream in("/proc/self/mounts");
  std::string device, point, rest;
  // Takes the first two fields of each line and drops the rest. The comparison is exact, so `dir`
  // must be in the same absolute form without a trailing '/', as main makes it.
  while (in >> device >> point && std::getline(in, rest))
    if (point == escaped) return true;
  return false;
}

// --load: the request goes through the control node of the stand-in that
// serves ROOT; its answer says why a load failed.
int load(const std::string &file, const std::string &root) {
  const std::string node = root + "/dev/" + xdmasim::kControlName;
  // Failing to open the control node means no server is mounted at ROOT/dev.
  int fd = ::open(node.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    std::fprintf(stderr, "ovrix-xdma-sim: no stand-in serves %s (%s: %s)\n", root.c_str(),
                 node.c_str(), std::strerror(errno));
    return 1;
  }
  // The server's control node refuses relative paths, so the path is made absolute here, against
  // this process's working directory.
  const std::string request = "load " + absolute(file) + "\n";
  ssize_t n;
  do n = ::write(fd, request.data(), request.size());
  while (n < 0 && errno == EINTR);
  // errno is saved at once, before pread and close can change it.
  const int error = n < 0 ? errno : 0;
  char answer[4096];
  ssize_t got;
  // Reading at position 0 returns the answer the server kept for this open file, at most 4095
  // bytes.
  do got = ::pread(fd, answer, sizeof answer - 1, 0);
  while (got < 0 && errno == EINTR);
  ::close(fd);
  std::string text = got > 0 ? std::string(answer, static_cast<size_t>(got)) : std::string();
  while (!text.empty() && text.back() == '\n') text.pop_back();
  // The server answers a successful load with the full length written and a failed one with an
  // error, so a complete write means success.
  if (n == static_cast<ssize_t>(request.size())) return 0;
  // The server's "error: " prefix is dropped. An empty answer falls back to the write's errno, or
  // to a short-write message.
  if (text.compare(0, 7, "error: ") == 0) text = text.substr(7);
  if (text.empty()) text = error != 0 ? std::strerror(error) : "the request was cut short";
  std::fprintf(stderr, "ovrix-xdma-sim: cannot load %s: %s\n", file.c_str(), text.c_str());
  return 1;
}

}  // namespace

int main(int argc, char **argv) {
  // The values start at 1, so none is 0 or '?', which getopt_long also returns.
  enum { kDesign = 1, kMemory, kCard, kChannels, kUserBase, kUserSize, kCycleLimit, kTrace,
         kLoad, kHelp };
  static const struct option options[] = {
      {"design", required_argument, nullptr, kDesign},
      {"memory", required_argument, nullptr, kMemory},
      {"card", required_argument, nullptr, kCard},
      {"channels", required_argument, nullptr, kChannels},
      {"user-base", required_argument, nullptr, kUserBase},
      {"user-size", required_argument, nullptr, kUserSize},
      {"cycle-limit", required_argument, nullptr, kCycleLimit},
      {"trace", required_argument, nullptr, kTrace},
      {"load", required_argument, nullptr, kLoad},
      {"help", no_argument, nullptr, kHelp},
      {nullptr, 0, nullptr, 0},
  };
  Config config;
  std::string design, load_file;
  uint64_t memory = 0;
  // Counted so that --load can refuse to be mixed with serving options. --help and unknown options
  // are not counted.
  int serving_options = 0;  // options other than --load
  // Stops getopt_long from printing its own message. Unknown options come back as '?' and reach
  // the default case.
  opterr = 0;
  for (int opt; (opt = getopt_long(argc, argv, "", options, nullptr)) != -1;) {
    uint64_t v = 0;
    // Every argument is parsed with suffixes once, up front. --card, --channels and --cycle-limit
    // parse again without them. A null optarg, as for --help, just gives false.
    const bool number = parse_number(optarg, true, &v);
    if (opt != kLoad && opt != kHelp && opt != '?') serving_options++;
    switch (opt) {
      case kDesign: design = optarg; break;
      case kTrace: config.design.trace = absolute(optarg); break;
      case kLoad: load_file = optarg; break;
      case kHelp: std::fputs(kUsage, stdout); return 0;
      case kMemory:
        // Accepts 4 to 2^32 inclusive, so "4G" passes and "0" fails. That keeps memory == 0
        // meaning "not given".
        if (!number || v < 4 || v > kAxiSpace)
          return usage_error("--memory takes 4 bytes to 4G, not '" + std::string(optarg) + "'");
        memory = v;
        break;
      case kCard:
        if (!parse_number(optarg, false, &v) || v > 9999)
          return usage_error("--card takes 0 to 9999, not '" + std::string(optarg) + "'");
        config.card = static_cast<uint32_t>(v);
        break;
      case kChannels:
        if (!parse_number(optarg, false, &v) || v > kMaxChannels)
          return usage_error("--channels takes 0 to 4, not '" + std::string(optarg) + "'");
        config.channels = static_cast<uint32_t>(v);
        break;
      case kUserBase:
        // Below 2^32, so the value fits the 32-bit user_base.
        if (!number || v % 4 != 0 || v >= kAxiSpace)
          return usage_error("--user-base takes a multiple of 4 below 4G, not '" +
                             std::string(optarg) + "'");
        config.user_base = static_cast<uint32_t>(v);
        break;
      case kUserSize:
        if (!number || v < 4 || v % 4 != 0 || v > kAxiSpace)
          return usage_error("--user-size takes a multiple of 4 from 4 to 4G, not '" +
                             std::string(optarg) + "'");
        config.user_size = v;
        break;
      case kCycleLimit:
        if (!parse_number(optarg, false, &v) || v == 0)
          return usage_error("--cycle-limit takes a count of 1 or more, not '" +
                             std::string(optarg) + "'");
        config.design.cycle_limit = v;
        break;
      default:
        // Names the argument getopt_long stopped at.
        return usage_error(std::string("unknown option or missing value: ") + argv[optind - 1]);
    }
  }
  // Exactly one operand, ROOT, must follow the options.
  if (optind + 1 != argc) return usage_error("name one ROOT folder");
  // Made absolute, then trailing slashes are trimmed but a lone "/" is kept, so "/tmp/r/" becomes
  // "/tmp/r".
  config.root = absolute(argv[optind]);
  while (config.root.size() > 1 && config.root.back() == '/') config.root.pop_back();

  if (!load_file.empty()) {
    if (serving_options != 0) return usage_error("--load takes no other option");
    // With --load only ROOT may accompany it; nothing is mounted or written.
    return load(load_file, config.root);
  }
  // Checked after parsing, so the order of options does not matter.
  if (!design.empty() && memory != 0) return usage_error("--design or --memory, not both");
  if (!config.design.trace.empty() && design.empty())
    return usage_error("--trace needs --design");
  // Widened to 64 bits so the sum cannot wrap. Base 0xfff00000 with the 1 MiB default ends exactly
  // at 4G and passes; with 2 MiB it fails.
  if (uint64_t{config.user_base} + config.user_size > kAxiSpace)
    return usage_error("the user BAR (--user-base + --user-size) must lie within 4G");

  // The tests tell a machine without FUSE by this line.
  if (::access("/dev/fuse", R_OK | W_OK) != 0) {
    std::fprintf(stderr, "ovrix-xdma-sim: cannot use /dev/fuse: %s\n", std::strerror(errno));
    return 1;
  }
  // The design first: a stand-in that cannot start leaves nothing behind.
  config.design.interrupted = xdmasim::stop_requested;
  std::string reason, warning;
  // On failure `reason` says why and target is null.
  std::unique_ptr<xdmasim::Target> target =
      design.empty() ? xdmasim::make_memory(memory != 0 ? memory : kDefaultMemory, &reason)
                     : xdmasim::load_design(absolute(design), config.design, &reason, &warning);
  if (target == nullptr) {
    std::fprintf(stderr, "ovrix-xdma-sim: cannot %s %s: %s\n",
                 design.empty() ? "make" : "load", design.empty() ? "the memory" : design.c_str(),
                 reason.c_str());
    return 1;
  }
  const std::string dev = config.root + "/dev";
  // ROOT/dev must exist before the mount check and the mount.
  if (!make_dirs(dev)) {
    std::fprintf(stderr, "ovrix-xdma-sim: cannot make %s: %s\n", dev.c_str(),
                 std::strerror(errno));
    return 1;
  }
  // Refuses to mount over a mount already at ROOT/dev.
  if (mounted(dev)) {
    std::fprintf(stderr,
                 "ovrix-xdma-sim: %s is mounted already (another stand-in? `umount -l %s` if "
                 "it is gone)\n",
                 dev.c_str(), dev.c_str());
    return 1;
  }
  std::string failed;
  // The sysfs files are written only after every check and the target have succeeded.
  if (!write_sysfs(config, &failed)) {
    std::fprintf(stderr, "ovrix-xdma-sim: cannot write %s: %s\n", failed.c_str(),
                 std::strerror(errno));
    return 1;
  }

  // serve owns the target from here; its result is the exit status.
  return xdmasim::serve(config, std::move(target));
}
