// ovrix_read32_dma: read a block of 32-bit words by immediate DMA.
#include "dma.hpp"

OVRIX_COMMAND(ovrix_read32_dma) {
  ovrix::dma_read(call, ovrix::kWidth32, ovrix::DmaResult::kByElementCode);
}
