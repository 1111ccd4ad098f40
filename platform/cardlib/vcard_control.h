/*
 * vcard_control.h - the card library's control interface, beside its C
 * interface (admxrc2.h): what tests, and users who want to try their
 * scripts' error handling, may ask of it.
 *
 * The card library
 *   One shared library (libovrix_vcard.so) with the C interface: a core
 *   (platform/cardlib/core.cpp) that holds what every card shares, and
 *   backends that hold what differs, each a table of functions
 *   (platform/cardlib/backend.hpp):
 *     virtual  the default: a software model of two cards, described below,
 *              whose FPGA may run a simulated design (libovrix_sim.so,
 *              platform/sim);
 *     xdma     real cards through the xdma driver's device nodes
 *              (/dev/xdma<N>_user, _h2c_<K>, _c2h_<K>), described at the end.
 *   OVRIX_BACKEND names the backend: "virtual" (also when unset or empty) or
 *   "xdma". Every open reads it: with no card open it chooses the backend;
 *   with cards open, an open that names another backend fails with
 *   ADMXRC2_BACKEND_BUSY, and a value that names none fails with
 *   ADMXRC2_BAD_BACKEND (each with a text that says so). ovrix_backend_name
 *   tells which backend is in use.
 *   The core's part works alike on every backend: handles, the order of the
 *   checks, the DMA mode word, completion events, fault injection, the
 *   journal, status texts and the interrupt check. The control functions
 *   under "The virtual card's model" reach the model alone: while another
 *   backend is in use (or would be chosen) they do nothing and return
 *   VCARD_NOT_VIRTUAL, or ADMXRC2_NOT_VIRTUAL where they return a status.
 *
 * The virtual card's default cards
 *   index 0: identifier 0, serial 1001, board type 11 ("xrc4sx"),
 *            FPGA type 105 ("Virtex-4 V4SX35"), 2 clocks, 2 DMA channels,
 *            3 spaces, 4 banks, 64 MiB local space, revisions 0x12 / 0x03
 *   index 1: identifier 5, serial 2002, board type 15 ("xrc5t1"),
 *            FPGA type 137 ("Virtex-5 V5LX50T"), 2 clocks, 2 DMA channels,
 *            3 spaces, 2 banks, 64 MiB local space, revisions 0x21 / 0x04
 * Card-information record words, as the model fills them: CardID, SerialNumber,
 * BoardType, FPGAType, NumClock, NumDMAChannel, NumSpace, NumBank, LocalSize
 * (bytes), BoardRevision, LogicRevision; the two reserved bytes are 0xA5.
 *
 * Rules of every backend
 * - Each open returns a fresh non-zero handle (never reused); at most
 *   VCARD_MAX_OPEN handles are open at once. Closed or unknown handles give
 *   ADMXRC2_INVALID_HANDLE on every operation. The handles of one card share
 *   it: what one writes, another reads.
 * - The completion event of DoDMAImmediate is signalled before it returns
 *   success.
 * All of this is safe to call from several threads.
 *
 * Model rules of the virtual card
 * - The local address space of a card is VCARD_LOCAL_SIZE bytes, shared by all
 *   handles of that card; its memory is taken on first use. Transfers need a
 *   configured FPGA (ADMXRC2_ConfigureFromFile with a file that holds the
 *   sync word AA 99 55 66 in its first 4 KiB).
 * - Clocks 0 and 1 take VCARD_CLOCK_MIN_HZ to VCARD_CLOCK_MAX_HZ; the obtained
 *   frequency is the nearest that VCARD_CLOCK_REF_HZ * M / N gives with
 *   1 <= M <= 1023 and 1 <= N <= 63.
 * - Spaces 0..NumSpace-1 and banks 0..NumBank-1 exist.
 * - DMA channels 0 and 1; direction 0 or 1; the mode word must be one built
 *   for the card's board type with width code 0, 1 or 2; flags must be 0.
 *
 * Default spaces (card i, bus base B = 0xF0000000 - i * 0x08000000):
 *   space  LocalBase   LocalSize   WidthMask  Flags  BusAddress
 *     0    0x00000000  0x02000000      7        3    B
 *     1    0x02000000  0x01000000      7        2    B + 0x02000000
 *     2    0x03000000  0x01000000      7        1    B + 0x03000000
 * Default banks, all Fitted = 1 and Reserved = {0x5A, 0xA5, 0x3C}:
 *   card 0: 4 banks of TypeMask 0x2, Width 32, Size 4096 KiB
 *   card 1: 2 banks of TypeMask 0x8, Width 64, Size 131072 KiB
 *
 * The order of the checks, first failure wins (a fault armed with vcard_inject
 * comes before all of them). The core makes them on every backend; where the
 * backend decides, it says so ("the backend's").
 *   OpenCard / OpenCardByIndex: NULL out-pointer, backend (BAD_BACKEND,
 *     BACKEND_BUSY), no such card, too many open, the backend's own refusal
 *     (xdma: CARD_IN_USE, ...). On failure *card is left alone.
 *   CloseCard: handle.
 *   ConfigureFromFile: handle, NULL name, the backend's: virtual, the file
 *     (FILE_NOT_FOUND when it cannot be opened or read, FILE_EMPTY,
 *     BAD_BITSTREAM); xdma, see below. The file is read without holding the
 *     library's lock; a handle closed meanwhile gives INVALID_HANDLE. A
 *     failure leaves the FPGA as it was.
 *   SetClockRate: handle, the backend's: virtual, clock index (>= NumClock or
 *     >= VCARD_CLOCK_COUNT), frequency (NaN, infinite or outside the limits),
 *     NULL obtained pointer (needs no configured FPGA; ties between (M, N)
 *     pairs go to the smaller N, then the smaller M); xdma, CLOCKS_NOT_SET.
 *   GetCardInfo: handle, NULL record. GetSpaceInfo / GetBankInfo: handle,
 *     index (>= NumSpace / NumBank, or past the records the backend keeps:
 *     virtual, VCARD_MAX_SPACES / VCARD_MAX_BANKS), NULL record. None needs a
 *     configured FPGA.
 *   Read / Write: handle, width code (> 2), flags (not 0 or 2), configured,
 *     range (offset + length > the backend's programmed range, in 64 bits;
 *     length 0 is fine at any offset up to it), NULL buffer with length > 0.
 *     The range of the virtual card is always VCARD_LOCAL_SIZE (its LocalSize
 *     word is only reported); of an xdma card, the size of its user BAR.
 *   DoDMAImmediate: handle, event (not a live event of the event layer:
 *     INVALID_EVENT), direction, channel (>= NumDMAChannel, or one that the
 *     backend says carries no transfers that way), mode word (board byte !=
 *     BoardType & 0xFF, or width bits == 3), flags (not 0), configured, range
 *     (the backend's DMA range: virtual, VCARD_LOCAL_SIZE; xdma, 2^32) and
 *     NULL buffer as Read / Write. timeout_ms is not checked. Direction 1
 *     copies card -> buffer, 0 buffer -> card; then the event is set (an
 *     event closed by another thread meanwhile gives INVALID_EVENT, after the
 *     copy).
 *
 * DMA mode word of ADMXRC2_BuildDMAModeWord(board_type, width, burst, flags):
 *   bits 31..24  board_type & 0xFF
 *   bits 23..16  burst & 0xFF
 *   bits 15..2   mode_flags & 0xFFFC
 *   bits  1..0   width & 3
 *
 * Simulated designs
 *   ConfigureFromFile takes an ELF file (its first four bytes 7F 'E' 'L' 'F')
 *   as a simulated design file made by ovrix-simbuild, anything else as a
 *   bitstream as above. The design is loaded (a private copy of the file, so
 *   each card's instance has state of its own), checked against the card's
 *   bus and reset: aresetn low for 16 cycles of aclk, then one idle cycle,
 *   all without the lock. Failures: FILE_NOT_FOUND, DESIGN_NOT_LOADED (the
 *   loader refused it, it was not made by ovrix-simbuild or for another
 *   version of its interface, its model cannot be made), DESIGN_CONTRACT
 *   (the top's ports), DESIGN_FINISHED / DESIGN_STOPPED (its run ended during
 *   the reset); each with its reason, and the card left as it was. Loading a
 *   design replaces the one or the bitstream before; loading a bitstream
 *   unloads a design. While a design is loaded:
 *   - Read / Write and DoDMAImmediate, after the checks above, run as AXI
 *     transactions on the design (doc/virtual-card.md tells how); the card's
 *     memory is not used (vcard_peek and vcard_poke still reach it).
 *     Programmed words must lie at offsets that are multiples of their size
 *     (UNALIGNED). A transaction answered SLVERR or DECERR fails with that
 *     code and its address; one not complete within the cycle limit fails
 *     with CYCLE_LIMIT, the master's VALIDs are withdrawn and the card stays
 *     usable. A $finish, $stop or fatal error unloads the design (the card
 *     is then unconfigured) and fails with DESIGN_FINISHED / DESIGN_STOPPED.
 *   - SetClockRate sets the simulated period of aclk (clock 0) or clk1
 *     (clock 1); clocks never set run at VCARD_DEFAULT_CLOCK0_HZ and
 *     VCARD_DEFAULT_CLOCK1_HZ.
 *   A run or a transaction that the user interrupts (ovrix_set_interrupt_check)
 *   ends with INTERRUPTED, the card usable, as after CYCLE_LIMIT.
 *   vcard_reset and vcard_set_configured(index, 0) unload a design.
 *
 * xdma cards
 *   Card N of the list is /dev/xdma<N>_user (below OVRIX_XDMA_ROOT, default
 *   "/"), in ascending N; its identifier is N. Board type 64 ("xdma"), FPGA
 *   type 0 (its device is not known), no clocks set through ovrix
 *   (SetClockRate gives CLOCKS_NOT_SET), one space (the user BAR), no bank,
 *   DMA channels 0..3 as their h2c / c2h nodes exist. Its FPGA always counts
 *   as configured. Programmed words reach the user BAR (offsets below its
 *   size); DMA reaches the card's whole 32-bit AXI space. ConfigureFromFile
 *   runs the command in OVRIX_XDMA_PROGRAM and opens the card again once it
 *   is back (NO_PROGRAMMER, PROGRAM_FAILED, CARD_GONE). One process at a time
 *   holds a card open (CARD_IN_USE).
 *
 * Status texts: 0 gives "Success", the codes below the texts in their comments.
 * Any other code gives "Unknown status code 0x0000002a (42)" (for 42). The
 * first 256 distinct unknown codes get texts of their own that live as long as
 * the process (the same pointer each time); past that, the text lives in a
 * buffer of the calling thread, valid until that thread's next such call.
 */
