// xdma_card.cpp - an xdma card: its nodes opened, locked and mapped, its
// facts from sysfs, and the transfers through them.
//
// One XdmaCard holds the user node (locked with flock for this open file
// description), a MAP_SHARED mapping of the user BAR when the node takes one,
// and the h2c/c2h nodes of channels 0-3 that exist. Transfers take mu_ shared;
// configure() takes it alone, closes everything, has the bus re-enumerate the
// card and opens it all again.
#include "xdma_card.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

#include "xdma_internal.hpp"
#include "xdma_status.hpp"

namespace ovrix::xdma {

namespace detail {

uint32_t fail(uint32_t status, std::string *reason, const std::string &why) {
  if (reason != nullptr) *reason = why;
  return status;
}

std::string sys_error(const std::string &what, int err) {
  return what + ": " + std::strerror(err);
}

}  // namespace detail

namespace {

using detail::fail;
using detail::sys_error;

// Linux's resource flags, as sysfs's `resource` shows them.
constexpr uint64_t kResourceMem = 0x200;
constexpr uint64_t kResourcePrefetch = 0x2000;
// Space-record flags.
constexpr uint32_t kSpacePrefetchable = 1;
constexpr uint32_t kSpaceWritable = 2;

constexpr int kRescanPollMs = 50;
constexpr unsigned long kMaxRescanMs = 600000;

// ---- the calls that reach the nodes, or the test's stand-ins ----

std::atomic<const IoHooks *> g_hooks{nullptr};

ssize_t read_at(int fd, void *buf, size_t count, off_t offset) {
  const IoHooks *h = g_hooks.load(std::memory_order_acquire);
  return h != nullptr && h->read_at != nullptr ? h->read_at(fd, buf, count, offset)
                                               : ::pread(fd, buf, count, offset);
}

ssize_t write_at(int fd, const void *buf, size_t count, off_t offset) {
  const IoHooks *h = g_hooks.load(std::memory_order_acquire);
  return h != nullptr && h->write_at != nullptr ? h->write_at(fd, buf, count, offset)
                                                : ::pwrite(fd, buf, count, offset);
}

void *map_node(void *addr, size_t length, int prot, int flags, int fd, off_t offset) {
  const IoHooks *h = g_hooks.load(std::memory_order_acquire);
  return h != nullptr && h->map != nullptr ? h->map(addr, length, prot, flags, fd, offset)
                                           : ::mmap(addr, length, prot, flags, fd, offset);
}

// ---- small helpers ----

std::string hex(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%08" PRIx64, value);
  return text;
}

// The root without the '/' at its end, so that root + "/dev/..." is a path.
std::string trimmed(std::string root) {
  while (!root.empty() && root.back() == '/') root.pop_back();
  return root;
}

// N of a node name "xdma<N>_user": decimal digits, no sign, no leading zero
// but "0" itself, at most 2^32-1; -1 for any other name.
int64_t card_number(const char *name) {
  if (std::strncmp(name, "xdma", 4) != 0) return -1;
  const char *digits = name + 4;
  const char *p = digits;
  uint64_t n = 0;
  while (*p >= '0' && *p <= '9') {
    n = n * 10 + static_cast<uint64_t>(*p - '0');
    if (n > UINT32_MAX) return -1;
    ++p;
  }
  if (p == digits || (digits[0] == '0' && p - digits > 1)) return -1;
  if (std::strcmp(p, "_user") != 0) return -1;
  return static_cast<int64_t>(n);
}

// A small file whole (sysfs attributes); false when it cannot be read.
bool read_small(const std::string &path, std::string *out) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::string text;
  char buf[1024];
  bool ok = false;
  for (;;) {
    ssize_t k = ::read(fd, buf, sizeof buf);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0 || text.size() > 65536) {
      ok = k == 0 || text.size() > 65536;
      break;
    }
    text.append(buf, static_cast<size_t>(k));
  }
  ::close(fd);
  *out = text;
  return ok;
}

