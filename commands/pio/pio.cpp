// pio.cpp - programmed reads and writes.
#include "pio.hpp"

namespace ovrix {
namespace {

// Option bits of input 4: bit 0 picks the unsigned class for a read's result, bit 1 asks for the
// burst flag in either direction.
constexpr uint32_t kOptionUnsigned = 1;
constexpr uint32_t kOptionBurst = 2;

uint32_t flags_of(uint32_t options) {
  return (options & kOptionBurst) ? ADMXRC2_FLAG_BURST : ADMXRC2_FLAG_NONE;
}

}  // namespace

void pio_read(Call &call, const Width &width) {
  // The result always goes to slot 0, whatever the output count.
  check_inputs(call, 3, 4);
  ADMXRC2_HANDLE card = get_handle(call);
  uint32_t offset = get_number(call, 2, "local offset");
  // get_count refuses negative counts and counts whose bytes pass UINT32_MAX, so count *
  // word_bytes below cannot overflow; 32-bit words allow at most 1073741823.
  uint32_t count = get_count(call, 3, "element count", width.word_bytes);
  uint32_t options = call.input_count() == 4 ? get_number(call, 4, "options value") : 0;

  Class result = (options & kOptionUnsigned) ? width.unsigned_class : width.signed_class;
  // The library reads straight into the output row's storage, so the row is made before the
  // transfer; a failure then ends the call through raisef.
  void *words = put_row_to_fill(call, 0, result, count);
  ADMXRC2_STATUS status = ADMXRC2_Read(card, width.code, flags_of(options), offset, words,
                                       count * width.word_bytes);
  if (status != ADMXRC2_SUCCESS) raisef(call, "Failed to read data: %s\n", status_text(status));
}

void pio_write(Call &call, const Width &width, int max_inputs) {
  // A caller passing 3 as max_inputs has a fourth input refused here, so its options stay 0 and it
  // never bursts.
  check_inputs(call, 3, max_inputs);
  ADMXRC2_HANDLE card = get_handle(call);
  uint32_t offset = get_number(call, 2, "local offset");
  // The length is elements times word_bytes: int8 data for 16-bit words holds too few bytes and is
  // refused.
  Block data = get_block(call, 3, "data array", width.word_bytes);
  uint32_t options = call.input_count() == 4 ? get_number(call, 4, "options value") : 0;

  ADMXRC2_STATUS status =
      ADMXRC2_Write(card, width.code, flags_of(options), offset, data.data, data.length);
  if (status != ADMXRC2_SUCCESS) raisef(call, "Failed to write data: %s\n", status_text(status));
}

}  // namespace ovrix