#ifndef OVRIX_VCARD_CONTROL_H
#define OVRIX_VCARD_CONTROL_H

#include <stddef.h>
#include <stdint.h>

#include "admxrc2.h"

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define VCARD_API __attribute__((visibility("default")))
#else
#define VCARD_API
#endif

/* Status codes of the card library; ADMXRC2_GetStatusString gives their texts. */
enum {
  ADMXRC2_INVALID_HANDLE = 1,      /* "Invalid card handle" */
  ADMXRC2_CARD_NOT_FOUND,          /* "No card with that identifier or index" */
  ADMXRC2_NULL_POINTER,            /* "A required pointer is null" */
  ADMXRC2_TOO_MANY_OPEN,           /* "Too many open card handles" */
  ADMXRC2_INVALID_INDEX,           /* "No such space, bank or clock on this card" */
  ADMXRC2_INVALID_WIDTH,           /* "Invalid word width code" */
  ADMXRC2_INVALID_FLAGS,           /* "Invalid transfer flags" */
  ADMXRC2_REGION_OUT_OF_RANGE,     /* "Transfer lies outside the local address space" */
  ADMXRC2_FPGA_NOT_CONFIGURED,     /* "The FPGA is not configured: load a bitstream first" */
  ADMXRC2_FILE_NOT_FOUND,          /* "Cannot open the bitstream file" */
  ADMXRC2_FILE_EMPTY,              /* "The bitstream file is empty" */
  ADMXRC2_BAD_BITSTREAM,           /* "Not a bitstream: no sync word in the first 4 KiB" */
  ADMXRC2_CLOCK_OUT_OF_RANGE,      /* "Clock frequency out of range" */
  ADMXRC2_INVALID_DMA_CHANNEL,     /* "No such DMA channel" */
  ADMXRC2_INVALID_DIRECTION,       /* "Invalid DMA direction" */
  ADMXRC2_INVALID_DMA_MODE,        /* "DMA mode word does not suit this card" */
  ADMXRC2_INVALID_EVENT,           /* "Invalid completion event" */
  ADMXRC2_NO_MEMORY,               /* "Out of memory" */
  /* Simulated designs (see "Simulated designs" below) */
  ADMXRC2_DESIGN_NOT_LOADED,       /* "Cannot load the simulated design file" */
  ADMXRC2_DESIGN_CONTRACT,         /* "The simulated design does not fit the card's local bus" */
  ADMXRC2_SLVERR,                  /* "The design answered SLVERR (slave error)" */
  ADMXRC2_DECERR,                  /* "The design answered DECERR (decode error)" */
  ADMXRC2_CYCLE_LIMIT,             /* "The design did not complete a transaction within the cycle limit" */
  ADMXRC2_DESIGN_FINISHED,         /* "The design ended the simulation with $finish and is unloaded" */
  ADMXRC2_DESIGN_STOPPED,          /* "The design stopped the simulation ($stop, $error, $fatal or a
                                       fatal error) and is unloaded" */
  ADMXRC2_UNALIGNED,               /* "The card takes words only at offsets that are multiples of their size" */
  ADMXRC2_NO_DESIGN,               /* "The card holds no simulated design" */
  ADMXRC2_TRACE_FAILED,            /* "Cannot start the waveform dump" */
  ADMXRC2_INTERRUPTED,             /* "Interrupted by the user (Ctrl-C) while the design ran" */
  /* Backends (OVRIX_BACKEND); the texts of these two name the backends when
     an open gives them. */
  ADMXRC2_BACKEND_BUSY,            /* "Cannot switch backends while cards are open: close them first" */
  ADMXRC2_BAD_BACKEND,             /* "OVRIX_BACKEND names no backend of the card library: it takes
                                       virtual or xdma" */
  /* xdma cards */
  ADMXRC2_CARD_IN_USE,             /* "The card is in use by another process" */
  ADMXRC2_BAR_NOT_MAPPED,          /* "The card's user BAR could not be mapped: only 32-bit
                                       programmed words reach it" */
  ADMXRC2_IO_ERROR,                /* "The driver failed the transfer" */
  ADMXRC2_NO_PROGRAMMER,           /* "Loading a bitstream onto this card needs OVRIX_XDMA_PROGRAM" */
  ADMXRC2_PROGRAM_FAILED,          /* "The bitstream programmer failed" */
  ADMXRC2_CARD_GONE,               /* "The card did not come back after loading the bitstream" */
  ADMXRC2_CLOCKS_NOT_SET,          /* "This card's clocks are not set through ovrix" */
  /* The control functions of the virtual card's model, with another backend in use */
  ADMXRC2_NOT_VIRTUAL,             /* "Only the virtual card does that: the cards come from another
                                       backend (OVRIX_BACKEND)" */
  VCARD_STATUS_END
};