// Three hex numbers "start end flags" at the start of `text` (BAR 0's line of
// `resource`); false when they are not there.
bool parse_resource(const std::string &text, uint64_t *start, uint64_t *end, uint64_t *flags) {
  const char *p = text.c_str();
  uint64_t *fields[] = {start, end, flags};
  for (uint64_t *field : fields) {
    while (*p == ' ' || *p == '\t') ++p;
    if (!std::isxdigit(static_cast<unsigned char>(*p))) return false;
    char *after = nullptr;
    errno = 0;
    *field = std::strtoull(p, &after, 16);
    if (errno != 0 || after == p) return false;
    p = after;
  }
  return *p == '\0' || *p == '\n' || *p == ' ' || *p == '\t' || *p == '\r';
}

// Writes "1" to a sysfs file (remove, rescan); 0 or the error number.
int write_one(const std::string &path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  ssize_t k;
  do k = ::write(fd, "1", 1);
  while (k < 0 && errno == EINTR);
  int err = k == 1 ? 0 : k < 0 ? errno : EIO;
  ::close(fd);
  return err;
}

// The open's failure for an error number: resources run out, or the node
// cannot be had.
uint32_t open_failure(int err) {
  return err == ENOMEM || err == EMFILE || err == ENFILE ? ADMXRC2_NO_MEMORY
                                                         : ADMXRC2_CARD_NOT_FOUND;
}

// A node that is not there: missing, or its device gone.
bool absent(int err) { return err == ENOENT || err == ENODEV || err == ENXIO; }

uint32_t rescan_bound_ms() {
  const char *text = std::getenv("OVRIX_XDMA_RESCAN_MS");
  if (text == nullptr || *text < '0' || *text > '9') return kDefaultRescanMs;
  char *end = nullptr;
  errno = 0;
  unsigned long ms = std::strtoul(text, &end, 10);
  if (errno != 0 || *end != '\0') return kDefaultRescanMs;
  return static_cast<uint32_t>(std::min(ms, kMaxRescanMs));
}

// ---- programmed words through the mapping ----
//
// Each word is one volatile access of its own width, at a multiple of its
// size (programmed() refuses other offsets); these types keep the compiler
// from assuming more of the pointer than that.
typedef uint16_t u16_any __attribute__((aligned(1)));
typedef uint32_t u32_any __attribute__((aligned(1)));

inline void put(volatile uint8_t *at, uint8_t v) { *at = v; }
inline void put(volatile uint8_t *at, uint16_t v) { *reinterpret_cast<volatile u16_any *>(at) = v; }
inline void put(volatile uint8_t *at, uint32_t v) { *reinterpret_cast<volatile u32_any *>(at) = v; }
inline void get(volatile uint8_t *at, uint8_t *v) { *v = *at; }
inline void get(volatile uint8_t *at, uint16_t *v) { *v = *reinterpret_cast<volatile u16_any *>(at); }
inline void get(volatile uint8_t *at, uint32_t *v) { *v = *reinterpret_cast<volatile u32_any *>(at); }

template <typename T>
void mapped_words(volatile uint8_t *at, bool write, uint8_t *buf, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i, at += sizeof(T), buf += sizeof(T)) {
    T v;
    if (write) {
      std::memcpy(&v, buf, sizeof v);
      put(at, v);
    } else {
      get(at, &v);
      std::memcpy(buf, &v, sizeof v);
    }
  }
}

}  // namespace

void set_io_hooks(const IoHooks *hooks) { g_hooks.store(hooks, std::memory_order_release); }

std::string root_from_env() {
  const char *root = std::getenv("OVRIX_XDMA_ROOT");
  return root != nullptr && *root != '\0' ? std::string(root) : std::string("/");
}

