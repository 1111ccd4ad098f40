// mex_entry.cpp - a MEX plug-in's one export. Built once per plug-in with
// OVRIX_ENTRY set to the command's entry (ovrix_read32_command, ...).
#include "ovrix_gateway.hpp"

#ifndef OVRIX_ENTRY
#error "OVRIX_ENTRY names the command entry this plug-in exports"
#endif

void OVRIX_ENTRY(ovrix::Call &call);

#if defined(_WIN32)
#define OVRIX_EXPORT __declspec(dllexport)
#else
#define OVRIX_EXPORT __attribute__((visibility("default")))
#endif

// The one symbol a plug-in exports; everything else in it is hidden.
extern "C" OVRIX_EXPORT void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
  ovrix::mex_call(OVRIX_ENTRY, nlhs, plhs, nrhs, prhs);
}
