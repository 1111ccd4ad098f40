// contract.hpp - what the top module of a simulated design must offer: the
// card's local bus, seen from the FPGA, as an AXI4 or AXI4-Lite slave.
//
// One check serves both sides: ovrix-simbuild runs it on the ports Verilator
// made, before compiling anything, and the simulation library on the port
// table of a design file it loads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim_status.hpp"

namespace ovrix {
namespace sim {

enum class Direction { kInput, kOutput, kInout };

struct PortInfo {
  std::string name;
  Direction direction;
  uint32_t width;  // bits
};

// The ports the card drives or reads, each with the direction and width it
// must have in the top module.
struct ContractPort {
  const char *name;
  Direction direction;
  uint32_t width;
  enum Kind { kRequired, kBurst, kOptional } kind;
};
OVRIX_SIM_API const std::vector<ContractPort> &contract_ports();

struct ContractCheck {
  bool fits = false;
  bool bursts = false;  // an AXI4 slave (with the burst signals), else AXI4-Lite
  bool clock1 = false;  // it has clk1
  std::string problems;  // what does not fit, naming each port; empty when it fits
};

OVRIX_SIM_API ContractCheck check_contract(const std::vector<PortInfo> &ports);

OVRIX_SIM_API const char *direction_name(Direction d);

}  // namespace sim
}  // namespace ovrix

// The name these had while they lived in the virtual card; ovrix-simbuild
// still uses it.
namespace vcard {
namespace sim = ::ovrix::sim;
}