std::vector<uint32_t> list_cards(const std::string &root) {
  std::vector<uint32_t> cards;
  DIR *dir = ::opendir((trimmed(root) + "/dev").c_str());
  if (dir == nullptr) return cards;
  while (const dirent *e = ::readdir(dir)) {
    int64_t n = card_number(e->d_name);
    if (n >= 0) cards.push_back(static_cast<uint32_t>(n));
  }
  ::closedir(dir);
  std::sort(cards.begin(), cards.end());
  return cards;
}

// ---- the card ----

XdmaCard::XdmaCard(std::string root, uint32_t n) : root_(trimmed(std::move(root))), n_(n) {
  h2c_fd_.fill(-1);
  c2h_fd_.fill(-1);
}

XdmaCard::~XdmaCard() { close_nodes(); }

uint32_t XdmaCard::open(const std::string &root, uint32_t n, std::unique_ptr<XdmaCard> *out,
                        std::string *reason) {
  if (out == nullptr) return fail(ADMXRC2_NULL_POINTER, reason, "no place for the card");
  try {
    std::unique_ptr<XdmaCard> card(new XdmaCard(root, n));
    uint32_t st = card->open_nodes(reason);
    if (st != 0) return st;
    *out = std::move(card);
    return 0;
  } catch (const std::bad_alloc &) {
    return fail(ADMXRC2_NO_MEMORY, reason, "card " + std::to_string(n));
  }
}

std::string XdmaCard::dev_path(const char *kind, int k) const {
  std::string path = root_ + "/dev/xdma" + std::to_string(n_) + "_" + kind;
  if (k >= 0) path += "_" + std::to_string(k);
  return path;
}

std::string XdmaCard::sys_path(const char *file) const {
  return root_ + "/sys/class/xdma/xdma" + std::to_string(n_) + "_user/device/" + file;
}

uint32_t XdmaCard::open_nodes(std::string *reason) {
  const std::string user = dev_path("user");
  user_fd_ = ::open(user.c_str(), O_RDWR | O_CLOEXEC);
  if (user_fd_ < 0) {
    int err = errno;
    return fail(open_failure(err), reason, sys_error(user, err));
  }
  int locked;
  do locked = ::flock(user_fd_, LOCK_EX | LOCK_NB);
  while (locked != 0 && errno == EINTR);
  if (locked != 0) {
    int err = errno;
    close_nodes();
    if (err == EWOULDBLOCK)
      return fail(ADMXRC2_CARD_IN_USE, reason, user + " is locked by another open of the card");
    return fail(ADMXRC2_CARD_NOT_FOUND, reason, sys_error(user + ": cannot lock it", err));
  }

  // BAR 0 from sysfs; a root of plain files may leave it out, and the user
  // node's own size stands in.
  Facts f;
  std::string text;
  uint64_t start = 0, end = 0, flags = 0;
  if (read_small(sys_path("resource"), &text) && parse_resource(text, &start, &end, &flags) &&
      end > start) {
    f.bar_start = start;
    f.bar_size = end - start + 1;
    f.bar_flags = flags;
    f.bar_from_resource = true;
  }
  struct stat st {};
  const bool plain = ::fstat(user_fd_, &st) == 0 && S_ISREG(st.st_mode);
  if (f.bar_size == 0 && plain) f.bar_size = static_cast<uint64_t>(st.st_size);
  if (read_small(sys_path("revision"), &text))
    f.revision = static_cast<uint8_t>(std::strtoul(text.c_str(), nullptr, 0) & 0xFFu);

  // The mapping. A plain file shorter than the BAR is not mapped: touching
  // the mapping past its end would kill the process.
  map_error_.clear();
  if (f.bar_size == 0) {
    map_error_ = "the BAR has no size";
  } else if (f.bar_size > SIZE_MAX) {
    map_error_ = "the BAR is larger than the address space";
  } else if (plain && static_cast<uint64_t>(st.st_size) < f.bar_size) {
    map_error_ = "the file is shorter than the BAR";
  } else {
    void *p = map_node(nullptr, static_cast<size_t>(f.bar_size), PROT_READ | PROT_WRITE,
                       MAP_SHARED, user_fd_, 0);
    if (p == MAP_FAILED) {
      map_error_ = std::strerror(errno);
    } else {
      map_ = static_cast<volatile uint8_t *>(p);
      map_len_ = static_cast<size_t>(f.bar_size);
      f.mapped = true;
    }
  }

  // The channels whose nodes exist.
  for (uint32_t k = 0; k < kMaxChannels; ++k) {
    for (bool to_card : {true, false}) {
      const std::string path = dev_path(to_card ? "h2c" : "c2h", static_cast<int>(k));
      int fd = ::open(path.c_str(), (to_card ? O_WRONLY : O_RDONLY) | O_CLOEXEC);
      if (fd < 0) {
        int err = errno;
        if (absent(err)) continue;
        close_nodes();
        return fail(open_failure(err), reason, sys_error(path, err));
      }
      (to_card ? h2c_fd_ : c2h_fd_)[k] = fd;
      (to_card ? f.h2c : f.c2h)[k] = true;
    }
  }
  facts_ = f;
  open_ = true;
  return 0;
}

