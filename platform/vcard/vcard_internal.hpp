// vcard_internal.hpp - what the virtual card's source files share. Nothing
// here is exported.
#pragma once

#include <cstdint>

namespace vcard {

// The text of a status code; the caller holds the model's lock (the table of
// unknown-code texts lives under it).
const char *status_text_locked(uint32_t status);

// The calling thread's last failure with a reason beyond its code: the
// status text of `status` on this thread becomes "<text>: <reason>" until the
// thread's next card-library operation (forget_reason).
void set_reason(uint32_t status, const char *reason);
void forget_reason();

}  // namespace vcard
