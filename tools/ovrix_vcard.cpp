// ovrix_vcard: the card library's control interface, for Octave scripts.
//
//   ovrix_vcard('reset')                      default cards, all handles closed
//   ovrix_vcard('fail', OP, STATUS [, COUNT])  next COUNT (1) calls of OP fail
//   ovrix_vcard('clear_faults')
//   ovrix_vcard('fail_event' [, COUNT])        next COUNT (1) events cannot be made
//   ovrix_vcard('journal', TF)                 journal on or off
//   J = ovrix_vcard('journal')                 the calls, oldest first (struct array)
//   ovrix_vcard('clear_journal')
//   N = ovrix_vcard('events')                  completion events open now
//   N = ovrix_vcard('handles')                 card handles open now
//   K = ovrix_vcard('index', CARD)             the place in the list of a card
//   T = ovrix_vcard('status', CODE)            the status text of a code
//   B = ovrix_vcard('backend')                 the backend in use: 'virtual' or 'xdma'
// CARD (INDEX below) is an open card's handle (uint32), an ovrix_card, or the
// card's place in the list (any other number).
// These work on every backend; the rest reach the virtual card's model alone,
// and refuse while the cards come from another backend (OVRIX_BACKEND):
//   TF = ovrix_vcard('configured', INDEX [, TF])
//   S = ovrix_vcard('cardinfo', INDEX [, S])   card record as a struct; set fields of S
//   X = ovrix_vcard('peek', INDEX, OFFSET, N)  N bytes of the card's memory (uint8)
//   ovrix_vcard('poke', INDEX, OFFSET, BYTES)  bytes into the card's memory
//   S = ovrix_vcard('design', INDEX)           the simulated design the card holds
//   [T, C] = ovrix_vcard('time', INDEX)        its simulated time (s) and cycles of aclk
//   ovrix_vcard('run', INDEX, CYCLES)          CYCLES idle cycles of aclk
//   N = ovrix_vcard('cycle_limit' [, N])       cycles a transaction may take
//   ovrix_vcard('trace', INDEX, FILE)          waveform dump of the design into FILE
//   ovrix_vcard('trace', INDEX)                end the dump
//
// OP is a card-library operation name such as 'ADMXRC2_Read'.
#include <cmath>
#include <cstring>

#include "osevent_control.h"
#include "ovrix_gateway.hpp"
#include "vcard_control.h"

using namespace ovrix;

