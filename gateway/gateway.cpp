// gateway.cpp - count checks, input decoding, outputs and failure messages.
//
// Written once over the host binding's few operations (host_binding.hpp):
// what an input is (class, shape, storage), how outputs are made, how an
// error is raised.
#include "ovrix_gateway.hpp"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace ovrix {
namespace {

// Messages of ordinary length are composed on the stack; longer ones in host
// memory, which the host reclaims when the call ends.
constexpr size_t kMessageBuffer = 320;

// "1x1 int8", "empty 0x0 double", "sparse 2x2 double"
void describe(const Input &in, char *out, size_t size) {
  char cls[64];
  in.class_name(cls, sizeof cls);
  std::snprintf(out, size, "%s%s%llux%llu %s", in.numel() == 0 ? "empty " : "",
                in.is_sparse() ? "sparse " : "", static_cast<unsigned long long>(in.rows()),
                static_cast<unsigned long long>(in.columns()), cls);
}

[[noreturn]] void refuse(Call &call, const Input &in, int position, const char *name,
                         const char *what) {
  char got[96];
  describe(in, got, sizeof got);
  raisef(call, "%s (input %d) must be %s; got %s", name, position, what, got);
}

// Bytes of the array's real storage.
size_t storage_bytes(const Input &in) { return in.numel() * in.element_size(); }

// Truncated toward zero to 64 bits, low 32 bits kept; NaN, infinities and
// magnitudes of 2^63 or more give 0.
uint32_t low32_of_double(double d) {
  if (!(std::fabs(d) < 9223372036854775808.0)) return 0;
  return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(d)));
}

// The first element of a numeric argument, as it is stored.
struct FirstValue {
  bool is_real = false;    // floating point: use `real`, else `integer`
  bool is_signed = false;  // an integer of a signed class
  double real = 0.0;
  uint64_t integer = 0;    // two's complement for the signed classes
};

template <typename T>
T first_of(const Input &in) {
  T v;
  std::memcpy(&v, in.data(), sizeof v);
  return v;
}

constexpr const char *kNotANumber = "a number (a non-empty, full numeric, logical or char array)";

FirstValue read_first(Call &call, const Input &in, int position, const char *name) {
  if (!holds_data(in.cls()) || in.is_sparse() || in.numel() == 0)
    refuse(call, in, position, name, kNotANumber);
  FirstValue v;
  auto as_signed = [&v](int64_t x) {
    v.is_signed = true;
    v.integer = static_cast<uint64_t>(x);
  };
  switch (in.cls()) {
    case Class::Double: v.is_real = true; v.real = first_of<double>(in); break;
    case Class::Single: v.is_real = true; v.real = first_of<float>(in); break;
    case Class::Int8: as_signed(first_of<int8_t>(in)); break;
    case Class::Int16: as_signed(first_of<int16_t>(in)); break;
    case Class::Int32: as_signed(first_of<int32_t>(in)); break;
    case Class::Int64: as_signed(first_of<int64_t>(in)); break;
    case Class::UInt8: v.integer = first_of<uint8_t>(in); break;
    case Class::Char:
      v.integer = in.element_size() == 1 ? first_of<uint8_t>(in) : first_of<uint16_t>(in);
      break;
    case Class::UInt16: v.integer = first_of<uint16_t>(in); break;
    case Class::UInt32: v.integer = first_of<uint32_t>(in); break;
    case Class::UInt64: v.integer = first_of<uint64_t>(in); break;
    case Class::Logical: v.integer = first_of<uint8_t>(in) != 0; break;
    case Class::Other: refuse(call, in, position, name, kNotANumber);
  }
  return v;
}

// How to send values as words of that many bytes.
const char *conversion_hint(uint32_t word_bytes) {
  switch (word_bytes) {
    case 1: return "uint8(x)";
    case 2: return "int16(x)";
    default: return "uint32(x)";
  }
}

}  // namespace

// The card library's hook for the host's interrupt check. Weak: a card
// library that has none (a real card's) leaves it null, and nothing is given.
extern "C" __attribute__((weak)) void ovrix_set_interrupt_check(int (*check)(void));

// Given before every call, as the plug-in that makes the call is the one
// whose check must be asked: another plug-in may have been unloaded since.
void watch_interrupts(int (*check)(void)) {
  if (ovrix_set_interrupt_check != nullptr) ovrix_set_interrupt_check(check);
}

void raise(Call &call, const char *text) { call.fail(text); }

void raisef(Call &call, const char *format, ...) {
  char local[kMessageBuffer];
  va_list args;
  va_start(args, format);
  int needed = std::vsnprintf(local, sizeof local, format, args);
  va_end(args);
  if (needed < 0) call.fail(format);
  if (static_cast<size_t>(needed) < sizeof local) call.fail(local);
  // Too long for the stack: compose it whole in host memory.
  size_t size = static_cast<size_t>(needed) + 1;
  char *whole = static_cast<char *>(call.host_memory(size));
  va_start(args, format);
  std::vsnprintf(whole, size, format, args);
  va_end(args);
  call.fail(whole);
}

const char *status_text(ADMXRC2_STATUS status) {
  const char *text = ADMXRC2_GetStatusString(status);
  return text ? text : "(the card library gave no text for this status)";
}

void check_outputs(Call &call, int max) {
  if (call.output_count() > max) raise(call, kTooManyOutputs);
}

void check_inputs(Call &call, int min, int max) {
  int n = call.input_count();
  if (n < min || n > max) raise(call, kBadInputCount);
}

