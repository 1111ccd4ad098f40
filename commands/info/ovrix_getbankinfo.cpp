// ovrix_getbankinfo: the bank-information record of one bank.
#include <array>

#include "record_outputs.hpp"

OVRIX_COMMAND(ovrix_getbankinfo) {
  // Only the byte at offset 12 of the last field is the bank's.
  ovrix::record_query(call, "bank index", "Failed to get bank %d info: %s\n",
                      ADMXRC2_GetBankInfo, [](const ADMXRC2_BANK_INFO &r) {
                        return std::array<uint32_t, 4>{r.TypeMask, r.Width, r.Size, r.Fitted};
                      });
}