#define VCARD_CARD_COUNT 2u
#define VCARD_MAX_OPEN 1024u
#define VCARD_LOCAL_SIZE (64u * 1024u * 1024u)
#define VCARD_CLOCK_COUNT 2u
#define VCARD_CLOCK_REF_HZ 33333333.0
#define VCARD_CLOCK_MIN_HZ 1.0e6
#define VCARD_CLOCK_MAX_HZ 500.0e6
#define VCARD_JOURNAL_CAPACITY 4096u
#define VCARD_JOURNAL_TEXT 1024u
#define VCARD_MAX_SPACES 8u   /* space records kept per card */
#define VCARD_MAX_BANKS 8u    /* bank records kept per card */

/* The operations, for fault injection and the journal. */
typedef enum vcard_op {
  VCARD_OP_OPEN_CARD,
  VCARD_OP_OPEN_CARD_BY_INDEX,
  VCARD_OP_CLOSE_CARD,
  VCARD_OP_GET_STATUS_STRING,
  VCARD_OP_CONFIGURE_FROM_FILE,
  VCARD_OP_SET_CLOCK_RATE,
  VCARD_OP_GET_CARD_INFO,
  VCARD_OP_GET_SPACE_INFO,
  VCARD_OP_GET_BANK_INFO,
  VCARD_OP_READ,
  VCARD_OP_WRITE,
  VCARD_OP_BUILD_DMA_MODE_WORD,
  VCARD_OP_DO_DMA_IMMEDIATE,
  VCARD_OP_COUNT
} vcard_op;

