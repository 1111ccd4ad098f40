// command_entries.hpp - the nineteen commands as the test host calls them.
//
// For each command, its entry (ovrix_read32_command) and <command>_main: that
// entry called the way the MEX host calls a plug-in, through the MEX binding
// the commands are compiled with here.
#pragma once

#include "ovrix_gateway.hpp"
#include "testhost.hpp"

#define OVRIX_COMMAND_LIST(X)                                                       \
  X(ovrix_init) X(ovrix_close) X(ovrix_config) X(ovrix_setclockrate) X(ovrix_getinfo) \
  X(ovrix_getspaceinfo) X(ovrix_getbankinfo) X(ovrix_read8) X(ovrix_read16)         \
  X(ovrix_read32) X(ovrix_write8) X(ovrix_write16) X(ovrix_write32)                 \
  X(ovrix_read8_dma) X(ovrix_read16_dma) X(ovrix_read32_dma) X(ovrix_write8_dma)    \
  X(ovrix_write16_dma) X(ovrix_write32_dma)

#define OVRIX_DECLARE_ENTRY(name)                                                        \
  OVRIX_COMMAND(name);                                                                   \
  inline void name##_main(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) { \
    ovrix::mex_call(name##_command, nlhs, plhs, nrhs, prhs);                              \
  }
OVRIX_COMMAND_LIST(OVRIX_DECLARE_ENTRY)
#undef OVRIX_DECLARE_ENTRY
