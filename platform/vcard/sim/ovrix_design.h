/*
 * ovrix_design.h - the C interface between the virtual card and a simulated
 * design file.
 *
 * A simulated design file is a shared object made by ovrix-simbuild (through
 * ovrix_simbuild in Octave or ovrix_add_design in CMake): a hardware design
 * compiled by Verilator, with design_glue.cpp around it. It exports one
 * symbol, ovrix_design_entry (version node OVRIX_DESIGN_1), that returns the
 * table below; everything else in it, Verilator's runtime included, is
 * local to the file, so that two designs loaded into one process never run
 * each other's code.
 *
 * One file makes any number of instances. Each instance is a model of the
 * top module with a Verilator context of its own: its time, its $finish and
 * its waveform dump belong to it alone. The caller drives an instance from
 * one thread at a time.
 *
 * Ports. The port table lists every port of the top module with its
 * direction, its width in bits and the model's storage for it:
 *   width  1..8   uint8_t          33..64  uint64_t
 *          9..16  uint16_t         65..    uint32_t[(width + 31) / 32],
 *         17..32  uint32_t                 least significant word first
 * The caller writes inputs there before ovrix_design_api.eval and reads
 * outputs there after it; bits above the width must stay 0.
 *
 * Time is given in picoseconds and must not go backwards; the glue converts
 * it to the design's own time precision for $time and for the waveforms.
 */
#ifndef OVRIX_DESIGN_H
#define OVRIX_DESIGN_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define OVRIX_DESIGN_MAGIC 0x4953564Fu /* "OVSI", little-endian */
#define OVRIX_DESIGN_ABI_VERSION 1
#define OVRIX_DESIGN_ENTRY "ovrix_design_entry"

enum ovrix_port_direction {
  OVRIX_PORT_INPUT = 0,
  OVRIX_PORT_OUTPUT = 1,
  OVRIX_PORT_INOUT = 2
};

/* What an instance is doing; once it is not RUNNING it stays so. */
enum ovrix_design_state {
  OVRIX_DESIGN_RUNNING = 0,
  OVRIX_DESIGN_FINISHED = 1, /* $finish */
  OVRIX_DESIGN_STOPPED = 2,  /* $stop, and $error, $fatal and failed assertions, which call it */
  OVRIX_DESIGN_FATAL = 3     /* a fatal error of the simulation (a loop that does not
                                settle, a $writemem file that cannot be made, ...) */
};

typedef struct ovrix_design_port {
  const char *name; /* as in the top module */
  uint32_t direction;
  uint32_t width; /* bits */
  void *data;     /* the model's storage, as above */
} ovrix_design_port;

typedef struct ovrix_design ovrix_design; /* one instance */

typedef struct ovrix_design_api {
  uint32_t magic;       /* OVRIX_DESIGN_MAGIC */
  uint32_t abi_version; /* OVRIX_DESIGN_ABI_VERSION */
  uint32_t size;        /* sizeof(ovrix_design_api) */
  const char *top;      /* the top module's name */
  const char *trace_format; /* "vcd" or "fst": what trace_open writes */
  const char *tag;      /* "ovrix-design:abi=1;top=<top>;trace=<format>;" */

  /* A new instance, evaluated once at time 0 with every input 0; NULL on
   * failure, with the reason in error (cut to error_size). */
  ovrix_design *(*create)(char *error, size_t error_size);
  /* Runs the design's final blocks and frees the instance (and its dump). */
  void (*destroy)(ovrix_design *design);
  /* The port table; valid as long as the instance. */
  const ovrix_design_port *(*ports)(ovrix_design *design, size_t *count);
  /* Sets the time, evaluates the model and, while a dump is open, dumps.
   * Returns the state; an instance that is not RUNNING is not evaluated. */
  int (*eval)(ovrix_design *design, uint64_t time_ps);
  /* The state, and what ended the run: "$finish at top.sv:12" and so on
   * (empty while RUNNING), cut to detail_size. */
  int (*state)(const ovrix_design *design, char *detail, size_t detail_size);
  /* Starts a waveform dump into file (replacing one that is open) with the
   * values as they are at time_ps: 0, or -1 with the reason in error. */
  int (*trace_open)(ovrix_design *design, const char *file, uint64_t time_ps, char *error,
                    size_t error_size);
  /* Ends the dump, if one is open, and closes its file. */
  void (*trace_close)(ovrix_design *design);
} ovrix_design_api;

typedef const ovrix_design_api *(*ovrix_design_entry_fn)(void);

#ifdef __cplusplus
}
#endif

#endif