ADMXRC2_HANDLE get_handle(Call &call) {
  Input in = call.input(1);
  if (!is_numeric(in.cls()) || in.is_sparse() || storage_bytes(in) < sizeof(uint32_t))
    refuse(call, in, 1, "card handle",
           "the uint32 value that ovrix_init returns (a full numeric array of at least 4 bytes)");
  return first_of<uint32_t>(in);
}

uint32_t get_number(Call &call, int position, const char *name) {
  FirstValue v = read_first(call, call.input(position), position, name);
  return v.is_real ? low32_of_double(v.real) : static_cast<uint32_t>(v.integer);
}

double get_double(Call &call, int position, const char *name) {
  return get_double(call, call.input(position), position, name);
}

double get_double(Call &call, const Input &in, int position, const char *name) {
  FirstValue v = read_first(call, in, position, name);
  if (v.is_real) return v.real;
  return v.is_signed ? static_cast<double>(static_cast<int64_t>(v.integer))
                     : static_cast<double>(v.integer);
}

namespace {

// The count as the user gave it: the value given where it is not the count
// its low 32 bits make ("1000000000000" for 1e12, not -727379968), and true;
// else the count, and false.
bool given_count(Call &call, int position, const char *name, int32_t count, char *out,
                 size_t size) {
  const FirstValue v = read_first(call, call.input(position), position, name);
  if (v.is_real && v.real != static_cast<double>(count))
    std::snprintf(out, size, "%.17g", v.real);
  else if (!v.is_real && v.is_signed && static_cast<int64_t>(v.integer) != count)
    std::snprintf(out, size, "%lld", static_cast<long long>(v.integer));
  else if (!v.is_real && !v.is_signed && v.integer != static_cast<uint64_t>(count))
    std::snprintf(out, size, "%llu", static_cast<unsigned long long>(v.integer));
  else {
    std::snprintf(out, size, "%ld", static_cast<long>(count));
    return false;
  }
  return true;
}

}  // namespace

uint32_t get_count(Call &call, int position, const char *name, uint32_t word_bytes) {
  auto count = static_cast<int32_t>(get_number(call, position, name));
  // The most elements one transfer of 4 GiB - 1 bytes takes, as a positive
  // 32-bit count (elements of no bytes, element code 0, take any).
  const uint32_t most =
      word_bytes == 0 ? INT32_MAX : std::min<uint32_t>(INT32_MAX, UINT32_MAX / word_bytes);
  if (count >= 0 && static_cast<uint64_t>(count) * word_bytes <= UINT32_MAX)
    return static_cast<uint32_t>(count);
  char given[32];
  const bool differs = given_count(call, position, name, count, given, sizeof given);
  if (count < 0)
    raisef(call, "%s (input %d) must be from 0 to %lu; got %s%s", name, position,
           static_cast<unsigned long>(most), given, differs ? "" : " as a 32-bit count");
  raisef(call,
         "%s (input %d) is too large: %s elements of %u bytes pass the 4 GiB limit of one "
         "transfer",
         name, position, given, static_cast<unsigned>(word_bytes));
}

bool is_empty(Call &call, int position) {
  Input in = call.input(position);
  return in.rows() == 0 || in.columns() == 0;
}

const char *get_text(Call &call, int position) {
  Input in = call.input(position);
  // Room for every character and the terminating zero; anything but text
  // gives the empty name, in one byte whatever its size.
  size_t size = in.cls() == Class::Char ? in.rows() * in.columns() + 1 : 1;
  char *text = static_cast<char *>(call.host_memory(size));
  in.copy_text(text, size);
  return text;
}

Block get_block(Call &call, int position, const char *name, uint32_t word_bytes) {
  Input in = call.input(position);
  if (!holds_data(in.cls()) || in.is_sparse())
    refuse(call, in, position, name, "a full numeric, logical or char array");
  const uint64_t elements = in.numel();
  const uint64_t size = in.element_size();
  const uint64_t length = elements * (word_bytes ? word_bytes : size);
  const uint64_t held = elements * size;
  if (length > held) {
    char cls[64];
    in.class_name(cls, sizeof cls);
    raisef(call,
           "%s (input %d) holds %llu bytes as %s, fewer than the %llu that %llu %u-bit words "
           "need; convert it first, for example %s",
           name, position, static_cast<unsigned long long>(held), cls,
           static_cast<unsigned long long>(length), static_cast<unsigned long long>(elements),
           static_cast<unsigned>(8 * word_bytes), conversion_hint(word_bytes));
  }
  if (length > UINT32_MAX)
    raisef(call, "%s (input %d) is too large: %llu bytes pass the 4 GiB limit of one transfer",
           name, position, static_cast<unsigned long long>(length));
  return Block{in.data(), static_cast<uint32_t>(length)};
}

void *put_row(Call &call, int slot, Class cls, uint32_t columns) {
  return call.put_numeric(slot, cls, columns, true);
}

void *put_row_to_fill(Call &call, int slot, Class cls, uint32_t columns) {
  return call.put_numeric(slot, cls, columns, false);
}

void put_uint32(Call &call, int slot, uint32_t value) {
  std::memcpy(call.put_numeric(slot, Class::UInt32, 1, false), &value, sizeof value);
}

void put_uint8(Call &call, int slot, uint8_t value) {
  std::memcpy(call.put_numeric(slot, Class::UInt8, 1, false), &value, sizeof value);
}

void put_double(Call &call, int slot, double value) {
  std::memcpy(call.put_numeric(slot, Class::Double, 1, false), &value, sizeof value);
}

void put_string(Call &call, int slot, const char *text) { call.put_string(slot, text); }

}  // namespace ovrix