/* "ADMXRC2_Read" and so on; NULL for an unknown op. */
VCARD_API const char *vcard_op_name(vcard_op op);
/* The op of such a name ("ADMXRC2_Read", or "Read" without the prefix), or -1. */
VCARD_API int vcard_op_from_name(const char *name);

/* Back to the start, on every backend: all handles closed (their cards with
 * them), faults cleared, journal emptied and switched off; the virtual card's
 * default cards, memory freed, FPGAs and clocks reset. */
VCARD_API void vcard_reset(void);

/*
 * The next `count` calls of `op` return `status` without doing anything else
 * (count 0 clears the fault). Not for ADMXRC2_GetStatusString or
 * ADMXRC2_BuildDMAModeWord, which return no status: -1 for those, else 0.
 */
VCARD_API int vcard_inject(vcard_op op, uint32_t status, uint32_t count);
VCARD_API void vcard_clear_faults(void);

/*
 * One journal entry: an operation with every argument it was given.
 *
 * arg[] per operation (pointers as their addresses; integers as their 32-bit
 * values, so board_type -2 is recorded as 0xFFFFFFFE):
 *   OpenCard           id, card                           (2)
 *   OpenCardByIndex    index, card                        (2)
 *   CloseCard          card                               (1)
 *   GetStatusString    status                             (1)  result 0
 *   ConfigureFromFile  card, filename                     (2)  text, text_len
 *   SetClockRate       card, clock_index, obtained_hz     (3)  real = frequency_hz
 *   GetCardInfo        card, info                         (2)
 *   GetSpaceInfo       card, space_index, info            (3)
 *   GetBankInfo        card, bank_index, info             (3)
 *   Read / Write       card, width, flags, local_offset, buffer, length   (6)
 *   BuildDMAModeWord   board_type, width, burst, mode_flags  (4)  result = word
 *   DoDMAImmediate     card, buffer, length, local_offset, direction, channel,
 *                      mode, flags, timeout_ms, event     (10)
 * The frequency of SetClockRate is only in `real`, not in arg[]; `real` is 0
 * for every other op. `text` is empty and text_len 0 for every op but
 * ConfigureFromFile (and for it too when the name is NULL). Unused arg[] are 0.
 * A call failed by vcard_inject is recorded like any other, with the injected
 * status as its result.
 */
