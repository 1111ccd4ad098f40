// ovrix_init: open a card by identifier (0 or 1 input) or by index (2 inputs).
#include "ovrix_gateway.hpp"

using namespace ovrix;

OVRIX_COMMAND(ovrix_init) {
  check_outputs(call, 1);
  if (call.input_count() > 2) raise(call, "Too many input parameters");

  ADMXRC2_HANDLE card = 0;
  if (call.input_count() == 2) {
    // With two inputs the card is opened by index alone, so input 1 must be an empty array, one
    // with zero rows or zero columns.
    if (!is_empty(call, 1)) raise(call, "Specify either a card ID or and index");
    uint32_t index = get_number(call, 2, "card index");
    ADMXRC2_STATUS status = ADMXRC2_OpenCardByIndex(index, &card);
    if (status != ADMXRC2_SUCCESS)
      raisef(call, "Failed to open card with index %d: %s\n", static_cast<int32_t>(index),
             status_text(status));
  } else {
    // No input at all opens identifier 0; a double keeps the low 32 bits of its truncated value,
    // so 3.7 gives 3.
    uint32_t id = call.input_count() == 1 ? get_number(call, 1, "card identifier") : 0;
    ADMXRC2_STATUS status = ADMXRC2_OpenCard(id, &card);
    if (status != ADMXRC2_SUCCESS)
      raisef(call, "Failed to open card with ID %d: %s", static_cast<int32_t>(id),
             status_text(status));
  }
  // The handle is returned as uint32, the form get_handle reads back from input 1 of later
  // commands.
  put_uint32(call, 0, card);
}
