// dma.cpp - immediate DMA reads and writes.
#include "dma.hpp"

namespace ovrix {
namespace {

constexpr uint32_t kDefaultChannel = 1;
constexpr int32_t kDefaultElementCode = 4;
constexpr uint32_t kModeBurst = 0;
constexpr uint32_t kModeFlags = 0x1C0;

// What an element code of ovrix_read32_dma reads.
struct Element {
  Class cls;
  uint32_t bytes;  // moved for each element
  bool fits;       // false: more bytes than the result holds, or fewer than none
};

constexpr Element element_of(int32_t code) {
  switch (code) {
    case 1: return {Class::Int8, 1, true};
    case -1: return {Class::UInt8, 1, true};
    case 2: return {Class::Int16, 2, true};
    case -2: return {Class::UInt16, 2, true};
    case -4: return {Class::UInt32, 4, true};
    case 8: return {Class::Double, 8, true};
    // Every other code reads int32 words, `code` bytes of each.
    default: return {Class::Int32, static_cast<uint32_t>(code), code >= 0 && code <= 4};
  }
}

// One transfer between `buffer` and the card, with the mode word for the
// card's board type. Raises if the card information cannot be had or no
// completion event can be made; otherwise the transfer's status.
ADMXRC2_STATUS transfer(Call &call, ADMXRC2_HANDLE card, void *buffer, uint32_t length,
                        uint32_t offset, uint32_t direction, uint32_t channel,
                        uint32_t width_code) {
  // Zeroed: a library that reports success without filling the record in
  // gives board type 0, not stack garbage.
  ADMXRC2_CARD_INFO info{};
  ADMXRC2_STATUS status = ADMXRC2_GetCardInfo(card, &info);
  if (status != ADMXRC2_SUCCESS) raisef(call, "Failed to get card info: %s", status_text(status));

  HANDLE done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (done == nullptr)
    raise(call, "Cannot make a completion event for the DMA transfer; nothing was transferred");
  uint32_t mode = ADMXRC2_BuildDMAModeWord(info.BoardType, width_code, kModeBurst, kModeFlags);
  status = ADMXRC2_DoDMAImmediate(card, buffer, length, offset, direction, channel, mode, 0, 0,
                                  done);
  CloseHandle(done);
  return status;
}

}  // namespace

void dma_read(Call &call, const Width &width, DmaResult result) {
  // The result always goes to slot 0, whatever the output count.
  const bool by_code = result == DmaResult::kByElementCode;
  check_inputs(call, 3, by_code ? 5 : 4);
  const int inputs = call.input_count();
  uint32_t channel = inputs >= 4 ? get_number(call, 4, "DMA channel") : kDefaultChannel;

  Element element{width.signed_class, width.word_bytes, true};
  if (by_code) {
    auto code = inputs == 5 ? static_cast<int32_t>(get_number(call, 5, "element code"))
                            : kDefaultElementCode;
    element = element_of(code);
    if (!element.fits)
      raisef(call,
             "element code (input 5) must be 1, 2, 4 or 8 for int8, int16, int32 or double, or "
             "-1, -2 or -4 for uint8, uint16 or uint32; got %d",
             static_cast<int>(code));
  }
  ADMXRC2_HANDLE card = get_handle(call);
  uint32_t offset = get_number(call, 2, "local offset");
  uint32_t count = get_count(call, 3, "element count", element.bytes);

  // Element codes 0 and 3 read fewer bytes than their int32 result holds;
  // the rest stay zero. Every other result is filled whole.
  const bool fills = element.bytes == element_size(element.cls);
  void *words = fills ? put_row_to_fill(call, 0, element.cls, count)
                      : put_row(call, 0, element.cls, count);
  ADMXRC2_STATUS status = transfer(call, card, words, count * element.bytes, offset,
                                   ADMXRC2_DIR_CARD_TO_HOST, channel, width.code);
  if (status != ADMXRC2_SUCCESS) raisef(call, "Failed to read data: %s\n", status_text(status));
}

void dma_write(Call &call, const Width &width, DmaSource source) {
  check_inputs(call, 3, 4);
  uint32_t channel = call.input_count() == 4 ? get_number(call, 4, "DMA channel")
                                             : kDefaultChannel;
  ADMXRC2_HANDLE card = get_handle(call);
  uint32_t offset = get_number(call, 2, "local offset");
  Block data = get_block(call, 3, "data array",
                         source == DmaSource::kEveryByte ? 0 : width.word_bytes);

  // The library only reads a host-to-card buffer.
  ADMXRC2_STATUS status = transfer(call, card, const_cast<void *>(data.data), data.length, offset,
                                   ADMXRC2_DIR_HOST_TO_CARD, channel, width.code);
  if (status != ADMXRC2_SUCCESS) raisef(call, "Failed to write data: %s\n", status_text(status));
}

}  // namespace ovrix
