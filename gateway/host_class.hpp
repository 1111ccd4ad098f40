// host_class.hpp - the classes of host arrays, as the gateway tells them apart.
//
// Each host binding (host_binding.hpp, one per host) maps its own arrays onto
// these; the gateway and the commands see nothing else of the host.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ovrix {

enum class Class : uint8_t {
  Double,
  Single,
  Int8,
  UInt8,
  Int16,
  UInt16,
  Int32,
  UInt32,
  Int64,
  UInt64,
  Logical,
  Char,
  Other,  // cell, struct, function handle, object: nothing a command reads
};

// Bytes of one element of real storage; 0 for Other.
constexpr size_t element_size(Class c) {
  switch (c) {
    case Class::Double: case Class::Int64: case Class::UInt64: return 8;
    case Class::Single: case Class::Int32: case Class::UInt32: return 4;
    case Class::Int16: case Class::UInt16: return 2;
    case Class::Int8: case Class::UInt8: case Class::Logical: case Class::Char: return 1;
    case Class::Other: return 0;
  }
  return 0;
}

constexpr bool is_numeric(Class c) { return c <= Class::UInt64; }

// Numeric, logical or char: an array whose storage a command may read.
constexpr bool holds_data(Class c) { return c != Class::Other; }

// The host's name of a class that has a Class of its own.
constexpr const char *class_name(Class c) {
  switch (c) {
    case Class::Double: return "double";
    case Class::Single: return "single";
    case Class::Int8: return "int8";
    case Class::UInt8: return "uint8";
    case Class::Int16: return "int16";
    case Class::UInt16: return "uint16";
    case Class::Int32: return "int32";
    case Class::UInt32: return "uint32";
    case Class::Int64: return "int64";
    case Class::UInt64: return "uint64";
    case Class::Logical: return "logical";
    case Class::Char: return "char";
    case Class::Other: return nullptr;
  }
  return nullptr;
}

}  // namespace ovrix