void XdmaCard::close_nodes() {
  if (map_ != nullptr) ::munmap(const_cast<uint8_t *>(map_), map_len_);
  map_ = nullptr;
  map_len_ = 0;
  // Unlocked before the close: a child forked without exec may share the
  // open file description, and the lock with it.
  if (user_fd_ >= 0) {
    ::flock(user_fd_, LOCK_UN);
    ::close(user_fd_);
  }
  user_fd_ = -1;
  for (auto *fds : {&h2c_fd_, &c2h_fd_})
    for (int &fd : *fds) {
      if (fd >= 0) ::close(fd);
      fd = -1;
    }
  open_ = false;
}

uint32_t XdmaCard::unusable(std::string *reason) const {
  return fail(ADMXRC2_CARD_GONE, reason,
              dev_path("user") + " is closed since a bitstream load; load one again, or close "
                                 "and open the card once it is back");
}

void XdmaCard::card_info(ADMXRC2_CARD_INFO *out) const {
  std::shared_lock<std::shared_mutex> lock(mu_);
  ADMXRC2_CARD_INFO info{};
  info.CardID = n_;
  info.SerialNumber = 0;
  info.BoardType = kBoardTypeXdma;
  info.FPGAType = 0;
  info.NumClock = 0;
  for (uint32_t k = kMaxChannels; k > 0; --k)
    if (facts_.h2c[k - 1] || facts_.c2h[k - 1]) {
      info.NumDMAChannel = k;
      break;
    }
  info.NumSpace = 1;
  info.NumBank = 0;
  info.LocalSize = static_cast<uint32_t>(std::min<uint64_t>(facts_.bar_size, UINT32_MAX));
  info.BoardRevision = facts_.revision;
  info.LogicRevision = 0;
  *out = info;
}

void XdmaCard::space_info(ADMXRC2_SPACE_INFO *out) const {
  std::shared_lock<std::shared_mutex> lock(mu_);
  ADMXRC2_SPACE_INFO info{};
  info.LocalBase = 0;
  info.LocalSize = static_cast<uint32_t>(std::min<uint64_t>(facts_.bar_size, UINT32_MAX));
  // Without the mapping only 32-bit words reach the BAR.
  info.WidthMask = facts_.mapped ? 7u : 4u;
  if (facts_.bar_flags & kResourcePrefetch) info.Flags |= kSpacePrefetchable;
  if (!facts_.bar_from_resource || (facts_.bar_flags & kResourceMem)) info.Flags |= kSpaceWritable;
  info.BusAddress = static_cast<uint32_t>(facts_.bar_start);
  *out = info;
}

uint64_t XdmaCard::bar_size() const {
  std::shared_lock<std::shared_mutex> lock(mu_);
  return facts_.bar_size;
}

