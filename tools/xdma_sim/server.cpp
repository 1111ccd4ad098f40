// server.cpp - the device nodes of one card as a FUSE file system (libfuse3's
// low-level interface), served by one thread, one request at a time: a
// design is single-threaded, and its time advances only while a request is
// served.
//
// Every node is opened for direct I/O: each read and write reaches the
// stand-in with its own position and length, nothing is cached, and the
// kernel refuses a shared mapping (ENODEV), as the driver's user node gives
// none that ovrix could use here.
#define FUSE_USE_VERSION 34

#include "server.hpp"

#include <fuse_lowlevel.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

namespace xdmasim {
namespace {

constexpr uint64_t kAxiSpace = uint64_t{1} << 32;
constexpr double kForever = 86400.0;  // the nodes and their attributes never change

constexpr fuse_ino_t kRootIno = FUSE_ROOT_ID, kControlIno = 2, kUserIno = 3;
// h2c_k is 4 + 2k, c2h_k 5 + 2k.

enum class Kind { kRoot, kControl, kUser, kH2c, kC2h, kNone };

volatile sig_atomic_t g_stop = 0;
fuse_session *g_session = nullptr;

void on_signal(int) {
  g_stop = 1;
  if (g_session != nullptr) fuse_session_exit(g_session);
}

void say(const char *format, ...) __attribute__((format(printf, 1, 2)));
// One line on standard error, in one write.
void say(const char *format, ...) {
  char line[2048];
  int n = std::snprintf(line, sizeof line, "ovrix-xdma-sim: ");
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(line + n, sizeof line - n - 1, format, ap);
  va_end(ap);
  std::strcat(line, "\n");
  std::fputs(line, stderr);
}

void log_fuse(enum fuse_log_level level, const char *format, va_list ap) {
  if (level > FUSE_LOG_NOTICE) return;
  char text[1024];
  std::vsnprintf(text, sizeof text, format, ap);
  size_t n = std::strlen(text);
  while (n > 0 && text[n - 1] == '\n') text[--n] = '\0';
  say("%s", text);
}

// What a read of the control node gives, per open file.
struct ControlFile {
  std::string text;
  bool answered = false;  // a request was made: text is its answer
};

class Server {
 public:
  Server(const Config &config, std::unique_ptr<Target> target)
      : config_(config), target_(std::move(target)) {}

  Kind kind(fuse_ino_t ino, uint32_t *channel) const {
    if (ino == kRootIno) return Kind::kRoot;
    if (ino == kControlIno) return Kind::kControl;
    if (ino == kUserIno) return Kind::kUser;
    if (ino >= 4 && ino < 4 + 2 * uint64_t{config_.channels}) {
      *channel = static_cast<uint32_t>((ino - 4) / 2);
      return (ino - 4) % 2 == 0 ? Kind::kH2c : Kind::kC2h;
    }
    return Kind::kNone;
  }

  std::string name(fuse_ino_t ino) const {
    uint32_t k = 0;
    const std::string card = "xdma" + std::to_string(config_.card);
    switch (kind(ino, &k)) {
      case Kind::kControl: return kControlName;
      case Kind::kUser: return card + "_user";
      case Kind::kH2c: return card + "_h2c_" + std::to_string(k);
      case Kind::kC2h: return card + "_c2h_" + std::to_string(k);
      default: return "";
    }
  }

  // Every inode of the folder, in the order a listing shows them.
  std::vector<fuse_ino_t> inodes() const {
    std::vector<fuse_ino_t> all = {kControlIno, kUserIno};
    for (fuse_ino_t ino = 4; ino < 4 + 2 * fuse_ino_t{config_.channels}; ino++) all.push_back(ino);
    return all;
  }

  bool stat(fuse_ino_t ino, struct stat *st) const {
    uint32_t k = 0;
    const Kind what = kind(ino, &k);
    if (what == Kind::kNone) return false;
    *st = {};
    st->st_ino = ino;
    st->st_uid = ::getuid();
    st->st_gid = ::getgid();
    st->st_nlink = what == Kind::kRoot ? 2 : 1;
    st->st_atime = st->st_mtime = st->st_ctime = started_;
    st->st_mode = what == Kind::kRoot      ? S_IFDIR | 0755
                  : what == Kind::kControl ? S_IFREG | 0600
                                           : S_IFREG | 0660;
    // The user node is as long as the BAR, a channel as the AXI space.
    st->st_size = what == Kind::kUser                        ? config_.user_size
                  : what == Kind::kH2c || what == Kind::kC2h ? kAxiSpace
                                                             : 0;
    return true;
  }

  fuse_ino_t lookup(const char *entry) const {
    for (fuse_ino_t ino : inodes())
      if (name(ino) == entry) return ino;
    return 0;
  }

