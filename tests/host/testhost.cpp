// testhost.cpp - the host operations of the MEX interface, in process.
#include "testhost.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace testhost {
namespace {

// Raised by mexErrMsgTxt; caught by call().
struct HostError {
  // The text is kept as given, so Result::message holds the exact bytes the command passed to
  // mexErrMsgTxt.
  std::string message;
};

// What the running call has made; the host owns all of it.
struct CallState {
  // Every array a mxCreate* call made during this call, less those mxSetField has handed to a
  // struct; call() deletes each one not left in an output slot after a success.
  std::vector<mxArray *> arrays;
  // Blocks from mxCalloc; call() frees all of them when the entry returns, whether it succeeded or
  // raised an error.
  std::vector<void *> memory;
  // Holds count * size as asked, before mxCalloc rounds a zero count or size up to one.
  std::vector<size_t> calloc_sizes;
  // Counts every tracked creation and, unlike arrays.size(), does not drop when mxSetField moves
  // an array into a struct.
  size_t arrays_made = 0;
};
// Null outside call(), so arrays a test builds as inputs are neither recorded nor deleted here and
// stay with their Array holders; thread_local gives each thread its own record.
thread_local CallState *current = nullptr;

// Returns its argument so it can wrap a creation expression; with no call running it only passes
// the pointer through.
mxArray *track(mxArray *a) {
  if (current) {
    current->arrays.push_back(a);
    current->arrays_made++;
  }
  return a;
}

// Extra output slots after the ones the command may use; all start null, and call() ends the run
// if the command wrote any of them.
constexpr size_t kGuardSlots = 8;

// With SIZE_MAX only a request whose byte count overflows is refused.
size_t allocation_limit = SIZE_MAX;

// Raises the out-of-memory error unless count * size bytes may be had.
void check_request(size_t count, size_t size) {
  size_t bytes;
  // On 64-bit, count 2^63 and size 2 wrap to 0; the builtin reports the overflow, so the request
  // raises the error instead of passing as zero bytes. mexErrMsgTxt throws and does not return.
  if (__builtin_mul_overflow(count, size, &bytes) || bytes > allocation_limit)
    mexErrMsgTxt(kOutOfMemory);
}

}  // namespace

const char *const kOutOfMemory = "out of memory or dimension too large for Octave's index type";

void set_allocation_limit(size_t bytes) { allocation_limit = bytes; }

namespace {
uint64_t interrupt_at = 0;   // the question answered yes (1 = the next); 0 never
// Counts every utIsInterruptPending call since the last interrupt_after, across calls; it is not
// reset by call().
uint64_t interrupt_asked = 0;
}  // namespace

// E.g. interrupt_after(3): the first two asks answer no, the third and every later one yes;
// interrupt_after(0) makes every answer no.
void interrupt_after(uint64_t asks) {
  interrupt_at = asks;
  interrupt_asked = 0;
}
uint64_t interrupt_asks() { return interrupt_asked; }

// Element sizes in bytes; cell and struct elements take a pointer each, and any other class gives
// 0, so make allocates no storage for it.
size_t class_size(mxClassID cls) {
  switch (cls) {
    case mxDOUBLE_CLASS: case mxINT64_CLASS: case mxUINT64_CLASS: return 8;
    case mxSINGLE_CLASS: case mxINT32_CLASS: case mxUINT32_CLASS: return 4;
    case mxINT16_CLASS: case mxUINT16_CLASS: return 2;
    case mxINT8_CLASS: case mxUINT8_CLASS: case mxLOGICAL_CLASS: case mxCHAR_CLASS: return 1;
    case mxCELL_CLASS: case mxSTRUCT_CLASS: return sizeof(void *);
    default: return 0;
  }
}

// Storage is m * n * class_size bytes, all zero; mxCreateNumericArray checks the byte count before
// it gets here.
Array make(mxClassID cls, size_t m, size_t n) {
  Array a(new mxArray);
  a->cls = cls;
  a->m = m;
  a->n = n;
  a->re.assign(m * n * class_size(cls), 0);
  return a;
}

