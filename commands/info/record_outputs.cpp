// record_outputs.cpp - index and outputs of the space and bank queries.
#include "record_outputs.hpp"

namespace ovrix {

uint32_t record_index(Call &call, const char *name) {
  check_inputs(call, 1, 2);
  return call.input_count() == 2 ? get_number(call, 2, name) : 0;
}

void record_outputs(Call &call, const uint32_t *fields, int count) {
  for (int k = 0; k < count && (k == 0 || k < call.output_count()); k++)
    put_uint32(call, k, fields[k]);
  check_outputs(call, count);
}

}  // namespace ovrix
