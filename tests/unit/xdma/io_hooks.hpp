// io_hooks.hpp - stand-ins for the xdma backend's pread/pwrite/mmap that
// record every call and fail, cut short or interrupt the ones a test asks for.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <vector>

#include "xdma_card.hpp"

namespace xdma_test {

struct IoCall {
  bool write;
  size_t count;
  off_t at;
};

struct IoScript {
  std::vector<IoCall> calls;
  size_t max_bytes = SIZE_MAX;  // each call moves at most this many bytes
  bool interrupt_first = false;  // the first call of all fails with EINTR
  long fail_call = -1;          // this call (0-based) fails ...
  int fail_errno = EIO;         // ... with this error,
  ssize_t fail_result = -1;     // or, when >= 0, returns this count
};

inline IoScript g_io;

inline ssize_t scripted(bool write, int fd, void *buf, size_t count, off_t at) {
  const long i = static_cast<long>(g_io.calls.size());
  g_io.calls.push_back({write, count, at});
  if (g_io.interrupt_first && i == 0) {
    errno = EINTR;
    return -1;
  }
  if (i == g_io.fail_call) {
    if (g_io.fail_result >= 0) return g_io.fail_result;
    errno = g_io.fail_errno;
    return -1;
  }
  const size_t n = std::min(count, g_io.max_bytes);
  return write ? ::pwrite(fd, buf, n, at) : ::pread(fd, buf, n, at);
}

inline ssize_t scripted_read(int fd, void *buf, size_t count, off_t at) {
  return scripted(false, fd, buf, count, at);
}
inline ssize_t scripted_write(int fd, const void *buf, size_t count, off_t at) {
  return scripted(true, fd, const_cast<void *>(buf), count, at);
}
inline void *no_mapping(void *, size_t, int, int, int, off_t) {
  errno = ENODEV;
  return MAP_FAILED;
}

// The hooks for a scope, with a fresh script; the system's calls after it.
class IoHookScope {
 public:
  explicit IoHookScope(bool map_fails = false)
      : hooks_{scripted_read, scripted_write, map_fails ? no_mapping : nullptr} {
    g_io = IoScript();
    ovrix::xdma::set_io_hooks(&hooks_);
  }
  ~IoHookScope() { ovrix::xdma::set_io_hooks(nullptr); }
  IoHookScope(const IoHookScope &) = delete;
  IoHookScope &operator=(const IoHookScope &) = delete;

 private:
  ovrix::xdma::IoHooks hooks_;
};

}  // namespace xdma_test
