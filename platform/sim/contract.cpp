// contract.cpp - the check of a top module's ports against the card's bus.
#include "contract.hpp"

#include <algorithm>

namespace ovrix {
namespace sim {

namespace {
// The short aliases keep each port of the table in contract_ports on a single line.
constexpr Direction kIn = Direction::kInput;
constexpr Direction kOut = Direction::kOutput;
constexpr auto kReq = ContractPort::kRequired;
constexpr auto kBurst = ContractPort::kBurst;

// Formats a port for the "lacks" list, e.g. "aclk (input, 1 bit)" or "s_axi_awaddr (input, 32
// bits)".
std::string describe(const ContractPort &p) {
  return std::string(p.name) + " (" + direction_name(p.direction) + ", " +
         std::to_string(p.width) + (p.width == 1 ? " bit)" : " bits)");
}

// Joins items as English: {"a", "b", "c"} gives "a, b and c", a single item stands alone and none
// gives "".
std::string join(const std::vector<std::string> &items) {
  std::string out;
  for (size_t i = 0; i < items.size(); i++) {
    if (i > 0) out += i + 1 == items.size() ? " and " : ", ";
    out += items[i];
  }
  return out;
}
}  // namespace

// Any value other than input or output is named "inout".
const char *direction_name(Direction d) {
  switch (d) {
    case Direction::kInput: return "input";
    case Direction::kOutput: return "output";
    default: return "inout";
  }
}

// Built once on the first call; check_contract walks it in this order, so missing ports and wrong
// ports are reported in table order.
const std::vector<ContractPort> &contract_ports() {
  static const std::vector<ContractPort> ports = {
      {"aclk", kIn, 1, kReq},
      {"aresetn", kIn, 1, kReq},
      {"clk1", kIn, 1, ContractPort::kOptional},
      {"s_axi_awaddr", kIn, 32, kReq},
      {"s_axi_awlen", kIn, 8, kBurst},
      {"s_axi_awsize", kIn, 3, kBurst},
      {"s_axi_awburst", kIn, 2, kBurst},
      {"s_axi_awvalid", kIn, 1, kReq},
      {"s_axi_awready", kOut, 1, kReq},
      {"s_axi_wdata", kIn, 32, kReq},
      {"s_axi_wstrb", kIn, 4, kReq},
      {"s_axi_wlast", kIn, 1, kBurst},
      {"s_axi_wvalid", kIn, 1, kReq},
      {"s_axi_wready", kOut, 1, kReq},
      {"s_axi_bresp", kOut, 2, kReq},
      {"s_axi_bvalid", kOut, 1, kReq},
      {"s_axi_bready", kIn, 1, kReq},
      {"s_axi_araddr", kIn, 32, kReq},
      {"s_axi_arlen", kIn, 8, kBurst},
      {"s_axi_arsize", kIn, 3, kBurst},
      {"s_axi_arburst", kIn, 2, kBurst},
      {"s_axi_arvalid", kIn, 1, kReq},
      {"s_axi_arready", kOut, 1, kReq},
      {"s_axi_rdata", kOut, 32, kReq},
      {"s_axi_rresp", kOut, 2, kReq},
      {"s_axi_rlast", kOut, 1, kBurst},
      {"s_axi_rvalid", kOut, 1, kReq},
      {"s_axi_rready", kIn, 1, kReq},
  };
  return ports;
}

// For each contract port, the first given port with the same name is taken; given ports that are
// not in the contract are ignored.
ContractCheck check_contract(const std::vector<PortInfo> &ports) {
  ContractCheck result;
  std::vector<std::string> missing, wrong, bursts_present, bursts_missing;
  for (const ContractPort &want : contract_ports()) {
    auto found = std::find_if(ports.begin(), ports.end(),
                              [&](const PortInfo &p) { return p.name == want.name; });
    if (found == ports.end()) {
      // Optional ports are never reported missing.
      if (want.kind == kReq) missing.push_back(describe(want));
      if (want.kind == kBurst) bursts_missing.push_back(want.name);
      continue;
    }
    if (want.kind == kBurst) bursts_present.push_back(want.name);
    // clk1 is the table's only optional port, so finding it sets clock1.
    if (want.kind == ContractPort::kOptional) result.clock1 = true;
    // Direction is checked before width, so a port wrong in both reports only its direction.
    if (found->direction != want.direction) {
      wrong.push_back(std::string(want.name) + " is an " + direction_name(found->direction) +
                      "; the card needs an " + direction_name(want.direction));
    } else if (found->width != want.width) {
      wrong.push_back(std::string(want.name) + " is " + std::to_string(found->width) +
                      (found->width == 1 ? " bit" : " bits") + " wide; the card needs " +
                      std::to_string(want.width));
    }
  }

  std::vector<std::string> problems;
  if (!missing.empty()) problems.push_back("it lacks " + join(missing));
  for (const std::string &w : wrong) problems.push_back(w);
  // Burst signals go all or none: some present and some missing is a problem, while none present
  // is an AXI4-Lite fit.
  if (!bursts_present.empty() && !bursts_missing.empty())
    problems.push_back("it has " + join(bursts_present) + " but lacks " + join(bursts_missing) +
                       ": an AXI4 slave has all eight burst signals (awlen, awsize, awburst, "
                       "wlast, arlen, arsize, arburst, rlast), an AXI4-Lite slave none");
  // bursts is true only when no burst signal is missing, even when the check fails for other
  // reasons.
  result.bursts = bursts_missing.empty();
  // Problems are joined with "; " in order: the missing ports, then each wrong port, then the
  // burst mismatch.
  for (size_t i = 0; i < problems.size(); i++) {
    if (i > 0) result.problems += "; ";
    result.problems += problems[i];
  }
  // fits depends only on the problems found, so a slave without any burst signals still fits.
  result.fits = problems.empty();
  return result;
}

}  // namespace sim
}  // namespace ovrix
