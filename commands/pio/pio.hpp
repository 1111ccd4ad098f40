// pio.hpp - programmed reads and writes, one implementation for every width.
#pragma once

#include "transfer_width.hpp"

namespace ovrix {

// handle, offset, count [, options]: bit 0 unsigned result, bit 1 burst flag.
void pio_read(Call &call, const Width &width);

// handle, offset, data [, options when max_inputs is 4]: bit 1 burst flag.
void pio_write(Call &call, const Width &width, int max_inputs);

}  // namespace ovrix