Array dbl(double v) { return scalar(mxDOUBLE_CLASS, v); }
Array single(float v) { return scalar(mxSINGLE_CLASS, v); }
Array u32(uint32_t v) { return scalar(mxUINT32_CLASS, v); }
Array i32(int32_t v) { return scalar(mxINT32_CLASS, v); }
Array logical(bool v) { return scalar(mxLOGICAL_CLASS, static_cast<mxLogical>(v)); }

// An empty string gives a 0x0 array; any other gives 1xN with one byte per character and no
// terminator.
Array str(const std::string &t) {
  Array a = make(mxCHAR_CLASS, t.empty() ? 0 : 1, t.size());
  if (!t.empty()) std::memcpy(a->re.data(), t.data(), t.size());
  return a;
}

Array empty(mxClassID cls, size_t m, size_t n) { return make(cls, m, n); }
Array cell(size_t m, size_t n) { return make(mxCELL_CLASS, m, n); }
// release() gives each value up to the struct, whose destructor deletes everything in
// field_values.
Array structure(std::vector<std::pair<std::string, Array>> fields) {
  Array a = make(mxSTRUCT_CLASS, 1, 1);
  for (auto &f : fields) {
    a->field_names.push_back(f.first);
    a->field_values.push_back(f.second.release());
  }
  return a;
}

// The real part comes from dbl; im holds the single imaginary double.
Array complex_dbl(double re, double im) {
  Array a = dbl(re);
  a->complex = true;
  a->im.resize(sizeof im);
  std::memcpy(a->im.data(), &im, sizeof im);
  return a;
}

// Storage holds nzmax doubles rather than m * n, and no index arrays are kept.
Array sparse(size_t m, size_t n, size_t nzmax) {
  Array a(new mxArray);
  a->cls = mxDOUBLE_CLASS;
  a->m = m;
  a->n = n;
  a->sparse = true;
  a->nzmax = nzmax;
  a->re.assign(nzmax * sizeof(double), 0);
  return a;
}

size_t Result::slot_count() const {
  size_t k = 0;
  for (const auto &s : slots) k += s != nullptr;
  return k;
}

// Reads m * n bytes of storage; a 1xN char array gives its N characters, a 0x0 one the empty
// string.
std::string text(const mxArray *a) {
  return std::string(reinterpret_cast<const char *>(a->re.data()), a->m * a->n);
}

Result call(Entry entry, int nlhs, const std::vector<const mxArray *> &inputs) {
  // A command may fill plhs[0] even when no output is asked for, so nlhs of 0 still gets one slot.
  const size_t nslots = nlhs > 0 ? static_cast<size_t>(nlhs) : 1;
  std::vector<mxArray *> plhs(nslots + kGuardSlots, nullptr);
  CallState state;
  current = &state;
  Result r;
  try {
    // inputs.data() on a const vector yields const mxArray *const *; the cast removes the outer
    // const to match the entry's parameter type.
    entry(nlhs, plhs.data(), static_cast<int>(inputs.size()),
          const_cast<const mxArray **>(inputs.data()));
  } catch (const HostError &e) {
    r.failed = true;
    r.message = e.message;
  }
  // Cleared before the cleanup so arrays made after the call are not recorded in this finished
  // state.
  current = nullptr;
  // Any non-null guard slot means the command wrote past max(nlhs, 1) outputs; e.g. nlhs 2 with
  // plhs[2] set aborts.
  for (size_t k = nslots; k < plhs.size(); k++)
    if (plhs[k]) {
      std::fprintf(stderr, "testhost: the command wrote output slot %zu of %zu\n", k, nslots);
      std::abort();
    }
  // The host takes over what is in the slots after a success and disposes of
  // everything else.
  for (mxArray *a : state.arrays) {
    bool kept = false;
    // After a failure nothing counts as kept, so even arrays already placed in a slot are deleted
    // and every slot comes back null.
    for (size_t k = 0; k < nslots && !r.failed; k++) kept = kept || plhs[k] == a;
    if (!kept) delete a;
  }
  // Sized even after a failure, so out(k) gives null for each slot the command had.
  r.slots.resize(nslots);
  if (!r.failed)
    for (size_t k = 0; k < nslots; k++) r.slots[k].reset(plhs[k]);
  for (void *p : state.memory) std::free(p);
  r.host_allocations = state.memory.size();
  r.calloc_sizes = state.calloc_sizes;
  r.arrays_made = state.arrays_made;
  return r;
}

}  // namespace testhost