  // A read (`in` null) or a write of the user node: one 32-bit transaction.
  void user(fuse_req_t req, const char *in, size_t size, off_t off) {
    const bool write = in != nullptr;
    const std::string node = name(kUserIno);
    if (size != 4 || off % 4 != 0)
      return refuse(req, EINVAL, node, write, size, off,
                    "the user node takes 4 bytes at positions that are multiples of 4");
    if (static_cast<uint64_t>(off) + 4 > config_.user_size)
      return refuse(req, EINVAL, node, write, size, off,
                    "beyond the user BAR's " + std::to_string(config_.user_size) + " bytes");
    const uint32_t addr = static_cast<uint32_t>(config_.user_base + static_cast<uint64_t>(off));
    uint32_t value = 0;
    if (write) std::memcpy(&value, in, 4);
    std::string reason;
    if (!reach(&reason) || !target_->word(write, addr, &value, &reason)) {
      char where[64];
      std::snprintf(where, sizeof where, " (AXI 0x%08" PRIx32 ")", addr);
      return failed(req, node, write, size, off, where, reason);
    }
    if (write)
      fuse_reply_write(req, 4);
    else
      fuse_reply_buf(req, reinterpret_cast<const char *>(&value), 4);
  }

  // A read or a write of a DMA channel: the position is the AXI address.
  void channel(fuse_req_t req, fuse_ino_t ino, bool to_card, const char *in, size_t size,
               off_t off) {
    const bool write = in != nullptr;
    const std::string node = name(ino);
    if (write != to_card)
      return refuse(req, EINVAL, node, write, size, off,
                    to_card ? "an h2c node takes writes (host to card) only"
                            : "a c2h node takes reads (card to host) only");
    if (static_cast<uint64_t>(off) + size > kAxiSpace)
      return refuse(req, EINVAL, node, write, size, off, "beyond the 32-bit AXI address space");
    uint8_t *buf = nullptr;
    if (write) {
      buf = reinterpret_cast<uint8_t *>(const_cast<char *>(in));  // only read
    } else {
      if (scratch_.size() < size) scratch_.resize(size);
      buf = scratch_.data();
    }
    std::string reason;
    if (!reach(&reason) || !target_->dma(write, static_cast<uint32_t>(off), buf,
                                         static_cast<uint32_t>(size), &reason))
      return failed(req, node, write, size, off, "", reason);
    if (write)
      fuse_reply_write(req, size);
    else
      fuse_reply_buf(req, reinterpret_cast<const char *>(buf), size);
  }

  // A request written to the control node; false when it failed (the text
  // says why).
  bool control(const std::string &request, std::string *answer, int *error) {
    static const std::string kLoad = "load ";
    if (request.compare(0, kLoad.size(), kLoad) != 0) {
      *answer = "error: unknown request '" + request +
                "': the control node takes 'load <absolute path of a design file>'\n";
      *error = EINVAL;
      return false;
    }
    const std::string path = request.substr(kLoad.size());
    if (path.empty() || path[0] != '/') {
      *answer = "error: '" + path + "' is not an absolute path\n";
      *error = EINVAL;
      return false;
    }
    DesignSettings settings = config_.design;
    settings.trace = trace_file(loads_);
    settings.trace_optional = true;
    std::string reason, warning;
    std::unique_ptr<Target> loaded = load_design(path, settings, &reason, &warning);
    if (!warning.empty()) say("%s: no waveform: %s", path.c_str(), warning.c_str());
    if (loaded == nullptr) {
      say("cannot load %s: %s", path.c_str(), reason.c_str());
      *answer = "error: " + reason + "\n";
      *error = EIO;
      return false;
    }
    // The design served so far goes first: its final blocks run, its dump ends.
    target_.reset();
    target_ = std::move(loaded);
    unloaded_.clear();
    if (!settings.trace.empty() && warning.empty())
      say("the waveform of %s goes to %s", path.c_str(), settings.trace.c_str());
    loads_++;
    say("serving %s", target_->describe().c_str());
    *answer = "ok: serving " + target_->describe() + "\n";
    return true;
  }

  // "serving design ..." or "serving nothing: why".
  std::string status() const {
    if (target_ != nullptr) return "serving " + target_->describe();
    return "serving nothing: " + unloaded_;
  }

  void finish() { target_.reset(); }

 private:
  // The waveform file of the design of load n (n = 0: the one of the start,
  // whose dump main starts): FILE, then FILE with .1, .2, ... before its
  // extension.
  std::string trace_file(unsigned n) const {
    const std::string &file = config_.design.trace;
    if (file.empty()) return "";
    const std::string number = "." + std::to_string(n);
    const size_t slash = file.rfind('/');
    const size_t dot = file.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
      return file + number;
    return file.substr(0, dot) + number + file.substr(dot);
  }

