// bench_oread<W>(H, OFFSET, COUNT): the native floor for a read of COUNT
// words of W bits, the limit on this host for an oct-file: allocates the
// 1xCOUNT result's storage once, hands it to the array that Octave keeps
// (which adopts it), and fills it with one memory copy from a preallocated
// buffer. Inputs 1 and 2 are taken and ignored, as a read takes them.
//
// Built once per width with BENCH_NAME, BENCH_TYPE (octave_int8, ...) and
// BENCH_ARRAY (int8NDArray, ...) set.
#include <octave/oct.h>

#include <cstring>
#include <memory>

namespace {

constexpr size_t kSourceBytes = size_t{64} << 20;

// Filled with a pattern on first use, so reads copy real pages, not the
// kernel's shared zero page.
const uint8_t *source() {
  static uint8_t *bytes = [] {
    auto *b = new uint8_t[kSourceBytes];
    std::memset(b, 0x5A, kSourceBytes);
    return b;
  }();
  return bytes;
}

}  // namespace

#pragma GCC visibility push(default)
DEFUN_DLD(BENCH_NAME, args, , "native read floor")
{
  if (args.length() < 3) error("bench native read floor: H, OFFSET, COUNT");
  auto count = static_cast<size_t>(args(2).double_value());
  size_t bytes = count * sizeof(BENCH_TYPE);
  if (bytes > kSourceBytes) error("bench native read floor: at most 64 MiB");
  BENCH_TYPE *data = std::allocator<BENCH_TYPE>().allocate(count);
  std::memcpy(static_cast<void *>(data), source(), bytes);
  return ovl(BENCH_ARRAY(Array<BENCH_TYPE>(data, dim_vector(1, static_cast<octave_idx_type>(count)))));
}
#pragma GCC visibility pop
