// xdma_internal.hpp - what the xdma backend's source files share. Nothing here
// is part of its interface.
#pragma once

#include <cstdint>
#include <string>

namespace ovrix::xdma::detail {

// Sets *reason (when not null) and returns `status`.
uint32_t fail(uint32_t status, std::string *reason, const std::string &why);

// "<what>: <strerror(err)>".
std::string sys_error(const std::string &what, int err);

// Runs `command` as /bin/sh -c COMMAND ovrix-program FILE N, its stdin
// /dev/null, its stdout and stderr captured, in a process group of its own.
// Success, or PROGRAM_FAILED with the exit status (or signal) and the last
// non-empty line it printed. While it runs, `interrupted` (when not null) is
// asked every few tenths of a second: a yes stops the group (SIGTERM, then
// SIGKILL two seconds later) and the load fails saying so.
uint32_t run_program(const std::string &command, const char *file, uint32_t n,
                     std::string *reason, int (*interrupted)(void));

}  // namespace ovrix::xdma::detail
