// What the card library and the simulation library export, as the dynamic
// linker sees it (nm -D): the card library its C interface and control
// functions alone, the simulation library its C++ interface (ovrix::sim)
// alone, neither anything of the C++ runtime or of the other.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace {

// The names of the symbols `file` defines for the dynamic linker, demangled
// when `demangle`.
std::vector<std::string> exported(const char *file, bool demangle) {
  const std::string command = std::string("nm -D --defined-only --format=posix ") +
                              (demangle ? "--demangle " : "") + "'" + file + "' 2>&1";
  std::vector<std::string> names;
  FILE *pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    ADD_FAILURE() << "cannot run " << command;
    return names;
  }
  char line[4096];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::string text(line);
    // "<name> <type> <value> [<size>]": the name ends at the type's space.
    const size_t type = text.rfind(' ', text.find_last_not_of(" \n0123456789abcdef"));
    names.push_back(text.substr(0, type == std::string::npos ? text.size() : type));
  }
  EXPECT_EQ(0, pclose(pipe)) << command;
  return names;
}

bool starts(const std::string &s, const char *prefix) { return s.rfind(prefix, 0) == 0; }

TEST(Exports, TheCardLibraryExportsItsCInterfaceAndControlFunctionsAlone) {
  const std::vector<std::string> names = exported(OVRIX_CARD_LIBRARY_FILE, false);
  std::set<std::string> found;
  for (const std::string &name : names) {
    EXPECT_TRUE(starts(name, "ADMXRC2_") || starts(name, "vcard_") || starts(name, "ovrix_"))
        << name;
    found.insert(name);
  }
  for (const char *name :
       {"ADMXRC2_OpenCard", "ADMXRC2_OpenCardByIndex", "ADMXRC2_CloseCard",
        "ADMXRC2_GetStatusString", "ADMXRC2_ConfigureFromFile", "ADMXRC2_SetClockRate",
        "ADMXRC2_GetCardInfo", "ADMXRC2_GetSpaceInfo", "ADMXRC2_GetBankInfo", "ADMXRC2_Read",
        "ADMXRC2_Write", "ADMXRC2_BuildDMAModeWord", "ADMXRC2_DoDMAImmediate", "vcard_reset",
        "vcard_inject", "vcard_journal_get", "vcard_peek", "vcard_trace_start",
        "ovrix_backend_name", "ovrix_set_interrupt_check"})
    EXPECT_EQ(1u, found.count(name)) << name << " is not exported";
}

TEST(Exports, TheSimulationLibraryExportsItsCppInterfaceAlone) {
  const std::vector<std::string> names = exported(OVRIX_SIM_LIBRARY_FILE, true);
  bool bridge = false, reason = false;
  for (const std::string &name : names) {
    EXPECT_TRUE(starts(name, "ovrix::sim::")) << name;
    bridge = bridge || starts(name, "ovrix::sim::Bridge::programmed(");
    reason = reason || starts(name, "ovrix::sim::last_reason");
  }
  EXPECT_TRUE(bridge && reason) << names.size() << " names, without the bridge or last_reason";
}

}  // namespace
