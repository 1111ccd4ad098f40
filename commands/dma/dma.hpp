// dma.hpp - immediate DMA reads and writes, one implementation for every width.
#pragma once

#include "transfer_width.hpp"

namespace ovrix {

// Which element codes a read takes from input 5.
enum class DmaResult { kSigned, kByElementCode };
// How many bytes a write sends of each element.
enum class DmaSource { kWords, kEveryByte };

// handle, offset, count [, channel [, element code]].
void dma_read(Call &call, const Width &width, DmaResult result);

// handle, offset, data [, channel].
void dma_write(Call &call, const Width &width, DmaSource source);

}  // namespace ovrix
