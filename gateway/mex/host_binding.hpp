// host_binding.hpp (MEX) - the gateway's view of a host through the MEX
// interface: MATLAB, Octave's MEX layer, and the in-process test host.
//
// Every binding gives the gateway the same two types:
//   Input  one input of a call: its class, shape and real storage;
//   Call   one call of a command: its inputs, its output slots, host memory
//          that lives as long as the call, and the host's error call.
// Here they are thin views over the mxArray operations. They hold nothing
// that needs a destructor: mexErrMsgTxt may leave the command's frames
// without unwinding them.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "host_class.hpp"
#include "mex.h"

#if defined(OVRIX_HOST_OCTAVE)
#include "../octave/octave_interrupt.hpp"
#else
// MATLAB's own (libut); the test host has one of its own.
extern "C" bool utIsInterruptPending(void);
#endif

namespace ovrix {

// Non-zero when the user has interrupted (Ctrl-C): the card library asks it
// while it waits on a simulated design (watch_interrupts).
inline int host_interrupted() {
#if defined(OVRIX_HOST_OCTAVE)
  return octave_user_interrupted();
#else
  return utIsInterruptPending() ? 1 : 0;
#endif
}

// Gives the card library host_interrupted, before each call of a command
// (gateway.cpp).
void watch_interrupts(int (*check)(void));

class Input {
 public:
  // The class is asked of the host once: some hosts find it by comparing
  // the class's name with each in turn.
  explicit Input(const mxArray *array) : a_(array), cls_(classify(mxGetClassID(array))) {}

  Class cls() const { return cls_; }
  // Bytes of one element: a character is one byte in Octave, two in MATLAB.
  size_t element_size() const {
    return cls_ == Class::Char ? sizeof(mxChar) : ovrix::element_size(cls_);
  }
  void class_name(char *out, size_t size) const {
    std::strncpy(out, mxGetClassName(a_), size - 1);
    out[size - 1] = '\0';
  }
  bool is_sparse() const { return mxIsSparse(a_); }
  bool is_struct() const { return mxIsStruct(a_); }
  size_t rows() const { return mxGetM(a_); }
  // Every column of every dimension after the first.
  size_t columns() const { return mxGetN(a_); }
  size_t numel() const { return mxGetNumberOfElements(a_); }
  // The real storage (the real part of a complex array).
  const void *data() const { return mxGetData(a_); }
  // A char array's text in `out`, NUL-terminated and cut to `size`; out[0] is
  // 0 for anything else.
  void copy_text(char *out, size_t size) const {
    if (mxGetString(a_, out, size) != 0 && !mxIsChar(a_)) out[0] = '\0';
  }
  // Field `name` of the first element of a struct, if it has one.
  bool field(const char *name, Input *out) const {
    const mxArray *f = mxIsStruct(a_) ? mxGetField(a_, 0, name) : nullptr;
    if (f) *out = Input(f);
    return f != nullptr;
  }

 private:
  static Class classify(mxClassID id) {
    switch (id) {
      case mxDOUBLE_CLASS: return Class::Double;
      case mxSINGLE_CLASS: return Class::Single;
      case mxINT8_CLASS: return Class::Int8;
      case mxUINT8_CLASS: return Class::UInt8;
      case mxINT16_CLASS: return Class::Int16;
      case mxUINT16_CLASS: return Class::UInt16;
      case mxINT32_CLASS: return Class::Int32;
      case mxUINT32_CLASS: return Class::UInt32;
      case mxINT64_CLASS: return Class::Int64;
      case mxUINT64_CLASS: return Class::UInt64;
      case mxLOGICAL_CLASS: return Class::Logical;
      case mxCHAR_CLASS: return Class::Char;
      default: return Class::Other;
    }
  }

  const mxArray *a_;
  Class cls_;
};

class Call {
 public:
  Call(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[])
      : nlhs_(nlhs), plhs_(plhs), nrhs_(nrhs), prhs_(prhs) {}

  int input_count() const { return nrhs_; }
  int output_count() const { return nlhs_; }
  Input input(int position) const { return Input(prhs_[position - 1]); }

  [[noreturn]] void fail(const char *text) {
    mexErrMsgTxt(text);
    std::abort();  // not reached: the host's error call does not return
  }
  // Zero-filled; the host reclaims it when the call ends.
  void *host_memory(size_t bytes) { return mxCalloc(bytes, 1); }

  // A real 1-by-columns array of a numeric class in slot `slot`: its storage.
  void *put_numeric(int slot, Class cls, size_t columns, bool zeroed) {
    mwSize dims[2] = {1, static_cast<mwSize>(columns)};
    plhs_[slot] = zeroed ? mxCreateNumericArray(2, dims, class_id(cls), mxREAL)
                         : mxCreateUninitNumericArray(2, dims, class_id(cls), mxREAL);
    return mxGetData(plhs_[slot]);
  }
  void put_string(int slot, const char *text) { plhs_[slot] = mxCreateString(text); }
  void put_logical(int slot, bool value) { plhs_[slot] = mxCreateLogicalScalar(value); }

  // A 1-by-n struct array with these fields in slot `slot`, and its fields
  // (for the virtual card's helper).
  void put_struct(int slot, size_t n, const char *const *fields, int nfields) {
    plhs_[slot] = mxCreateStructMatrix(1, static_cast<mwSize>(n), nfields,
                                       const_cast<const char **>(fields));
  }
  void set_field_string(int slot, size_t i, const char *field, const char *text) {
    mxSetField(plhs_[slot], static_cast<mwIndex>(i), field, mxCreateString(text));
  }
  void set_field_double(int slot, size_t i, const char *field, double value) {
    mxSetField(plhs_[slot], static_cast<mwIndex>(i), field, mxCreateDoubleScalar(value));
  }
  void set_field_row(int slot, size_t i, const char *field, Class cls, const void *values,
                     size_t n) {
    mwSize dims[2] = {1, static_cast<mwSize>(n)};
    mxArray *row = mxCreateNumericArray(2, dims, class_id(cls), mxREAL);
    if (n) std::memcpy(mxGetData(row), values, n * element_size(cls));
    mxSetField(plhs_[slot], static_cast<mwIndex>(i), field, row);
  }

 private:
  static mxClassID class_id(Class cls) {
    switch (cls) {
      case Class::Double: return mxDOUBLE_CLASS;
      case Class::Single: return mxSINGLE_CLASS;
      case Class::Int8: return mxINT8_CLASS;
      case Class::UInt8: return mxUINT8_CLASS;
      case Class::Int16: return mxINT16_CLASS;
      case Class::UInt16: return mxUINT16_CLASS;
      case Class::Int32: return mxINT32_CLASS;
      case Class::UInt32: return mxUINT32_CLASS;
      case Class::Int64: return mxINT64_CLASS;
      case Class::UInt64: return mxUINT64_CLASS;
      case Class::Logical: return mxLOGICAL_CLASS;
      case Class::Char: return mxCHAR_CLASS;
      case Class::Other: break;
    }
    return mxUNKNOWN_CLASS;
  }

  int nlhs_;
  mxArray **plhs_;
  int nrhs_;
  const mxArray **prhs_;
};

// Runs a command's entry as the MEX host calls a plug-in.
inline void mex_call(void (*entry)(Call &), int nlhs, mxArray *plhs[], int nrhs,
                     const mxArray *prhs[]) {
  watch_interrupts(&host_interrupted);
  Call call(nlhs, plhs, nrhs, prhs);
  entry(call);
}

}  // namespace ovrix
