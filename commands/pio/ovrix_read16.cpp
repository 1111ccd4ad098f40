// ovrix_read16: read 16-bit words by programmed transfer.
#include "pio.hpp"

OVRIX_COMMAND(ovrix_read16) { ovrix::pio_read(call, ovrix::kWidth16); }
