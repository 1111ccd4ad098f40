// sim_status.cpp - the reasons of the simulation library's failures.
#include "sim_status.hpp"

namespace ovrix {
namespace sim {

namespace {
thread_local std::string tl_reason;
}  // namespace

const std::string &last_reason() { return tl_reason; }

uint32_t fail(uint32_t status, const std::string &reason) {
  tl_reason = reason;
  return status;
}

}  // namespace sim
}  // namespace ovrix
