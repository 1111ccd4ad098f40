// bench_owrite(H, OFFSET, DATA): the native floor for a write. Copies the data
// array's bytes once, from where they lie, into a preallocated buffer: what
// any write must at least do. Inputs 1 and 2 are taken and ignored.
#include <octave/oct.h>

#include <cstring>

namespace {
constexpr size_t kSinkBytes = size_t{64} << 20;
}

#pragma GCC visibility push(default)
DEFUN_DLD(bench_owrite, args, , "native write floor")
{
  static uint8_t *sink = new uint8_t[kSinkBytes];
  if (args.length() < 3) error("bench native write floor: H, OFFSET, DATA");
  const octave_value &data = args(2);
  auto bytes = static_cast<size_t>(data.byte_size());
  if (bytes > kSinkBytes) error("bench native write floor: at most 64 MiB");
  if (bytes) std::memcpy(sink, data.mex_get_data(), bytes);
  return octave_value_list();
}
#pragma GCC visibility pop
