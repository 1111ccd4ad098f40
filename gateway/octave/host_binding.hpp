// host_binding.hpp (Octave) - the gateway's view of a host through Octave's
// own interface, for native plug-ins (.oct files).
//
// The same two types as every binding (see the MEX binding): Input and Call.
// Inputs are read where they lie; outputs are made as the values Octave
// keeps, and a read's words go straight into them: a block is allocated once
// and adopted by the array, never zero-filled when the transfer fills it,
// never copied on return. Errors read as Octave's MEX layer words them:
// "<command>: <text>", with one trailing newline dropped.
#pragma once

#include <octave/oct.h>
#include <octave/ov-struct.h>

#include <cstddef>
#include <list>
#include <memory>

#include "host_class.hpp"
#include "octave_interrupt.hpp"

namespace ovrix {

class Call;

// Non-zero when the user has interrupted (Ctrl-C): the card library asks it
// while it waits on a simulated design (watch_interrupts).
inline int host_interrupted() { return octave_user_interrupted(); }

// Gives the card library host_interrupted, before each call of a command
// (gateway.cpp).
void watch_interrupts(int (*check)(void));

class Input {
 public:
  Input(const octave_value &value, Call *call) : v_(&value), call_(call) {}

  Class cls() const;
  // Bytes of one element; a character is one byte.
  size_t element_size() const { return ovrix::element_size(cls()); }
  void class_name(char *out, size_t size) const;
  bool is_sparse() const { return v_->issparse(); }
  bool is_struct() const { return v_->isstruct(); }
  size_t rows() const { return static_cast<size_t>(v_->rows()); }
  // Every column of every dimension after the first.
  size_t columns() const;
  size_t numel() const { return static_cast<size_t>(v_->numel()); }
  // The real storage: where the array lies, or, for a complex array or one
  // that Octave keeps in a compact form (a range, a diagonal matrix), a full
  // real array made for the call, as Octave's MEX layer makes one.
  const void *data() const;
  // A char array's text in `out`, NUL-terminated and cut to `size`; out[0] is
  // 0 for anything else.
  void copy_text(char *out, size_t size) const;
  // Field `name` of the first element of a struct, if it has one.
  bool field(const char *name, Input *out) const;

 private:
  const octave_value *v_;
  Call *call_;
};

class Call {
 public:
  Call(const char *name, const octave_value_list &args, int nargout)
      : name_(name), args_(args), nargout_(nargout) {}

  int input_count() const { return args_.length(); }
  int output_count() const { return nargout_; }
  Input input(int position) { return Input(args_(position - 1), this); }

  [[noreturn]] void fail(const char *text);
  // Zero-filled; released when the call ends.
  void *host_memory(size_t bytes);

  // A real 1-by-columns array of a numeric class in slot `slot`: its storage.
  void *put_numeric(int slot, Class cls, size_t columns, bool zeroed);
  void put_string(int slot, const char *text) { out_(slot) = octave_value(text); }
  void put_logical(int slot, bool value) { out_(slot) = octave_value(value); }

  // A 1-by-n struct array with these fields in slot `slot`, and its fields
  // (for the virtual card's helper).
  void put_struct(int slot, size_t n, const char *const *fields, int nfields);
  void set_field_string(int slot, size_t i, const char *field, const char *text);
  void set_field_double(int slot, size_t i, const char *field, double value);
  void set_field_row(int slot, size_t i, const char *field, Class cls, const void *values,
                     size_t n);

  // What the command leaves in its slots, once it has returned.
  octave_value_list results();

  // Keeps a value made for this call alive until the call ends.
  const octave_value &keep(octave_value value);

 private:
  const char *name_;
  const octave_value_list &args_;
  int nargout_;
  octave_value_list out_;
  int struct_slot_ = -1;
  std::unique_ptr<octave_map> struct_;  // made only by the helper's requests
  std::list<octave_value> kept_;
  std::list<std::unique_ptr<char[]>> memory_;
};

}  // namespace ovrix
