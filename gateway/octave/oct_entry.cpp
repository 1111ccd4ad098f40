// oct_entry.cpp - a native plug-in's one function. Built once per plug-in
// with OVRIX_NAME set to the command's name (ovrix_read32) and OVRIX_ENTRY to
// its entry (ovrix_read32_command); the folder of <name>_doc.h, which holds
// its help text as OVRIX_DOC (made from the command's help file), is on the
// include path.
#include "ovrix_gateway.hpp"

#if !defined(OVRIX_NAME) || !defined(OVRIX_ENTRY)
#error "OVRIX_NAME and OVRIX_ENTRY name the command this plug-in exports"
#endif

#define OVRIX_TEXT(x) OVRIX_TEXT_(x)
#define OVRIX_TEXT_(x) #x
#define OVRIX_DOC_HEADER(name) OVRIX_DOC_HEADER_(name)
#define OVRIX_DOC_HEADER_(name) OVRIX_TEXT(name##_doc.h)
#include OVRIX_DOC_HEADER(OVRIX_NAME)

void OVRIX_ENTRY(ovrix::Call &call);

// Octave finds the function through the installer DEFUN_DLD defines; it and
// the function are the plug-in's only exports, everything else is hidden.
#pragma GCC visibility push(default)
DEFUN_DLD(OVRIX_NAME, args, nargout, OVRIX_DOC)
{
  ovrix::watch_interrupts(&ovrix::host_interrupted);
  ovrix::Call call(OVRIX_TEXT(OVRIX_NAME), args, nargout);
  OVRIX_ENTRY(call);
  return call.results();
}
#pragma GCC visibility pop
