// sim_status.hpp - what the calls of the simulation library (libovrix_sim.so:
// the bridge, design files, the contract) return when they fail, and why.
//
// The library stands alone: a card library links it, and so may any other
// program that runs simulated designs. Each status's value is the card
// library's code of the same meaning (vcard_control.h), so that a card
// library hands them on as they are; its texts live there, not here. Every
// failure leaves its reason, the detail beyond the status ("write at
// 0x00000010"), in last_reason() of the calling thread.
#pragma once

#include <cstdint>
#include <string>

#if defined(__GNUC__)
#define OVRIX_SIM_API __attribute__((visibility("default")))
#else
#define OVRIX_SIM_API
#endif

namespace ovrix {
namespace sim {

enum Status : uint32_t {
  kSuccess = 0,
  kDesignNotLoaded = 19,  // the file is no design file, or its model cannot be made
  kDesignContract = 20,   // its top's ports do not fit the bus
  kSlverr = 21,           // a transaction answered SLVERR
  kDecerr = 22,           // ... or DECERR
  kCycleLimit = 23,       // a transaction did not complete within its cycles
  kDesignFinished = 24,   // $finish
  kDesignStopped = 25,    // $stop, $error, $fatal, a fatal error of the simulation
  kUnaligned = 26,        // programmed words off their size's multiples
  kTraceFailed = 28,      // a waveform dump could not start
  kInterrupted = 29,      // the interrupt check said yes
};

// The reason of the calling thread's last failure ("" before any).
OVRIX_SIM_API const std::string &last_reason();

// Records `reason` as the calling thread's last and returns `status`.
uint32_t fail(uint32_t status, const std::string &reason);

}  // namespace sim
}  // namespace ovrix
