// The contract check on its own: which tops fit the card's bus, and what a
// refusal says.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "contract.hpp"

namespace {

using vcard::sim::check_contract;
using vcard::sim::contract_ports;
using vcard::sim::ContractPort;
using vcard::sim::Direction;
using vcard::sim::PortInfo;

// The ports of a fitting top: every required one, the burst signals if asked.
std::vector<PortInfo> fitting(bool bursts) {
  // Required ports always, burst ports only when asked, each with the contract's own direction and
  // width.
  std::vector<PortInfo> ports;
  for (const ContractPort &p : contract_ports())
    if (p.kind == ContractPort::kRequired || (bursts && p.kind == ContractPort::kBurst))
      ports.push_back({p.name, p.direction, p.width});
  return ports;
}

// Removes every port of that name; the copy taken by value leaves the caller's list as it was.
std::vector<PortInfo> without(std::vector<PortInfo> ports, const std::string &name) {
  ports.erase(std::remove_if(ports.begin(), ports.end(),
                             [&](const PortInfo &p) { return p.name == name; }),
              ports.end());
  return ports;
}

// Replaces any port of the same name, so one call changes one port's width or direction, or adds a
// new one.
std::vector<PortInfo> with(std::vector<PortInfo> ports, const PortInfo &port) {
  ports = without(ports, port.name);
  ports.push_back(port);
  return ports;
}

// A fitting top reports no problems, and `bursts` and `clock1` say whether it has the burst
// signals and a clk1.
TEST(Contract, TopsThatFit) {
  struct Case {
    const char *what;
    std::vector<PortInfo> ports;
    bool bursts, clock1;
  } cases[] = {
      {"AXI4", fitting(true), true, false},
      {"AXI4-Lite", fitting(false), false, false},
      {"AXI4 with clk1", with(fitting(true), {"clk1", Direction::kInput, 1}), true, true},
      // Ports of its own, of any width and direction, are the design's business.
      {"extra ports",
       with(with(with(fitting(false), {"irq", Direction::kOutput, 1}),
                 {"wide", Direction::kInput, 130}),
            {"pad", Direction::kInout, 8}),
       false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    auto check = check_contract(c.ports);
    EXPECT_TRUE(check.fits) << check.problems;
    EXPECT_EQ("", check.problems);
    // AXI4 tops have the burst signals and AXI4-Lite tops do not.
    EXPECT_EQ(c.bursts, check.bursts);
    EXPECT_EQ(c.clock1, check.clock1);
  }
}

TEST(Contract, RefusalsNameThePortAndWhatIsWrong) {
  // The lite and full lists are the fitting baselines each case changes.
  const auto lite = fitting(false), full = fitting(true);
  struct Case {
    const char *what;
    std::vector<PortInfo> ports;
    const char *problems;
  } cases[] = {
      {"a missing port", without(lite, "s_axi_bready"), "it lacks s_axi_bready (input, 1 bit)"},
      {"three missing ports", without(without(without(lite, "aclk"), "s_axi_rdata"), "s_axi_rvalid"),
       "it lacks aclk (input, 1 bit), s_axi_rdata (output, 32 bits) and s_axi_rvalid (output, 1 bit)"},
      {"a wrong direction", with(lite, {"s_axi_awready", Direction::kInput, 1}),
       "s_axi_awready is an input; the card needs an output"},
      {"an inout", with(lite, {"s_axi_wdata", Direction::kInout, 32}),
       "s_axi_wdata is an inout; the card needs an input"},
      {"a narrow address", with(lite, {"s_axi_araddr", Direction::kInput, 12}),
       "s_axi_araddr is 12 bits wide; the card needs 32"},
      {"a wide strobe", with(full, {"s_axi_wstrb", Direction::kInput, 8}),
       "s_axi_wstrb is 8 bits wide; the card needs 4"},
      {"clk1 of two bits", with(lite, {"clk1", Direction::kInput, 2}),
       "clk1 is 2 bits wide; the card needs 1"},
      {"some burst signals",
       with(with(lite, {"s_axi_awlen", Direction::kInput, 8}), {"s_axi_rlast", Direction::kOutput, 1}),
       "it has s_axi_awlen and s_axi_rlast but lacks s_axi_awsize, s_axi_awburst, s_axi_wlast, "
       "s_axi_arlen, s_axi_arsize and s_axi_arburst: an AXI4 slave has all eight burst signals "
       "(awlen, awsize, awburst, wlast, arlen, arsize, arburst, rlast), an AXI4-Lite slave none"},
      {"several problems at once", with(without(lite, "aresetn"), {"s_axi_bresp", Direction::kOutput, 1}),
       "it lacks aresetn (input, 1 bit); s_axi_bresp is 1 bit wide; the card needs 2"},
  };
  // SCOPED_TRACE names the failing case, since every case checks the same two things.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    auto check = check_contract(c.ports);
    EXPECT_FALSE(check.fits);
    EXPECT_EQ(c.problems, check.problems);
  }
}

}  // namespace