  bool reach(std::string *reason) const {
    if (target_ != nullptr) return true;
    *reason = "The FPGA is not configured: " + unloaded_ + "; load a design with --load";
    return false;
  }

  static std::string request(bool write, size_t size, off_t off) {
    char text[96];
    std::snprintf(text, sizeof text, "a %s of %zu byte%s at 0x%08" PRIx64,
                  write ? "write" : "read", size, size == 1 ? "" : "s",
                  static_cast<uint64_t>(off));
    return text;
  }

  void refuse(fuse_req_t req, int error, const std::string &node, bool write, size_t size,
              off_t off, const std::string &why) {
    say("%s: %s: refused (%s): %s", node.c_str(), request(write, size, off).c_str(),
        error == EINVAL ? "EINVAL" : std::strerror(error), why.c_str());
    fuse_reply_err(req, error);
  }

  // A request the design (or the memory) failed: EIO, and the reason. A
  // design that ended its run is dropped; every request fails until a load.
  void failed(fuse_req_t req, const std::string &node, bool write, size_t size, off_t off,
              const char *where, const std::string &reason) {
    say("%s: %s%s: %s", node.c_str(), request(write, size, off).c_str(), where, reason.c_str());
    if (target_ != nullptr && target_->ended()) {
      unloaded_ = "its design ended its run (" + reason + ")";
      target_.reset();
    }
    fuse_reply_err(req, EIO);
  }

