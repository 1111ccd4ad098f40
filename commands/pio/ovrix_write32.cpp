// ovrix_write32: write a data array's bytes as 32-bit words by programmed transfer.
#include "pio.hpp"

OVRIX_COMMAND(ovrix_write32) { ovrix::pio_write(call, ovrix::kWidth32, 4); }