namespace {

// The card record's fields, as doubles: the words and the two revision bytes.
struct CardField {
  const char *name;
  double (*get)(const ADMXRC2_CARD_INFO &);
  void (*set)(ADMXRC2_CARD_INFO &, double);
};

#define OVRIX_WORD(field, type)                                                         \
  CardField {                                                                           \
    #field, [](const ADMXRC2_CARD_INFO &i) { return static_cast<double>(i.field); },    \
        [](ADMXRC2_CARD_INFO &i, double v) { i.field = static_cast<type>(v); }          \
  }
const CardField kCardFields[] = {
    OVRIX_WORD(CardID, uint32_t),        OVRIX_WORD(SerialNumber, uint32_t),
    OVRIX_WORD(BoardType, int32_t),      OVRIX_WORD(FPGAType, int32_t),
    OVRIX_WORD(NumClock, uint32_t),      OVRIX_WORD(NumDMAChannel, uint32_t),
    OVRIX_WORD(NumSpace, uint32_t),      OVRIX_WORD(NumBank, uint32_t),
    OVRIX_WORD(LocalSize, uint32_t),     OVRIX_WORD(BoardRevision, uint8_t),
    OVRIX_WORD(LogicRevision, uint8_t),
};
#undef OVRIX_WORD
constexpr int kCardFieldCount = sizeof kCardFields / sizeof kCardFields[0];

// The card of input 2, as its place in the list of cards: an open card's
// handle (uint32, as ovrix_init returns it) names the card it holds; a number
// of any other class is the place itself. An ovrix_card arrives as its
// handle (the class's own ovrix_vcard method hands it on).
uint32_t card_index(Call &call) {
  if (call.input_count() < 2)
    raise(call, "card (input 2) is missing: give a card handle, an ovrix_card or a card index");
  if (call.input(2).cls() != Class::UInt32) return get_number(call, 2, "card index");
  const ADMXRC2_HANDLE h = get_number(call, 2, "card handle");
  const int index = vcard_card_index(h);
  if (index < 0)
    raisef(call,
           "card handle %u (input 2) is not open; a card's place in the list is a number of "
           "another class, e.g. 0",
           static_cast<unsigned>(h));
  return static_cast<uint32_t>(index);
}

// Input k as text in `out`; empty unless it is a char array.
void text_of(Call &call, int position, char *out, size_t size) {
  call.input(position).copy_text(out, size);
}

void put_journal(Call &call) {
  static const char *const fields[] = {"op", "result", "args", "real", "text"};
  size_t n = vcard_journal_count();
  call.put_struct(0, n, fields, 5);
  for (size_t i = 0; i < n; i++) {
    vcard_call c;
    vcard_journal_get(i, &c);
    call.set_field_string(0, i, "op", vcard_op_name(c.op));
    call.set_field_row(0, i, "result", Class::UInt32, &c.result, 1);
    call.set_field_row(0, i, "args", Class::UInt64, c.arg, c.nargs);
    call.set_field_double(0, i, "real", c.real);
    call.set_field_string(0, i, "text", c.text);
  }
}

void cardinfo(Call &call) {
  uint32_t index = card_index(call);
  ADMXRC2_CARD_INFO info;
  if (vcard_get_card_info(index, &info) != 0)
    raisef(call, "no virtual card of index %u", static_cast<unsigned>(index));
  if (call.input_count() > 2) {
    Input fields = call.input(3);
    if (!fields.is_struct()) raise(call, "card record (input 3) must be a struct");
    for (const CardField &f : kCardFields) {
      Input value = fields;
      if (!fields.field(f.name, &value)) continue;
      double v = get_double(call, value, 3, f.name);
      f.set(info, v);
    }
    vcard_set_card_info(index, &info);
  }
  const char *names[kCardFieldCount];
  for (int k = 0; k < kCardFieldCount; k++) names[k] = kCardFields[k].name;
  call.put_struct(0, 1, names, kCardFieldCount);
  for (const CardField &f : kCardFields) call.set_field_double(0, 0, f.name, f.get(info));
}

// A whole count of cycles from 1 to 2^53 (doubles hold every one of them).
uint64_t get_cycles(Call &call, int position, const char *name, double least) {
  if (call.input(position).cls() == Class::Char)
    raisef(call, "%s (input %d) must be a whole number from %.0f to 2^53, not text", name,
           position, least);
  double v = get_double(call, position, name);
  if (!(v >= least && v <= 9007199254740992.0) || v != std::floor(v))
    raisef(call, "%s (input %d) must be a whole number from %.0f to 2^53; got %g", name, position,
           least, v);
  return static_cast<uint64_t>(v);
}

// The design of card INDEX, or a message that names the card.
vcard_design_info design_of(Call &call, uint32_t index) {
  vcard_design_info info;
  if (vcard_get_design_info(index, &info) != 0)
    raisef(call, "no virtual card of index %u", static_cast<unsigned>(index));
  return info;
}

// The index of a card that holds a simulated design (input 2), and its
// design in `info` when asked for.
uint32_t design_card(Call &call, vcard_design_info *info = nullptr) {
  uint32_t index = card_index(call);
  vcard_design_info design = design_of(call, index);
  if (!design.loaded)
    raisef(call, "card %u holds no simulated design (ovrix_config loads one)",
           static_cast<unsigned>(index));
  if (info != nullptr) *info = design;
  return index;
}

void put_design(Call &call, uint32_t index) {
  static const char *const fields[] = {"file",         "top",        "bus",  "clk1",
                                       "trace_format", "trace_file", "time", "cycles",
                                       "clock_hz"};
  vcard_design_info info = design_of(call, index);
  call.put_struct(0, 1, fields, 9);
  call.set_field_string(0, 0, "file", info.file);
  call.set_field_string(0, 0, "top", info.top);
  call.set_field_string(0, 0, "bus", !info.loaded ? "" : info.bursts ? "AXI4" : "AXI4-Lite");
  call.set_field_double(0, 0, "clk1", info.clock1);
  call.set_field_string(0, 0, "trace_format", info.trace_format);
  call.set_field_string(0, 0, "trace_file", info.trace_file);
  call.set_field_double(0, 0, "time", static_cast<double>(info.time_ps) * 1e-12);
  call.set_field_double(0, 0, "cycles", static_cast<double>(info.cycles));
  call.set_field_row(0, 0, "clock_hz", Class::Double, info.clock_hz, info.loaded ? 2 : 0);
}

// Requests that reach the virtual card's model alone.
const char *const kVirtualOnly[] = {"configured", "cardinfo", "peek", "poke",       "design",
                                    "time",       "run",      "trace", "cycle_limit"};

// Refuses `request` unless the virtual card is the backend in use (or the
// one the next open would choose).
void need_virtual(Call &call, const char *request) {
  const char *backend = ovrix_backend_name();
  if (backend == nullptr) raise(call, status_text(ADMXRC2_BAD_BACKEND));
  if (std::strcmp(backend, "virtual") != 0)
    raisef(call,
           "'%s' needs the virtual card; the cards now come from the %s backend (OVRIX_BACKEND)",
           request, backend);
}

// Raises the card library's text of a failed status.
void check_status(Call &call, uint32_t status) {
  if (status != ADMXRC2_SUCCESS) raise(call, status_text(status));
}

}  // namespace