bool XdmaCard::has_channel(uint32_t k, bool to_card) const {
  std::shared_lock<std::shared_mutex> lock(mu_);
  return k < kMaxChannels && (to_card ? facts_.h2c : facts_.c2h)[k];
}

bool XdmaCard::mapped() const {
  std::shared_lock<std::shared_mutex> lock(mu_);
  return map_ != nullptr;
}

uint32_t XdmaCard::programmed(bool write, uint32_t width, uint32_t offset, void *buf,
                              uint32_t length, std::string *reason) {
  std::shared_lock<std::shared_mutex> lock(mu_);
  if (!open_) return unusable(reason);
  if (width > ADMXRC2_WIDTH_32)
    return fail(ADMXRC2_INVALID_WIDTH, reason, "width code " + std::to_string(width));
  const uint32_t bytes = 1u << width;
  if (length % bytes != 0)
    return fail(ADMXRC2_INVALID_WIDTH, reason,
                std::to_string(length) + " bytes are not a whole number of " +
                    std::to_string(8 * bytes) + "-bit words");
  if (uint64_t{offset} + length > facts_.bar_size)
    return fail(ADMXRC2_REGION_OUT_OF_RANGE, reason,
                std::to_string(length) + " bytes at " + hex(offset) +
                    " pass the end of the user BAR (" + hex(facts_.bar_size) + " bytes)");
  if (length == 0) return 0;
  if (buf == nullptr) return fail(ADMXRC2_NULL_POINTER, reason, "no buffer");
  // A word off its size's multiple would cross into the next word's bytes:
  // the bus would carry it as two transactions, or the processor refuse it.
  if (offset % bytes != 0)
    return fail(ADMXRC2_UNALIGNED, reason,
                std::to_string(8 * bytes) + "-bit words at offset " + hex(offset));
  uint8_t *data = static_cast<uint8_t *>(buf);

  if (map_ != nullptr) {
    volatile uint8_t *at = map_ + offset;
    const uint32_t count = length / bytes;
    if (bytes == 1)
      mapped_words<uint8_t>(at, write, data, count);
    else if (bytes == 2)
      mapped_words<uint16_t>(at, write, data, count);
    else
      mapped_words<uint32_t>(at, write, data, count);
    return 0;
  }

  // No mapping: the driver's read and write calls, one aligned 32-bit word each.
  const std::string user = dev_path("user");
  if (bytes != 4)
    return fail(ADMXRC2_BAR_NOT_MAPPED, reason,
                user + " cannot be mapped (" + map_error_ + "); " + std::to_string(8 * bytes) +
                    "-bit words at " + hex(offset));
  for (uint32_t done = 0; done < length; done += 4) {
    const off_t at = static_cast<off_t>(offset) + done;
    ssize_t k;
    do k = write ? write_at(user_fd_, data + done, 4, at) : read_at(user_fd_, data + done, 4, at);
    while (k < 0 && errno == EINTR);
    if (k < 0) return fail(ADMXRC2_IO_ERROR, reason, sys_error(user, errno) + " at " + hex(at));
    if (k != 4)
      return fail(ADMXRC2_IO_ERROR, reason,
                  user + ": the driver moved " + std::to_string(k) + " of 4 bytes at " + hex(at));
  }
  return 0;
}

