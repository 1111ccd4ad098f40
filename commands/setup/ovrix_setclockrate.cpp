// ovrix_setclockrate: set one clock, in MHz; returns the frequency obtained, in Hz.
#include "ovrix_gateway.hpp"

using namespace ovrix;

OVRIX_COMMAND(ovrix_setclockrate) {
  check_outputs(call, 1);
  check_inputs(call, 3, 3);
  ADMXRC2_HANDLE card = get_handle(call);
  uint32_t clock = get_number(call, 2, "clock index");
  // The frequency is taken in MHz and given to the library in Hz, so 33.3 becomes 33300000.
  double mhz = get_double(call, 3, "frequency");

  double obtained = 0.0;
  ADMXRC2_STATUS status = ADMXRC2_SetClockRate(card, clock, mhz * 1000000.0, &obtained);
  if (status != ADMXRC2_SUCCESS)
    raisef(call, "Failed to set clock %d to %.1fMHz: %s\n", static_cast<int32_t>(clock), mhz,
           status_text(status));
  // The output is in Hz, as the library set it in obtained.
  put_double(call, 0, obtained);
}