typedef struct vcard_call {
  vcard_op op;
  uint32_t result;      /* status code, or the mode word of ADMXRC2_BuildDMAModeWord */
  uint32_t nargs;       /* arguments in arg[], in parameter order */
  uint64_t arg[10];     /* integers as given; pointers as their addresses */
  double real;          /* the frequency of ADMXRC2_SetClockRate */
  size_t text_len;      /* full length of the file name of ADMXRC2_ConfigureFromFile */
  char text[VCARD_JOURNAL_TEXT];  /* the name, cut to fit */
} vcard_call;

/* The journal keeps the last VCARD_JOURNAL_CAPACITY calls; off by default.
 * Switching it off keeps what it holds; vcard_reset empties it and frees it.
 * Its memory is taken when it is first switched on (if that fails it stays off). */
VCARD_API void vcard_journal_enable(int on);
VCARD_API void vcard_journal_clear(void);
VCARD_API size_t vcard_journal_count(void);
/* Entry i, oldest first: 1, or 0 if there is no such entry (or out is NULL). */
VCARD_API int vcard_journal_get(size_t i, vcard_call *out);

/* Handles open now. */
VCARD_API size_t vcard_open_handles(void);
/* The index (place in its backend's list of cards) of the card an open
 * handle holds, or -1 when the handle is not open. */
