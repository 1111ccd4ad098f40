// ovrix_getspaceinfo: the space-information record of one space.
#include "record_outputs.hpp"

using namespace ovrix;

OVRIX_COMMAND(ovrix_getspaceinfo) {
  uint32_t space = record_index(call, "space index");
  ADMXRC2_HANDLE card = get_handle(call);

  ADMXRC2_SPACE_INFO info{};  // zeros if the library leaves it alone
  ADMXRC2_STATUS status = ADMXRC2_GetSpaceInfo(card, space, &info);
  if (status != ADMXRC2_SUCCESS)
    raisef(call, "Failed to get space %d info: %s\n", static_cast<int32_t>(space),
           status_text(status));

  const uint32_t fields[] = {info.LocalBase, info.LocalSize, info.WidthMask, info.Flags,
                             info.BusAddress};
  record_outputs(call, fields, 5);
}
