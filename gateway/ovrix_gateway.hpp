// ovrix_gateway.hpp - the rules every ovrix command follows.
//
// A command is one entry function over one call of the host:
//
//     OVRIX_COMMAND(ovrix_close)
//     {
//       ovrix::check_inputs(call, 1, 1);
//       ADMXRC2_CloseCard(ovrix::get_handle(call));
//     }
//
// Count checks, input decoding, output arrays and failure messages all live
// here, written once, over the host binding that the build compiles in
// (host_binding.hpp: the MEX interface of MATLAB and Octave, or Octave's own
// native interface). A command names no host type or host call.
//
// Every raise ends the command: it does not return, and the host disposes of
// outputs already made and of the memory the call took from it. Nothing that
// needs a destructor may be alive in a command's frames when it raises (the
// MEX interface of some hosts leaves frames without unwinding them).
//
// Inputs that could make a card-library call read or write past an array are
// refused here, before any such call, with a message that names the input.
#pragma once

#include <cstddef>
#include <cstdint>

#include "admxrc2.h"
#include "host_binding.hpp"
#include "host_class.hpp"

#if defined(__GNUC__)
#define OVRIX_PRINTF(f, a) __attribute__((format(printf, f, a)))
#else
#define OVRIX_PRINTF(f, a)
#endif

// The entry of a command; the host binding's entry file turns it into the
// plug-in's exported function.
#define OVRIX_COMMAND(name) void name##_command(::ovrix::Call &call)

namespace ovrix {

// Failure messages of the count checks.
inline constexpr const char *kTooManyOutputs = "Too many output parameters";
inline constexpr const char *kBadInputCount = "Incorrect number of input parameters";

// Raises `text` as the command's error.
[[noreturn]] void raise(Call &call, const char *text);
// Composes a message in full, whatever its length, and raises it.
[[noreturn]] void raisef(Call &call, const char *format, ...) OVRIX_PRINTF(2, 3);
// The card library's text for a status code (never null).
const char *status_text(ADMXRC2_STATUS status);

// "Too many output parameters" when more than `max` outputs are asked for.
void check_outputs(Call &call, int max);
// "Incorrect number of input parameters" unless min <= inputs <= max.
void check_inputs(Call &call, int min, int max);

// Inputs are named by their position, 1 for the first, as messages name them.

// The card handle: the first 32-bit word of input 1's data.
ADMXRC2_HANDLE get_handle(Call &call);
// A numeric argument: the first element, truncated toward zero, low 32 bits.
uint32_t get_number(Call &call, int position, const char *name);
// The first element as a double, unconverted.
double get_double(Call &call, int position, const char *name);
// The same of a value found in input `position` (a field of a struct input).
double get_double(Call &call, const Input &in, int position, const char *name);
// An element count of words of `word_bytes` bytes: refused unless
// 0 <= count <= 2^31 - 1 and count * word_bytes fits a 32-bit byte length.
uint32_t get_count(Call &call, int position, const char *name, uint32_t word_bytes);
// True when the input has no row or no column.
bool is_empty(Call &call, int position);
// The input as text, NUL-terminated, in a zero-filled block of host memory of
// rows * columns + 1 bytes; empty when the input is not a char array.
const char *get_text(Call &call, int position);

// The bytes a write sends: the data array's storage as it lies.
struct Block {
  const void *data;
  uint32_t length;  // bytes to send
};

// The first rows * columns * word_bytes bytes of a data array's real storage
// (word_bytes 0: every byte of it, rows * columns * element size). Refused
// when the array is not numeric, logical or char, is sparse, holds fewer bytes
// than that, or when the length does not fit 32 bits.
Block get_block(Call &call, int position, const char *name, uint32_t word_bytes);

// Outputs, put straight into their slot (0 for the first output).
// A 1-by-columns real array of a numeric class, zero-filled.
void *put_row(Call &call, int slot, Class cls, uint32_t columns);
// The same row for a transfer that writes every byte of it before the command
// returns (or raises, and the host disposes of it): not zero-filled first.
void *put_row_to_fill(Call &call, int slot, Class cls, uint32_t columns);
void put_uint32(Call &call, int slot, uint32_t value);
void put_uint8(Call &call, int slot, uint8_t value);
void put_double(Call &call, int slot, double value);
void put_string(Call &call, int slot, const char *text);

}  // namespace ovrix