VCARD_API int vcard_card_index(ADMXRC2_HANDLE card);

/* The backend in use: "virtual" or "xdma", that of the cards open now or,
 * with none open, the one OVRIX_BACKEND names now (the next open's). NULL
 * when OVRIX_BACKEND names none: ADMXRC2_GetStatusString(ADMXRC2_BAD_BACKEND)
 * then says why, on the calling thread. The text lives for the process. */
VCARD_API const char *ovrix_backend_name(void);

/* The host's answer to "has the user interrupted?" (Ctrl-C, or a signal that
 * ends the host): non-zero when so. While a simulated design runs (a
 * transaction waiting on it, or vcard_design_run) the library asks every
 * VCARD_INTERRUPT_CYCLES cycles of aclk; a yes ends the work as a time-out
 * does (the master's VALIDs and READYs withdrawn, the card usable) with
 * ADMXRC2_INTERRUPTED. NULL, the default, never interrupts. The library only
 * calls it from inside one of its own operations, on the calling thread. */
typedef int (*ovrix_interrupt_check)(void);
#define VCARD_INTERRUPT_CYCLES 4096u
VCARD_API void ovrix_set_interrupt_check(ovrix_interrupt_check check);

/* ---- the virtual card's model ----
 *
 * These reach the virtual card alone, whether or not its cards are open.
 * While another backend is in use, or would be chosen by the next open, they
 * do nothing and return VCARD_NOT_VIRTUAL (those that return a status,
 * ADMXRC2_NOT_VIRTUAL). */
#define VCARD_NOT_VIRTUAL (-2)

/* The card-information record of the card of that index (0 on success, -1 for
 * no such card or a NULL record). */
VCARD_API int vcard_get_card_info(uint32_t index, ADMXRC2_CARD_INFO *info);
/* Replace a whole record, identifier included (OpenCard looks cards up by it);
 * NumSpace, NumBank, NumClock, NumDMAChannel and BoardType steer the checks
 * above. These return 0, or -1 for no such card, space (past VCARD_MAX_SPACES),
 * bank (past VCARD_MAX_BANKS) or a NULL record. They last until vcard_reset. */
VCARD_API int vcard_set_card_info(uint32_t index, const ADMXRC2_CARD_INFO *info);
VCARD_API int vcard_set_space_info(uint32_t index, uint32_t space, const ADMXRC2_SPACE_INFO *info);
VCARD_API int vcard_set_bank_info(uint32_t index, uint32_t bank, const ADMXRC2_BANK_INFO *info);
/* Mark the card's FPGA configured (non-zero) or not: 0, or -1 for no such card. */
VCARD_API int vcard_set_configured(uint32_t index, int configured);
/* 1 configured, 0 not, -1 no such card. */
VCARD_API int vcard_is_configured(uint32_t index);

