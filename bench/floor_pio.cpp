// The bare floors of the xdma backend's DMA: what a transfer between a device
// node and a fresh Octave array costs with nothing of ovrix in between.
//
//   X = bench_pread(FILE, OFFSET, COUNT)   COUNT uint32 words read with pread
//                                          into a fresh 1xCOUNT array (its
//                                          storage adopted, as a native read
//                                          adopts it)
//   bench_pwrite(FILE, OFFSET, DATA)       DATA's bytes, where they lie,
//                                          written with pwrite
//
// The file is opened and closed by each call, as the node stays open in the
// backend only because the card is open; the open is a small part of a
// 64 MiB transfer.
#include <octave/oct.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Moves `bytes` through `fd` at `offset`, continuing short counts.
template <typename Io, typename Buffer>
void move_all(Io io, int fd, Buffer buf, size_t bytes, off_t offset, const std::string &file) {
  size_t done = 0;
  while (done < bytes) {
    ssize_t n = io(fd, buf + done, bytes - done, offset + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(fd);
      error("bench floor: %s: %s", file.c_str(), n < 0 ? std::strerror(errno) : "no bytes");
    }
    done += static_cast<size_t>(n);
  }
}

int open_node(const octave_value &name, int flags) {
  const std::string file = name.string_value();
  int fd = ::open(file.c_str(), flags | O_CLOEXEC);
  if (fd < 0) error("bench floor: %s: %s", file.c_str(), std::strerror(errno));
  return fd;
}

}  // namespace

#pragma GCC visibility push(default)
DEFUN_DLD(bench_pread, args, , "bare pread floor")
{
  if (args.length() < 3) error("bench_pread: FILE, OFFSET, COUNT");
  const auto offset = static_cast<off_t>(args(1).double_value());
  const auto count = static_cast<size_t>(args(2).double_value());
  const int fd = open_node(args(0), O_RDONLY);
  octave_uint32 *data = std::allocator<octave_uint32>().allocate(count);
  move_all(::pread, fd, reinterpret_cast<char *>(data), count * 4, offset,
           args(0).string_value());
  ::close(fd);
  return ovl(uint32NDArray(
      Array<octave_uint32>(data, dim_vector(1, static_cast<octave_idx_type>(count)))));
}

DEFUN_DLD(bench_pwrite, args, , "bare pwrite floor")
{
  if (args.length() < 3) error("bench_pwrite: FILE, OFFSET, DATA");
  const auto offset = static_cast<off_t>(args(1).double_value());
  const int fd = open_node(args(0), O_WRONLY);
  const octave_value &data = args(2);
  move_all(::pwrite, fd, static_cast<const char *>(data.mex_get_data()),
           static_cast<size_t>(data.byte_size()), offset, args(0).string_value());
  ::close(fd);
  return octave_value_list();
}
#pragma GCC visibility pop
