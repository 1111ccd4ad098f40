// design.hpp - a simulated design file loaded into the process, and one
// instance of its model.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "contract.hpp"
#include "ovrix_design.h"
#include "sim_status.hpp"

namespace ovrix {
namespace sim {

class OVRIX_SIM_API Design {
 public:
  // Loads the design file `path` and makes an instance: kSuccess and the
  // design in *out, or the status (with its reason, last_reason()) that says
  // why not. Each load maps a private copy of the file, so that
  // every instance has a runtime of its own and a file rebuilt in place is
  // read afresh.
  static uint32_t load(const char *path, std::unique_ptr<Design> *out);
  ~Design();
  Design(const Design &) = delete;
  Design &operator=(const Design &) = delete;

  const ovrix_design_api &api() const { return *api_; }
  ovrix_design *instance() const { return instance_; }
  // The port of that name, or null.
  const ovrix_design_port *port(const char *name) const;
  const std::vector<ovrix_design_port> &ports() const { return ports_; }
  const ContractCheck &contract() const { return contract_; }
  const std::string &file() const { return file_; }
  // What ended the run: the state and its detail ("$finish at x.sv:3").
  int state(std::string *detail) const;

 private:
  Design() = default;

  void *library_ = nullptr;
  const ovrix_design_api *api_ = nullptr;
  ovrix_design *instance_ = nullptr;
  std::vector<ovrix_design_port> ports_;
  ContractCheck contract_;
  std::string file_;
};

}  // namespace sim
}  // namespace ovrix
