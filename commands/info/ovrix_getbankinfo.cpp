// ovrix_getbankinfo: the bank-information record of one bank.
#include "record_outputs.hpp"

using namespace ovrix;

OVRIX_COMMAND(ovrix_getbankinfo) {
  uint32_t bank = record_index(call, "bank index");
  ADMXRC2_HANDLE card = get_handle(call);

  ADMXRC2_BANK_INFO info{};  // zeros if the library leaves it alone
  ADMXRC2_STATUS status = ADMXRC2_GetBankInfo(card, bank, &info);
  if (status != ADMXRC2_SUCCESS)
    raisef(call, "Failed to get bank %d info: %s\n", static_cast<int32_t>(bank),
           status_text(status));

  // Only the byte at offset 12 of the last field is the bank's.
  const uint32_t fields[] = {info.TypeMask, info.Width, info.Size, info.Fitted};
  record_outputs(call, fields, 4);
}
