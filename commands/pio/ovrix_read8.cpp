// ovrix_read8: read 8-bit words by programmed transfer.
#include "pio.hpp"

OVRIX_COMMAND(ovrix_read8) { ovrix::pio_read(call, ovrix::kWidth8); }