  Config config_;
  time_t started_ = ::time(nullptr);
  std::unique_ptr<Target> target_;
  std::string unloaded_;  // why there is no target
  unsigned loads_ = 1;    // designs loaded so far, the first included
  std::vector<uint8_t> scratch_;
};

Server *server(fuse_req_t req) { return static_cast<Server *>(fuse_req_userdata(req)); }

void op_init(void *, struct fuse_conn_info *conn) {
  // No shared mapping of a node opened for direct I/O, whatever the kernel
  // would allow.
#ifdef FUSE_CAP_DIRECT_IO_ALLOW_MMAP
  conn->want &= ~FUSE_CAP_DIRECT_IO_ALLOW_MMAP;
#endif
  conn->want &= ~FUSE_CAP_WRITEBACK_CACHE;
}

void op_lookup(fuse_req_t req, fuse_ino_t parent, const char *name) {
  struct fuse_entry_param e {};
  const fuse_ino_t ino = parent == kRootIno ? server(req)->lookup(name) : 0;
  if (ino == 0 || !server(req)->stat(ino, &e.attr)) {
    fuse_reply_err(req, ENOENT);
    return;
  }
  e.ino = ino;
  e.attr_timeout = kForever;
  e.entry_timeout = kForever;
  fuse_reply_entry(req, &e);
}

void op_getattr(fuse_req_t req, fuse_ino_t ino, struct fuse_file_info *) {
  struct stat st;
  if (!server(req)->stat(ino, &st))
    fuse_reply_err(req, ENOENT);
  else
    fuse_reply_attr(req, &st, kForever);
}

// Truncation (an open with O_TRUNC, a shell's `>`) and the like change nothing.
void op_setattr(fuse_req_t req, fuse_ino_t ino, struct stat *, int, struct fuse_file_info *fi) {
  op_getattr(req, ino, fi);
}

void op_readdir(fuse_req_t req, fuse_ino_t ino, size_t size, off_t off,
                struct fuse_file_info *) {
  if (ino != kRootIno) {
    fuse_reply_err(req, ENOTDIR);
    return;
  }
  Server *s = server(req);
  std::vector<std::pair<std::string, fuse_ino_t>> entries = {{".", kRootIno}, {"..", kRootIno}};
  for (fuse_ino_t i : s->inodes()) entries.emplace_back(s->name(i), i);
  std::vector<char> buf(size);
  size_t used = 0;
  for (size_t i = static_cast<size_t>(off); i < entries.size(); i++) {
    struct stat st {};
    s->stat(entries[i].second, &st);
    const size_t n = fuse_add_direntry(req, buf.data() + used, size - used,
                                       entries[i].first.c_str(), &st, static_cast<off_t>(i + 1));
    if (n > size - used) break;
    used += n;
  }
  fuse_reply_buf(req, buf.data(), used);
}

void op_open(fuse_req_t req, fuse_ino_t ino, struct fuse_file_info *fi) {
  uint32_t k = 0;
  const Kind what = server(req)->kind(ino, &k);
  if (what == Kind::kRoot || what == Kind::kNone) {
    fuse_reply_err(req, what == Kind::kRoot ? EISDIR : ENOENT);
    return;
  }
  fi->direct_io = 1;
  fi->keep_cache = 0;
  fi->fh = what == Kind::kControl ? reinterpret_cast<uint64_t>(new ControlFile) : 0;
  if (fuse_reply_open(req, fi) != 0 && what == Kind::kControl)
    delete reinterpret_cast<ControlFile *>(fi->fh);  // the opener is gone
}

void op_release(fuse_req_t req, fuse_ino_t ino, struct fuse_file_info *fi) {
  if (ino == kControlIno) delete reinterpret_cast<ControlFile *>(fi->fh);
  fuse_reply_err(req, 0);
}

void op_read(fuse_req_t req, fuse_ino_t ino, size_t size, off_t off, struct fuse_file_info *fi) {
  Server *s = server(req);
  uint32_t k = 0;
  switch (s->kind(ino, &k)) {
    case Kind::kUser: return s->user(req, nullptr, size, off);
    case Kind::kH2c: return s->channel(req, ino, true, nullptr, size, off);
    case Kind::kC2h: return s->channel(req, ino, false, nullptr, size, off);
    case Kind::kControl: {
      auto *file = reinterpret_cast<ControlFile *>(fi->fh);
      if (!file->answered) file->text = s->status() + "\n";
      const std::string &t = file->text;
      const size_t from = std::min(static_cast<size_t>(off), t.size());
      fuse_reply_buf(req, t.data() + from, std::min(size, t.size() - from));
      return;
    }
    default: fuse_reply_err(req, EISDIR);
  }
}

void op_write(fuse_req_t req, fuse_ino_t ino, const char *buf, size_t size, off_t off,
              struct fuse_file_info *fi) {
  Server *s = server(req);
  uint32_t k = 0;
  switch (s->kind(ino, &k)) {
    case Kind::kUser: return s->user(req, buf, size, off);
    case Kind::kH2c: return s->channel(req, ino, true, buf, size, off);
    case Kind::kC2h: return s->channel(req, ino, false, buf, size, off);
    case Kind::kControl: {
      auto *file = reinterpret_cast<ControlFile *>(fi->fh);
      std::string request(buf, size);
      if (!request.empty() && request.back() == '\n') request.pop_back();
      int error = 0;
      file->answered = true;
      if (s->control(request, &file->text, &error))
        fuse_reply_write(req, size);
      else
        fuse_reply_err(req, error);
      return;
    }
    default: fuse_reply_err(req, EISDIR);
  }
}

}  // namespace

int stop_requested() { return g_stop != 0; }

int serve(const Config &config, std::unique_ptr<Target> target) {
  Server server(config, std::move(target));
  const std::string mountpoint = config.root + "/dev";

  struct fuse_lowlevel_ops ops {};
  ops.init = op_init;
  ops.lookup = op_lookup;
  ops.getattr = op_getattr;
  ops.setattr = op_setattr;
  ops.readdir = op_readdir;
  ops.open = op_open;
  ops.release = op_release;
  ops.read = op_read;
  ops.write = op_write;

  fuse_set_log_func(log_fuse);
  const char *argv[] = {"ovrix-xdma-sim", "-o", "fsname=ovrix-xdma-sim,subtype=ovrix-xdma-sim"};
  struct fuse_args args = FUSE_ARGS_INIT(3, const_cast<char **>(argv));
  fuse_session *se = fuse_session_new(&args, &ops, sizeof ops, &server);
  fuse_opt_free_args(&args);
  if (se == nullptr) {
    say("cannot start a FUSE session");
    return 1;
  }

  // SIGINT, SIGTERM and SIGHUP end the loop; a read of /dev/fuse that waits
  // is interrupted (no SA_RESTART), and so is a design's long wait.
  g_session = se;
  struct sigaction sa {};
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  int status = 0;
  if (fuse_session_mount(se, mountpoint.c_str()) != 0) {
    say("cannot mount %s", mountpoint.c_str());
    status = 1;
  } else {
    std::printf("ready: xdma%" PRIu32 " in %s, %s\n", config.card, mountpoint.c_str(),
                server.status().c_str());
    std::fflush(stdout);
    // One request at a time; what the design prints goes out as it comes.
    struct fuse_buf buf {};
    while (!fuse_session_exited(se)) {
      const int res = fuse_session_receive_buf(se, &buf);
      if (res == -EINTR) continue;
      if (res < 0) {
        say("the FUSE session failed: %s", std::strerror(-res));
        status = 1;
      }
      if (res <= 0) break;  // 0: unmounted
      fuse_session_process_buf(se, &buf);
      std::fflush(stdout);
    }
    std::free(buf.mem);
    fuse_session_unmount(se);
  }
  server.finish();
  std::fflush(stdout);
  g_session = nullptr;
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) std::signal(sig, SIG_DFL);
  fuse_session_destroy(se);
  return status;
}

}  // namespace xdmasim
