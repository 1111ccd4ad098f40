// status.cpp - the card library's status texts, with the reasons of each
// thread's last failure, and the names of its operations.
#include <array>
#include <cstdio>
#include <cstring>

#include "backend.hpp"
#include "vcard_control.h"

namespace ovrix {
namespace cardlib {
namespace {

// Indexed by status code, so each text must sit at its code's place; VCARD_STATUS_END entries in
// all.
constexpr std::array<const char *, VCARD_STATUS_END> kStatusText = {
    "Success",
    "Invalid card handle",
    "No card with that identifier or index",
    "A required pointer is null",
    "Too many open card handles",
    "No such space, bank or clock on this card",
    "Invalid word width code",
    "Invalid transfer flags",
    "Transfer lies outside the local address space",
    "The FPGA is not configured: load a bitstream first",
    "Cannot open the bitstream file",
    "The bitstream file is empty",
    "Not a bitstream: no sync word in the first 4 KiB",
    "Clock frequency out of range",
    "No such DMA channel",
    "Invalid DMA direction",
    "DMA mode word does not suit this card",
    "Invalid completion event",
    "Out of memory",
    "Cannot load the simulated design file",
    "The simulated design does not fit the card's local bus",
    "The design answered SLVERR (slave error)",
    "The design answered DECERR (decode error)",
    "The design did not complete a transaction within the cycle limit",
    "The design ended the simulation with $finish and is unloaded",
    "The design stopped the simulation ($stop, $error, $fatal or a fatal error) and is unloaded",
    "The card takes words only at offsets that are multiples of their size",
    "The card holds no simulated design",
    "Cannot start the waveform dump",
    "Interrupted by the user (Ctrl-C) while the design ran",
    "Cannot switch backends while cards are open: close them first",
    "OVRIX_BACKEND names no backend of the card library: it takes virtual or xdma",
    "The card is in use by another process",
    "The card's user BAR could not be mapped: only 32-bit programmed words reach it",
    "The driver failed the transfer",
    "Loading a bitstream onto this card needs OVRIX_XDMA_PROGRAM",
    "The bitstream programmer failed",
    "The card did not come back after loading the bitstream",
    "This card's clocks are not set through ovrix",
    "Only the virtual card does that: the cards come from another backend (OVRIX_BACKEND)",
};
// Pins several codes to their places and the table to 40 texts, so a code added without its text,
// or texts shifted before one of the checked codes, stops the build.
static_assert(ADMXRC2_NO_MEMORY == 18 && ADMXRC2_INTERRUPTED == 29 &&
                  ADMXRC2_BACKEND_BUSY == 30 && ADMXRC2_CLOCKS_NOT_SET == 38 &&
                  ADMXRC2_NOT_VIRTUAL == 39 && kStatusText.size() == 40,
              "a text for every status code, in order");

// Indexed by vcard_op; vcard_op_name hands these out and vcard_op_from_name matches against them.
constexpr std::array<const char *, VCARD_OP_COUNT> kOpName = {
    "ADMXRC2_OpenCard",          "ADMXRC2_OpenCardByIndex", "ADMXRC2_CloseCard",
    "ADMXRC2_GetStatusString",   "ADMXRC2_ConfigureFromFile", "ADMXRC2_SetClockRate",
    "ADMXRC2_GetCardInfo",       "ADMXRC2_GetSpaceInfo",    "ADMXRC2_GetBankInfo",
    "ADMXRC2_Read",              "ADMXRC2_Write",           "ADMXRC2_BuildDMAModeWord",
    "ADMXRC2_DoDMAImmediate",
};
static_assert(VCARD_OP_DO_DMA_IMMEDIATE == 12, "a name for every operation, in order");

// Stripped from each name so that vcard_op_from_name also takes the short form.
constexpr const char kOpPrefix[] = "ADMXRC2_";

// "Unknown status code 0xffffffff (4294967295)" and its NUL fit.
constexpr size_t kUnknownTextSize = 48;
// At most this many distinct unknown codes get a text that lasts for the process; beyond that,
// each thread reuses one buffer.
constexpr unsigned kUnknownSlots = 256;

// Texts of unknown codes, kept for the process's life (a caller may hold on
// to one). Guarded by the library's lock; vcard_reset leaves them alone.
uint32_t g_unknown_code[kUnknownSlots];
char g_unknown_text[kUnknownSlots][kUnknownTextSize];
// Slots filled so far; it only grows, and nothing resets it.
unsigned g_unknown_used;

// Used once every slot is taken: the text stays valid only until this thread's next such lookup.
thread_local char tl_unknown_text[kUnknownTextSize];

// The reason of this thread's last failure, as a whole status text.
constexpr size_t kReasonTextSize = 1024;
// The code the reason belongs to; ADMXRC2_SUCCESS means this thread has none.
thread_local uint32_t tl_reason_status = ADMXRC2_SUCCESS;
thread_local char tl_reason_text[kReasonTextSize];

// For 300 this writes "Unknown status code 0x0000012c (300)"; the casts match %lx and %lu on every
// platform.
void format_unknown(char *out, uint32_t status) {
  std::snprintf(out, kUnknownTextSize, "Unknown status code 0x%08lx (%lu)",
                static_cast<unsigned long>(status), static_cast<unsigned long>(status));
}

}  // namespace

// The code's own text leads, or "Failure" past the table: INVALID_DMA_CHANNEL with "channel 1 ..."
// reads "No such DMA channel: channel 1 ...". Longer texts are cut at 1023 characters.
void set_reason(uint32_t status, const char *reason) {
  tl_reason_status = status;
  std::snprintf(tl_reason_text, sizeof tl_reason_text, "%s: %s",
                status < VCARD_STATUS_END ? kStatusText[status] : "Failure", reason);
}

void set_status_text(uint32_t status, const char *text) {
  tl_reason_status = status;
  std::snprintf(tl_reason_text, sizeof tl_reason_text, "%s", text);
}

// The core calls this as each operation starts, so a reason outlives only the operation that set
// it.
void forget_reason() { tl_reason_status = ADMXRC2_SUCCESS; }

const char *status_text_locked(uint32_t status) {
  // Only the calling thread's reason, and only for the code it was set with, replaces the table
  // text; the returned buffer changes at this thread's next set_reason.
  if (status != ADMXRC2_SUCCESS && status == tl_reason_status) return tl_reason_text;
  if (status < VCARD_STATUS_END) return kStatusText[status];
  // A linear search, so asking twice for one code returns the same pointer.
  for (unsigned i = 0; i < g_unknown_used; i++)
    if (g_unknown_code[i] == status) return g_unknown_text[i];
  // Filled under the library's lock and never freed, so pointers already handed out stay valid.
  if (g_unknown_used < kUnknownSlots) {
    unsigned i = g_unknown_used++;
    g_unknown_code[i] = status;
    format_unknown(g_unknown_text[i], status);
    return g_unknown_text[i];
  }
  format_unknown(tl_unknown_text, status);
  return tl_unknown_text;
}

}  // namespace cardlib
}  // namespace ovrix

namespace cl = ovrix::cardlib;

extern "C" {

VCARD_API const char *vcard_op_name(vcard_op op) {
  // The cast turns negative values into large ones, so they fail here too.
  if (static_cast<unsigned>(op) >= VCARD_OP_COUNT) return nullptr;
  return cl::kOpName[op];
}

VCARD_API int vcard_op_from_name(const char *name) {
  if (name == nullptr) return -1;
  // 8, the prefix's length without its NUL.
  const size_t prefix = sizeof cl::kOpPrefix - 1;
  for (int op = 0; op < static_cast<int>(VCARD_OP_COUNT); op++) {
    const char *full = cl::kOpName[op];
    // Exact, case-sensitive match: "Read" and "ADMXRC2_Read" both give VCARD_OP_READ; anything
    // else gives -1.
    if (std::strcmp(name, full) == 0 || std::strcmp(name, full + prefix) == 0) return op;
  }
  return -1;
}

}  // extern "C"
