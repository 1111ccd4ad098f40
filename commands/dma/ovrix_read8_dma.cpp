// ovrix_read8_dma: read a block of 8-bit words by immediate DMA.
#include "dma.hpp"

OVRIX_COMMAND(ovrix_read8_dma) {
  ovrix::dma_read(call, ovrix::kWidth8, ovrix::DmaResult::kSigned);
}
