// transfer_width.hpp - the word widths of the transfer commands.
#pragma once

#include "ovrix_gateway.hpp"

namespace ovrix {

struct Width {
  uint32_t code;         // the card library's width code
  uint32_t word_bytes;
  Class signed_class;    // what a read returns by default
  Class unsigned_class;  // ... and on request
};

inline constexpr Width kWidth8{ADMXRC2_WIDTH_8, 1, Class::Int8, Class::UInt8};
inline constexpr Width kWidth16{ADMXRC2_WIDTH_16, 2, Class::Int16, Class::UInt16};
inline constexpr Width kWidth32{ADMXRC2_WIDTH_32, 4, Class::Int32, Class::UInt32};

}  // namespace ovrix
