// ovrix_write16: write a data array's bytes as 16-bit words by programmed transfer.
#include "pio.hpp"

OVRIX_COMMAND(ovrix_write16) { ovrix::pio_write(call, ovrix::kWidth16, 3); }
