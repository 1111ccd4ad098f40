// host_binding.cpp (Octave) - Input and Call over octave_value.
#include "host_binding.hpp"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

namespace ovrix {
namespace {

// A 1-by-n array of T whose storage is `data`, allocated here and adopted by
// the array: nothing is constructed, filled or copied.
template <typename T, typename ArrayT>
void *adopt_row(octave_value &slot, size_t n, bool zeroed) {
  // The elements are left unconstructed, so when `zeroed` is false the caller's transfer must
  // write all n of them before anything reads the array.
  T *data = std::allocator<T>().allocate(n);
  // Clears exactly n * sizeof(T) bytes: for example, 4 doubles clear 32 bytes.
  if (zeroed) std::memset(static_cast<void *>(data), 0, n * sizeof(T));
  // The array takes `data` as its own storage rather than copying it, so the returned pointer
  // writes straight into the value held by `slot`.
  slot = octave_value(ArrayT(Array<T>(data, dim_vector(1, static_cast<octave_idx_type>(n)))));
  return data;
}

// A 1-by-1 value of the class: Octave keeps it as a scalar, whose storage is
// the value itself.
template <typename T>
void *scalar(octave_value &slot) {
  // T() value-initialises the scalar, so it starts at zero whatever `zeroed` asks.
  slot = octave_value(T());
  // The storage lies inside the octave_value held by `slot`; the cast lets the caller write the
  // one element there.
  return const_cast<void *>(slot.mex_get_data());
}

// A real 1-by-columns array of a numeric class in `out`: its storage, or
// null for a class that is not numeric.
void *make_numeric(octave_value &out, Class cls, size_t columns, bool zeroed) {
  // One column gives a scalar rather than a 1-by-1 array, matching how Octave holds such values.
  if (columns == 1) {
    switch (cls) {
      case Class::Double: return scalar<double>(out);
      case Class::Single: return scalar<float>(out);
      case Class::Int8: return scalar<octave_int8>(out);
      case Class::UInt8: return scalar<octave_uint8>(out);
      case Class::Int16: return scalar<octave_int16>(out);
      case Class::UInt16: return scalar<octave_uint16>(out);
      case Class::Int32: return scalar<octave_int32>(out);
      case Class::UInt32: return scalar<octave_uint32>(out);
      case Class::Int64: return scalar<octave_int64>(out);
      case Class::UInt64: return scalar<octave_uint64>(out);
      default: break;
    }
  } else {
    switch (cls) {
      case Class::Double: return adopt_row<double, NDArray>(out, columns, zeroed);
      case Class::Single: return adopt_row<float, FloatNDArray>(out, columns, zeroed);
      case Class::Int8: return adopt_row<octave_int8, int8NDArray>(out, columns, zeroed);
      case Class::UInt8: return adopt_row<octave_uint8, uint8NDArray>(out, columns, zeroed);
      case Class::Int16: return adopt_row<octave_int16, int16NDArray>(out, columns, zeroed);
      case Class::UInt16: return adopt_row<octave_uint16, uint16NDArray>(out, columns, zeroed);
      case Class::Int32: return adopt_row<octave_int32, int32NDArray>(out, columns, zeroed);
      case Class::UInt32: return adopt_row<octave_uint32, uint32NDArray>(out, columns, zeroed);
      case Class::Int64: return adopt_row<octave_int64, int64NDArray>(out, columns, zeroed);
      case Class::UInt64: return adopt_row<octave_uint64, uint64NDArray>(out, columns, zeroed);
      default: break;
    }
  }
  // Logical, Char and Other reach here; put_numeric turns this null into a failure.
  return nullptr;
}

}  // namespace

Class Input::cls() const {
  switch (v_->builtin_type()) {
    // A complex value takes its real class, since data() hands over only the real part.
    case btyp_double: case btyp_complex: return Class::Double;
    case btyp_float: case btyp_float_complex: return Class::Single;
    case btyp_int8: return Class::Int8;
    case btyp_uint8: return Class::UInt8;
    case btyp_int16: return Class::Int16;
    case btyp_uint16: return Class::UInt16;
    case btyp_int32: return Class::Int32;
    case btyp_uint32: return Class::UInt32;
    case btyp_int64: return Class::Int64;
    case btyp_uint64: return Class::UInt64;
    case btyp_bool: return Class::Logical;
    case btyp_char: return Class::Char;
    default: return Class::Other;
  }
}

void Input::class_name(char *out, size_t size) const {
  const char *known = ovrix::class_name(cls());
  // `other` holds the host's name for an unknown class; it must outlive the strncpy below.
  std::string other = known ? std::string() : v_->class_name();
  const char *name = known ? known : other.c_str();
  std::strncpy(out, name, size - 1);
  out[size - 1] = '\0';
}

size_t Input::columns() const {
  dim_vector dims = v_->dims();
  // numel(1) multiplies the dimensions from the second on: a 2-by-3-by-4 array gives 12.
  return dims.ndims() < 2 ? 1 : static_cast<size_t>(dims.numel(1));
}

const void *Input::data() const {
  // The real part is copied into a new array that the call keeps, so its storage stays valid until
  // the call ends.
  if (v_->iscomplex()) {
    // The real part, as a real array of its own.
    if (v_->builtin_type() == btyp_float_complex)
      return call_->keep(octave_value(real(v_->float_complex_array_value()))).mex_get_data();
    return call_->keep(octave_value(real(v_->complex_array_value()))).mex_get_data();
  }
  const void *data = v_->mex_get_data();
  // Null storage with elements marks a compact form (a range or a diagonal matrix); an empty array
  // returns its null as it is.
  if (data != nullptr || v_->numel() == 0) return data;
  return call_->keep(v_->full_value()).mex_get_data();
}

void Input::copy_text(char *out, size_t size) const {
  // Cleared first so that every early return leaves empty text.
  out[0] = '\0';
  if (!v_->is_string() || size == 0) return;
  charNDArray text = v_->char_array_value();
  // Characters come in storage (column-major) order, cut to size - 1: "hello" with size 4 gives
  // "hel".
  size_t n = std::min(static_cast<size_t>(text.numel()), size - 1);
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

bool Input::field(const char *name, Input *out) const {
  // Only the first element is read; an empty struct array finds no field.
  if (!v_->isstruct()) return false;
  octave_map map = v_->map_value();
  if (map.numel() == 0 || !map.isfield(name)) return false;
  *out = Input(call_->keep(map.contents(name)(0)), call_);
  return true;
}

void Call::fail(const char *text) {
  // As Octave's MEX layer raises a plug-in's error.
  size_t length = std::strlen(text);
  // error throws, so none of the calls below falls through to the next.
  if (length == 0) error(" ");
  if (text[length - 1] == '\n') {
    std::string line(text, length - 1);
    // The trailing newline goes back in as the last character of the format, the way Octave's MEX
    // layer passes it.
    error("%s: %s\n", name_, line.c_str());
  }
  error("%s: %s", name_, text);
}

void *Call::host_memory(size_t bytes) {
  // At least one zero-filled byte, so a request of zero still gets a distinct pointer.
  memory_.emplace_back(new char[bytes ? bytes : 1]());
  return memory_.back().get();
}

void *Call::put_numeric(int slot, Class cls, size_t columns, bool zeroed) {
  void *data = make_numeric(out_(slot), cls, columns, zeroed);
  if (data == nullptr) fail("internal error: an output of a class the gateway does not make");
  return data;
}

void Call::put_struct(int slot, size_t n, const char *const *fields, int nfields) {
  string_vector keys(nfields);
  for (int k = 0; k < nfields; k++) keys(k) = fields[k];
  // One struct per call: a second request replaces the first. It reaches its slot only in
  // results().
  struct_ = std::make_unique<octave_map>(dim_vector(1, static_cast<octave_idx_type>(n)), keys);
  struct_slot_ = slot;
}

// The slot is ignored; fields go into the struct from put_struct, which must come first.
void Call::set_field_string(int, size_t i, const char *field, const char *text) {
  struct_->contents(field)(i) = octave_value(text);
}

void Call::set_field_double(int, size_t i, const char *field, double value) {
  struct_->contents(field)(i) = octave_value(value);
}

void Call::set_field_row(int, size_t i, const char *field, Class cls, const void *values,
                         size_t n) {
  octave_value row;
  // Not zeroed, because the copy fills all n elements; n of 1 makes a scalar.
  void *data = make_numeric(row, cls, n, false);
  if (n) std::memcpy(data, values, n * element_size(cls));
  struct_->contents(field)(i) = row;
}

octave_value_list Call::results() {
  // Placed last, so it replaces anything put earlier in the same slot.
  if (struct_) out_(struct_slot_) = octave_value(*struct_);
  return std::move(out_);  // handed over, not copied
}

const octave_value &Call::keep(octave_value value) {
  // A list, so references handed out earlier stay valid as more values are kept.
  kept_.push_back(std::move(value));
  return kept_.back();
}

}  // namespace ovrix