using testhost::class_size;

extern "C" {

// Never returns: the exception unwinds the command back to the catch in call().
void mexErrMsgTxt(const char *text) { throw testhost::HostError{text}; }

// Every ask is counted, even when interrupt_at is 0 and the answer can only be no.
bool utIsInterruptPending(void) {
  ++testhost::interrupt_asked;
  return testhost::interrupt_at != 0 && testhost::interrupt_asked >= testhost::interrupt_at;
}

// Empty storage gives null, e.g. for a 0x0 array or a class of size 0.
void *mxGetData(const mxArray *a) {
  return a->re.empty() ? nullptr : const_cast<unsigned char *>(a->re.data());
}
double *mxGetPr(const mxArray *a) { return static_cast<double *>(mxGetData(a)); }
size_t mxGetM(const mxArray *a) { return a->m; }
size_t mxGetN(const mxArray *a) { return a->n; }
size_t mxGetNumberOfElements(const mxArray *a) { return a->m * a->n; }
size_t mxGetElementSize(const mxArray *a) { return class_size(a->cls); }
mxClassID mxGetClassID(const mxArray *a) { return a->cls; }

const char *mxGetClassName(const mxArray *a) {
  switch (a->cls) {
    case mxCELL_CLASS: return "cell";
    case mxSTRUCT_CLASS: return "struct";
    case mxLOGICAL_CLASS: return "logical";
    case mxCHAR_CLASS: return "char";
    case mxDOUBLE_CLASS: return "double";
    case mxSINGLE_CLASS: return "single";
    case mxINT8_CLASS: return "int8";
    case mxUINT8_CLASS: return "uint8";
    case mxINT16_CLASS: return "int16";
    case mxUINT16_CLASS: return "uint16";
    case mxINT32_CLASS: return "int32";
    case mxUINT32_CLASS: return "uint32";
    case mxINT64_CLASS: return "int64";
    case mxUINT64_CLASS: return "uint64";
    case mxFUNCTION_CLASS: return "function_handle";
    default: return "unknown";
  }
}

// Relies on the enum order: mxDOUBLE_CLASS through mxUINT64_CLASS are consecutive, so logical,
// char, cell and struct are not numeric.
int mxIsNumeric(const mxArray *a) { return a->cls >= mxDOUBLE_CLASS && a->cls <= mxUINT64_CLASS; }
int mxIsLogical(const mxArray *a) { return a->cls == mxLOGICAL_CLASS; }
int mxIsChar(const mxArray *a) { return a->cls == mxCHAR_CLASS; }
int mxIsSparse(const mxArray *a) { return a->sparse; }

mxArray *mxCreateNumericArray(mwSize ndims, const mwSize *dims, mxClassID cls,
                              mxComplexity complexity) {
  // Any other shape or a complex request ends the run rather than raising a host error.
  if (ndims != 2 || complexity != mxREAL) {
    std::fprintf(stderr, "testhost: only real 2-D arrays are made\n");
    std::abort();
  }
  size_t elements;
  // An overflowing element count raises the same out-of-memory error as a byte count over the
  // limit.
  if (__builtin_mul_overflow(dims[0], dims[1], &elements)) mexErrMsgTxt(testhost::kOutOfMemory);
  // E.g. 1000x1000 doubles is 8,000,000 bytes, which must not exceed the allocation limit.
  testhost::check_request(elements, class_size(cls));
  return testhost::track(testhost::make(cls, dims[0], dims[1]).release());
}

mxArray *mxCreateUninitNumericArray(mwSize ndims, const mwSize *dims, mxClassID cls,
                                    mxComplexity complexity) {
  mxArray *a = mxCreateNumericArray(ndims, dims, cls, complexity);
  // The zeroed storage from make is overwritten, so a command that reads before writing sees 0xCD
  // bytes, not zeros.
  std::fill(a->re.begin(), a->re.end(), static_cast<unsigned char>(0xCD));
  return a;
}

mxArray *mxCreateDoubleScalar(double value) {
  // Goes through mxCreateNumericArray, so the allocation limit and tracking apply; a limit below 8
  // bytes makes it raise.
  mxArray *a = mxCreateDoubleMatrix(1, 1, mxREAL);
  std::memcpy(a->re.data(), &value, sizeof value);
  return a;
}

mxArray *mxCreateLogicalScalar(mxLogical value) {
  const mwSize dims[2] = {1, 1};
  mxArray *a = mxCreateNumericArray(2, dims, mxLOGICAL_CLASS, mxREAL);
  a->re[0] = value;
  return a;
}

int mxIsStruct(const mxArray *a) { return a->cls == mxSTRUCT_CLASS; }

mxArray *mxCreateStructMatrix(mwSize m, mwSize n, int nfields, const char **fields) {
  mxArray *a = testhost::track(testhost::make(mxSTRUCT_CLASS, m, n).release());
  for (int f = 0; f < nfields; f++) a->field_names.push_back(fields[f]);
  // Every field of every element starts null; the byte count is not checked against the allocation
  // limit.
  a->field_values.assign(m * n * static_cast<size_t>(nfields), nullptr);
  return a;
}

// E.g. fields {a, b}, element 1, field b gives 1 * 2 + 1 = 3; an unknown name gives SIZE_MAX, and
// callers check the result against field_values.size().
static size_t field_slot(const mxArray *a, mwIndex index, const char *field) {
  for (size_t f = 0; f < a->field_names.size(); f++)
    if (a->field_names[f] == field) return index * a->field_names.size() + f;
  return SIZE_MAX;
}

mxArray *mxGetField(const mxArray *a, mwIndex index, const char *field) {
  // A non-struct array, an unknown field or an index past the elements all give null.
  size_t k = a->cls == mxSTRUCT_CLASS ? field_slot(a, index, field) : SIZE_MAX;
  return k < a->field_values.size() ? a->field_values[k] : nullptr;
}

void mxSetField(mxArray *a, mwIndex index, const char *field, mxArray *value) {
  size_t k = field_slot(a, index, field);
  if (k >= a->field_values.size()) {
    std::fprintf(stderr, "testhost: mxSetField of a field the struct does not have\n");
    std::abort();
  }
  // The previous value, owned by the struct, is deleted before the new one takes its place.
  delete a->field_values[k];
  a->field_values[k] = value;
  // The struct owns it now.
  if (testhost::current) {
    // Dropped from the tracked arrays so call() does not delete it as well; the struct's
    // destructor now does.
    auto &made = testhost::current->arrays;
    made.erase(std::remove(made.begin(), made.end(), value), made.end());
  }
}

mxArray *mxCreateDoubleMatrix(mwSize m, mwSize n, mxComplexity complexity) {
  const mwSize dims[2] = {m, n};
  return mxCreateNumericArray(2, dims, mxDOUBLE_CLASS, complexity);
}

mxArray *mxCreateString(const char *t) {
  // Checked as strlen bytes, one per character.
  testhost::check_request(std::strlen(t), 1);
  return testhost::track(testhost::str(t).release());
}

void *mxCalloc(size_t count, size_t size) {
  testhost::check_request(count, size);
  // A zero count or size is rounded to one so calloc yields a block to record and free;
  // calloc_sizes still records 0.
  void *p = std::calloc(count ? count : 1, size ? size : 1);
  // Raises the host's out-of-memory error when calloc itself fails.
  if (!p) mexErrMsgTxt(testhost::kOutOfMemory);
  if (testhost::current) {
    testhost::current->memory.push_back(p);
    testhost::current->calloc_sizes.push_back(count * size);
  }
  return p;
}

int mxGetString(const mxArray *a, char *buffer, mwSize length) {
  // A non-char array or a zero length returns 1 and writes nothing.
  if (a->cls != mxCHAR_CLASS || length == 0) return 1;
  size_t n = a->m * a->n;
  // E.g. 5 characters with length 4 copy 3, terminate and return 1 for truncated; with length 6
  // all 5 are copied and it returns 0.
  size_t copy = n < length - 1 ? n : length - 1;
  if (copy) std::memcpy(buffer, a->re.data(), copy);
  buffer[copy] = '\0';
  return copy < n;
}

}  // extern "C"
