// ovrix_read16_dma: read a block of 16-bit words by immediate DMA.
#include "dma.hpp"

OVRIX_COMMAND(ovrix_read16_dma) {
  ovrix::dma_read(call, ovrix::kWidth16, ovrix::DmaResult::kSigned);
}
