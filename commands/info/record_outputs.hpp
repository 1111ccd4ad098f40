// record_outputs.hpp - the shape shared by the space and bank queries: one
// record asked of the card library by index, one uint32 output per field.
#pragma once

#include "ovrix_gateway.hpp"

namespace ovrix {

// The index of input 2, 0 when the card handle comes alone.
uint32_t record_index(Call &call, const char *name);

// Output 1 always, further outputs as asked, then the output-count check.
void record_outputs(Call &call, const uint32_t *fields, int count);

// A whole query: the index (named `index_name` in refusals), the card handle,
// `query` into a zeroed record, `failure` (formatted with the index and the
// status text) when it fails, and the record's `fields` as the outputs.
template <typename Record, typename Fields>
void record_query(Call &call, const char *index_name, const char *failure,
                  ADMXRC2_STATUS (*query)(ADMXRC2_HANDLE, uint32_t, Record *), Fields fields) {
  uint32_t index = record_index(call, index_name);
  ADMXRC2_HANDLE card = get_handle(call);

  Record info{};  // zeros if the library leaves it alone
  ADMXRC2_STATUS status = query(card, index, &info);
  if (status != ADMXRC2_SUCCESS)
    raisef(call, failure, static_cast<int32_t>(index), status_text(status));

  const auto values = fields(info);
  record_outputs(call, values.data(), static_cast<int>(values.size()));
}

}  // namespace ovrix
