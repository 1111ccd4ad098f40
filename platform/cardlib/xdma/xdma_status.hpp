// xdma_status.hpp - the status codes the xdma card backend returns.
//
// The values are the card library's; its core holds the texts (given here in
// the comments). Each failure also hands back a reason that the core appends
// to the text. The names live in ovrix::xdma so that they never collide with
// the virtual card's enumerators of the same values.
#pragma once

#include <cstdint>

namespace ovrix::xdma {

constexpr uint32_t ADMXRC2_CARD_NOT_FOUND = 2;        // no such card (or a node of it cannot be opened)
constexpr uint32_t ADMXRC2_NULL_POINTER = 3;          // a buffer or name is null
constexpr uint32_t ADMXRC2_INVALID_INDEX = 5;
constexpr uint32_t ADMXRC2_INVALID_WIDTH = 6;         // width code > 2, or a length of part of a word
constexpr uint32_t ADMXRC2_REGION_OUT_OF_RANGE = 8;
constexpr uint32_t ADMXRC2_FILE_NOT_FOUND = 10;       // "Cannot open the bitstream file"
constexpr uint32_t ADMXRC2_INVALID_DMA_CHANNEL = 14;  // no node for that channel and direction
constexpr uint32_t ADMXRC2_NO_MEMORY = 18;
constexpr uint32_t ADMXRC2_UNALIGNED = 26;            // a word not at a multiple of its size
constexpr uint32_t ADMXRC2_CARD_IN_USE = 32;          // "The card is in use by another process"
constexpr uint32_t ADMXRC2_BAR_NOT_MAPPED = 33;       // "The card's user BAR could not be mapped: only
                                                      //  32-bit programmed words reach it"
constexpr uint32_t ADMXRC2_IO_ERROR = 34;             // "The driver failed the transfer"
constexpr uint32_t ADMXRC2_NO_PROGRAMMER = 35;        // "Loading a bitstream onto this card needs
                                                      //  OVRIX_XDMA_PROGRAM"
constexpr uint32_t ADMXRC2_PROGRAM_FAILED = 36;       // "The bitstream programmer failed"
constexpr uint32_t ADMXRC2_CARD_GONE = 37;            // "The card did not come back after loading the
                                                      //  bitstream"

}  // namespace ovrix::xdma
