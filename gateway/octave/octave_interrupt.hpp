// octave_interrupt.hpp - Octave's answer to "has the user interrupted?", as
// both of Octave's bindings (native and MEX) give it to the card library.
//
// Octave's signal handlers only note a signal; Octave acts on it between
// statements. A command that waits inside the card library (a simulated
// design that runs long, or never answers) would hold that off, so the card
// library asks here from time to time:
// - Ctrl-C (SIGINT) is taken: the library stops its work and the command
//   fails with the library's "interrupted" status, which names what stopped;
// - any other signal Octave has noted is handled as Octave handles it between
//   statements: SIGTERM ends Octave here, as it ends Octave's own loops.
#pragma once

#include <octave/quit.h>
#include <octave/sighandlers.h>

namespace ovrix {

inline int octave_user_interrupted() {
  if (octave_signal_caught && octave_interrupt_state <= 0) {
    octave_signal_caught = 0;
    // Nothing may be thrown through the card library, which is in the middle
    // of its work: should Octave's handling of the signal fail (it may, as
    // it saves the workspace on SIGTERM), the work stops as for Ctrl-C.
    try {
      octave::respond_to_pending_signals();
    } catch (...) {
      return 1;
    }
  }
  if (octave_interrupt_state > 0) {
    octave_interrupt_state = 0;  // taken by the command, which fails with it
    return 1;
  }
  return 0;
}

}  // namespace ovrix