uint32_t XdmaCard::dma(bool to_card, uint32_t channel, uint32_t offset, void *buf,
                       uint32_t length, std::string *reason) {
  std::shared_lock<std::shared_mutex> lock(mu_);
  if (!open_) return unusable(reason);
  const char *kind = to_card ? "h2c" : "c2h";
  if (channel >= kMaxChannels)
    return fail(ADMXRC2_INVALID_DMA_CHANNEL, reason,
                "channel " + std::to_string(channel) + ": only channels 0-" +
                    std::to_string(kMaxChannels - 1) + " are looked for");
  const int fd = (to_card ? h2c_fd_ : c2h_fd_)[channel];
  const std::string node = dev_path(kind, static_cast<int>(channel));
  if (fd < 0) return fail(ADMXRC2_INVALID_DMA_CHANNEL, reason, "the card has no " + node);
  if (uint64_t{offset} + length > (uint64_t{1} << 32))
    return fail(ADMXRC2_REGION_OUT_OF_RANGE, reason,
                std::to_string(length) + " bytes at " + hex(offset) + " pass 2^32");
  if (length == 0) return 0;
  if (buf == nullptr) return fail(ADMXRC2_NULL_POINTER, reason, "no buffer");

  uint8_t *data = static_cast<uint8_t *>(buf);
  uint32_t done = 0;
  while (done < length) {
    const off_t at = static_cast<off_t>(offset) + done;
    const size_t want = length - done;
    ssize_t k = to_card ? write_at(fd, data + done, want, at) : read_at(fd, data + done, want, at);
    if (k < 0 && errno == EINTR) continue;
    if (k < 0) return fail(ADMXRC2_IO_ERROR, reason, sys_error(node, errno) + " at " + hex(at));
    if (k == 0 || static_cast<size_t>(k) > want)
      return fail(ADMXRC2_IO_ERROR, reason,
                  node + (k == 0 ? ": the driver moved no bytes at "
                                 : ": the driver claimed more bytes than asked at ") +
                      hex(at));
    done += static_cast<uint32_t>(k);
  }
  return 0;
}

uint32_t XdmaCard::configure(const char *file, std::string *reason, int (*interrupted)(void)) {
  if (file == nullptr) return fail(ADMXRC2_NULL_POINTER, reason, "no file name");
  const char *program = std::getenv("OVRIX_XDMA_PROGRAM");
  if (program == nullptr || *program == '\0')
    return fail(ADMXRC2_NO_PROGRAMMER, reason,
                "set it to a shell command that loads the bitstream file $1 onto card $2");
  int fd = ::open(file, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(ADMXRC2_FILE_NOT_FOUND, reason, sys_error(file, errno));
  struct stat st {};
  const bool dir = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
  ::close(fd);
  if (dir) return fail(ADMXRC2_FILE_NOT_FOUND, reason, sys_error(file, EISDIR));

  // No transfer runs while the FPGA is loaded and the card re-enumerated.
  std::unique_lock<std::shared_mutex> lock(mu_);
  const std::string command = program;  // the environment may change while it runs
  uint32_t status = detail::run_program(command, file, n_, reason, interrupted);
  if (status != 0) return status;
  return rescan(reason);
}

// The card comes back with a new FPGA behind it: the device is removed and the
// bus rescanned, so that its BARs are set up again. Writes that find no file
// (a root of plain files, a device already gone) are passed over; any other
// failed write ends the load with CARD_GONE, as the card was not brought back.
uint32_t XdmaCard::rescan(std::string *reason) {
  close_nodes();
  const std::string writes[] = {sys_path("remove"), root_ + "/sys/bus/pci/rescan"};
  for (const std::string &path : writes) {
    int err = write_one(path);
    if (err != 0 && err != ENOENT)
      return fail(ADMXRC2_CARD_GONE, reason,
                  sys_error("cannot write 1 to " + path, err) +
                      " (removing and rescanning a PCI device needs root)");
  }

  const uint32_t bound = rescan_bound_ms();
  const std::string user = dev_path("user");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(bound);
  std::string why = user + " did not appear";
  for (;;) {
    struct stat st {};
    if (::stat(user.c_str(), &st) == 0) {
      uint32_t status = open_nodes(&why);
      if (status == 0) return 0;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) break;
    std::this_thread::sleep_for(
        std::min<std::chrono::steady_clock::duration>(deadline - now,
                                                      std::chrono::milliseconds(kRescanPollMs)));
  }
  return fail(ADMXRC2_CARD_GONE, reason, why + " (waited " + std::to_string(bound) + " ms)");
}

}  // namespace ovrix::xdma