/* The frequency last obtained by ADMXRC2_SetClockRate for that card and clock
 * since the last reset, 0.0 if none: 0 on success, -1 for no such card or clock
 * (clock >= VCARD_CLOCK_COUNT) or a NULL out. */
VCARD_API int vcard_get_clock(uint32_t index, uint32_t clock, double *hz);

/* Direct access to a card's local address space, past every check but the
 * range (as Read / Write): 0 on success, -1 for no such card, a range outside
 * the space, a NULL pointer with length > 0 or no memory. */
VCARD_API int vcard_peek(uint32_t index, uint32_t offset, void *out, uint32_t length);
VCARD_API int vcard_poke(uint32_t index, uint32_t offset, const void *data, uint32_t length);

/* ---- the virtual card's simulated designs ---- */

#define VCARD_DEFAULT_CYCLE_LIMIT 1000000u
#define VCARD_DEFAULT_CLOCK0_HZ 100.0e6
#define VCARD_DEFAULT_CLOCK1_HZ 50.0e6
#define VCARD_DESIGN_TEXT 1024u

typedef struct vcard_design_info {
  int loaded;          /* 1 when the card holds a simulated design; the rest is 0 or "" if not */
  int bursts;          /* 1: an AXI4 slave (bursts); 0: AXI4-Lite (one transaction per word) */
  int clock1;          /* 1 when the design has clk1 */
  uint64_t time_ps;    /* simulated time since it was loaded (the last rising edge of aclk) */
  uint64_t cycles;     /* rising edges of aclk since it was loaded, the reset's included */
  double clock_hz[2];  /* the simulated frequencies of aclk and clk1 */
  char file[VCARD_DESIGN_TEXT];        /* the file name it was loaded by, as given (cut to fit) */
  char top[256];                       /* its top module */
  char trace_format[8];                /* "vcd" or "fst": what its waveform dumps are */
  char trace_file[VCARD_DESIGN_TEXT];  /* the dump being written, "" when none */
} vcard_design_info;

/* What card `index` holds: 0, or -1 for no such card or a NULL out. */
VCARD_API int vcard_get_design_info(uint32_t index, vcard_design_info *out);

/* Runs the design of card `index` for `cycles` cycles of aclk with the bus
 * idle: SUCCESS, CARD_NOT_FOUND, NO_DESIGN, or DESIGN_FINISHED /
 * DESIGN_STOPPED (the design is then unloaded). Statuses come with their
 * texts (and reasons) from ADMXRC2_GetStatusString, as the operations'. */
VCARD_API uint32_t vcard_design_run(uint32_t index, uint64_t cycles);

/* The most cycles of aclk one transaction may take before it fails with
 * CYCLE_LIMIT; for every card, VCARD_DEFAULT_CYCLE_LIMIT after a reset.
 * Setting 0 is refused (-1); else 0. Reading it works on every backend. */
VCARD_API int vcard_set_cycle_limit(uint64_t cycles);
VCARD_API uint64_t vcard_cycle_limit(void);

/* Starts a waveform dump of the design of card `index` into `file` (VCD or
 * FST, as the design was built; a name ending in the other extension is
 * refused, and so is a start while a dump is being written: it must be ended
 * first); it lasts until vcard_trace_stop, the design is unloaded or the
 * model reset. SUCCESS, CARD_NOT_FOUND, NULL_POINTER, NO_DESIGN or
 * TRACE_FAILED. */
VCARD_API uint32_t vcard_trace_start(uint32_t index, const char *file);
/* Ends the dump and closes its file: SUCCESS (also when none was open),
 * CARD_NOT_FOUND or NO_DESIGN. */
VCARD_API uint32_t vcard_trace_stop(uint32_t index);

#ifdef __cplusplus
}
#endif

#endif
