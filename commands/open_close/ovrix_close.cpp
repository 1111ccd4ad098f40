// ovrix_close: hand a card handle back to the card library.
#include "ovrix_gateway.hpp"

OVRIX_COMMAND(ovrix_close) {
  ovrix::check_inputs(call, 1, 1);
  // A failed close is not reported: the handle is gone either way.
  (void)ADMXRC2_CloseCard(ovrix::get_handle(call));
}
