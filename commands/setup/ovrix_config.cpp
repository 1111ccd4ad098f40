// ovrix_config: load an FPGA bitstream file into the card.
#include "ovrix_gateway.hpp"

using namespace ovrix;

OVRIX_COMMAND(ovrix_config) {
  check_inputs(call, 2, 2);
  ADMXRC2_HANDLE card = get_handle(call);
  const char *filename = get_text(call, 2);

  ADMXRC2_STATUS status = ADMXRC2_ConfigureFromFile(card, filename);
  if (status != ADMXRC2_SUCCESS)
    raisef(call, "Failed to load the bitstream '%s': %s\n", filename, status_text(status));
}
