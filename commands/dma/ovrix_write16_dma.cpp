// ovrix_write16_dma: write a data array's bytes by immediate DMA, 16-bit bus width.
#include "dma.hpp"

OVRIX_COMMAND(ovrix_write16_dma) {
  ovrix::dma_write(call, ovrix::kWidth16, ovrix::DmaSource::kWords);
}
