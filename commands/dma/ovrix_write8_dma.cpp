// ovrix_write8_dma: write a data array's bytes by immediate DMA, 8-bit bus width.
#include "dma.hpp"

OVRIX_COMMAND(ovrix_write8_dma) {
  ovrix::dma_write(call, ovrix::kWidth8, ovrix::DmaSource::kWords);
}
