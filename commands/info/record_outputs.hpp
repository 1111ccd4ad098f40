// record_outputs.hpp - the shape shared by the space and bank queries: one
// uint32 output per field of the record.
#pragma once

#include "ovrix_gateway.hpp"

namespace ovrix {

// The index of input 2, 0 when the card handle comes alone.
uint32_t record_index(Call &call, const char *name);

// Output 1 always, further outputs as asked, then the output-count check.
void record_outputs(Call &call, const uint32_t *fields, int count);

}  // namespace ovrix
