// ovrix_write32_dma: write a data array's bytes by immediate DMA, 32-bit bus width.
#include "dma.hpp"

OVRIX_COMMAND(ovrix_write32_dma) {
  ovrix::dma_write(call, ovrix::kWidth32, ovrix::DmaSource::kEveryByte);
}
