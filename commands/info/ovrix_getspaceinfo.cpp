// ovrix_getspaceinfo: the space-information record of one space.
#include <array>

#include "record_outputs.hpp"

OVRIX_COMMAND(ovrix_getspaceinfo) {
  ovrix::record_query(call, "space index", "Failed to get space %d info: %s\n",
                      ADMXRC2_GetSpaceInfo, [](const ADMXRC2_SPACE_INFO &r) {
                        // Five fields make outputs 1 to 5: record_outputs always sets output 1,
                        // sets the rest only as far as asked, and refuses a sixth.
                        return std::array<uint32_t, 5>{r.LocalBase, r.LocalSize, r.WidthMask,
                                                       r.Flags, r.BusAddress};
                      });
}
