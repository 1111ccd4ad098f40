/*
 * vcard_internal.h - what the virtual card's source files share. Nothing here
 * is exported.
 */
#ifndef OVRIX_VCARD_INTERNAL_H
#define OVRIX_VCARD_INTERNAL_H

#include <stdint.h>

/* The text of a status code; the caller holds the model's lock (the table of
 * unknown-code texts lives under it). */
const char *vcard_status_text_locked(uint32_t status);

/* The calling thread's last failure with a reason beyond its code: the
 * status text of `status` on this thread becomes "<text>: <reason>" until the
 * thread's next card-library operation (vcard_forget_reason). */
void vcard_set_reason(uint32_t status, const char *reason);
void vcard_forget_reason(void);

#endif
