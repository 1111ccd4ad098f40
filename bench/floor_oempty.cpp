// bench_oempty: the native floor for a call. Takes any inputs, does nothing,
// makes no output: what Octave itself costs to call an oct-file.
#include <octave/oct.h>

#pragma GCC visibility push(default)
DEFUN_DLD(bench_oempty, , , "native empty floor") { return octave_value_list(); }
#pragma GCC visibility pop
