// ovrix_write8: write a data array's bytes as 8-bit words by programmed transfer.
#include "pio.hpp"

OVRIX_COMMAND(ovrix_write8) { ovrix::pio_write(call, ovrix::kWidth8, 3); }
