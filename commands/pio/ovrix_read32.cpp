// ovrix_read32: read 32-bit words by programmed transfer.
#include "pio.hpp"

OVRIX_COMMAND(ovrix_read32) { ovrix::pio_read(call, ovrix::kWidth32); }