OVRIX_COMMAND(ovrix_vcard) {
  if (call.input_count() < 1 || call.input(1).cls() != Class::Char)
    raise(call,
          "the first input names what to do: 'reset', 'fail', 'journal', ... (see help "
          "ovrix_vcard)");
  char what[32];
  text_of(call, 1, what, sizeof what);
  const int inputs = call.input_count();
  auto is = [&what](const char *request) { return std::strcmp(what, request) == 0; };
  for (const char *request : kVirtualOnly)
    if (is(request)) need_virtual(call, request);

  if (is("reset")) {
    vcard_reset();
    osevent_fail_next(0);
  } else if (is("fail")) {
    if (inputs < 3 || call.input(2).cls() != Class::Char)
      raise(call, "use ovrix_vcard('fail', 'ADMXRC2_<operation>', STATUS [, COUNT])");
    char name[64];
    text_of(call, 2, name, sizeof name);
    int op = vcard_op_from_name(name);
    uint32_t status = get_number(call, 3, "status");
    uint32_t count = inputs > 3 ? get_number(call, 4, "count") : 1;
    if (op < 0 || vcard_inject(static_cast<vcard_op>(op), status, count) != 0)
      raisef(call, "'%s' is not a card-library operation that returns a status", name);
  } else if (is("clear_faults")) {
    vcard_clear_faults();
    osevent_fail_next(0);
  } else if (is("fail_event")) {
    osevent_fail_next(inputs > 1 ? get_number(call, 2, "count") : 1);
  } else if (is("journal")) {
    if (inputs > 1)
      vcard_journal_enable(get_number(call, 2, "on") != 0);
    else
      put_journal(call);
  } else if (is("clear_journal")) {
    vcard_journal_clear();
  } else if (is("events")) {
    put_double(call, 0, osevent_live_count());
  } else if (is("handles")) {
    put_double(call, 0, static_cast<double>(vcard_open_handles()));
  } else if (is("index")) {
    put_double(call, 0, card_index(call));
  } else if (is("configured")) {
    uint32_t index = card_index(call);
    if (inputs > 2) vcard_set_configured(index, get_number(call, 3, "configured") != 0);
    int configured = vcard_is_configured(index);
    if (configured < 0) raisef(call, "no virtual card of index %u", static_cast<unsigned>(index));
    call.put_logical(0, configured != 0);
  } else if (is("cardinfo")) {
    cardinfo(call);
  } else if (is("backend")) {
    const char *backend = ovrix_backend_name();
    if (backend == nullptr) raise(call, status_text(ADMXRC2_BAD_BACKEND));
    put_string(call, 0, backend);
  } else if (is("status")) {
    uint32_t code = inputs > 1 ? get_number(call, 2, "status") : 0;
    put_string(call, 0, status_text(code));
  } else if (is("peek")) {
    if (inputs < 4) raise(call, "use ovrix_vcard('peek', INDEX, OFFSET, N)");
    uint32_t index = card_index(call);
    uint32_t offset = get_number(call, 3, "offset");
    uint32_t n = get_count(call, 4, "byte count", 1);
    void *bytes = put_row_to_fill(call, 0, Class::UInt8, n);
    if (vcard_peek(index, offset, bytes, n) != 0)
      raise(call, "no such card, or the bytes lie outside its local address space");
  } else if (is("poke")) {
    if (inputs < 4) raise(call, "use ovrix_vcard('poke', INDEX, OFFSET, BYTES)");
    uint32_t index = card_index(call);
    uint32_t offset = get_number(call, 3, "offset");
    Block data = get_block(call, 4, "bytes", 0);
    if (vcard_poke(index, offset, data.data, data.length) != 0)
      raise(call, "no such card, or the bytes lie outside its local address space");
  } else if (is("design")) {
    put_design(call, card_index(call));
  } else if (is("time")) {
    vcard_design_info info;
    design_card(call, &info);
    put_double(call, 0, static_cast<double>(info.time_ps) * 1e-12);
    if (call.output_count() > 1) put_double(call, 1, static_cast<double>(info.cycles));
  } else if (is("run")) {
    if (inputs < 3) raise(call, "use ovrix_vcard('run', INDEX, CYCLES)");
    uint32_t index = design_card(call);
    check_status(call, vcard_design_run(index, get_cycles(call, 3, "cycle count", 0)));
  } else if (is("cycle_limit")) {
    if (inputs > 1) vcard_set_cycle_limit(get_cycles(call, 2, "cycle limit", 1));
    put_double(call, 0, static_cast<double>(vcard_cycle_limit()));
  } else if (is("trace")) {
    uint32_t index = design_card(call);
    if (inputs > 2) {
      if (call.input(3).cls() != Class::Char || is_empty(call, 3))
        raise(call, "waveform file (input 3) must be a file name");
      check_status(call, vcard_trace_start(index, get_text(call, 3)));
    } else {
      check_status(call, vcard_trace_stop(index));
    }
  } else {
    raisef(call, "unknown request '%s' (see help ovrix_vcard)", what);
  }
}
