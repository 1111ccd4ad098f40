// ovrix_getinfo: the card-information record, with board and FPGA types by name.
#include <array>
#include <cstdio>

#include "ovrix_gateway.hpp"

using namespace ovrix;

namespace {

constexpr std::array<const char *, 16> kBoardNames = {
    "xrc",    "xrcp",   "xrc2l",  "xrc2",    "xp",      "xpl",     "wrc2",    "drc2",
    "xpi",    "xrc4ls", "xrc4lx", "xrc4sx",  nullptr,   "xrc4fx",  nullptr,   "xrc5t1",
};
// A card driven through the xdma driver: the card library does not know
// which FPGA it carries, whatever its FPGA type word holds.
constexpr uint32_t kBoardXdma = 64;

// The name of a board type, or null. Compared unsigned: a negative board
// type is one with no name.
const char *board_name(uint32_t board) {
  if (board < kBoardNames.size()) return kBoardNames[board];
  return board == kBoardXdma ? "xdma" : nullptr;
}

constexpr size_t kFpgaTypes = 147;
constexpr size_t kNameField = 32;  // a name and its terminating zero

struct FpgaRow {
  uint8_t type;
  const char *name;
};

// The rows that name a device; every other row reads "Unknown<index>".
constexpr FpgaRow kFpgaRows[] = {
    {0, "XC4085XL"}, {1, "XC40150XV"}, {2, "XC40200XV"}, {3, "XC40250XV"},
    {4, "Virtex V1000"}, {5, "Virtex V400"}, {6, "Virtex V600"}, {7, "Virtex V800"},
    {8, "Virtex V2000E"}, {9, "Virtex V1000E"}, {10, "Virtex V1600E"}, {11, "Virtex V3200E"},
    {12, "Virtex V812E"}, {13, "Virtex V405E"},
    {32, "Virtex-II 2V1000"}, {33, "Virtex-II 2V1500"}, {34, "Virtex-II 2V2000"},
    {35, "Virtex-II 2V3000"}, {36, "Virtex-II 2V4000"}, {37, "Virtex-II 2V6000"},
    {38, "Virtex-II 2V8000"}, {39, "Virtex-II 2V10000"},
    {64, "Virtex-II Pro 2VP2"}, {65, "Virtex-II Pro 2VP4"}, {66, "Virtex-II Pro 2VP7"},
    {67, "Virtex-II Pro 2VP20"}, {68, "Virtex-II Pro 2VP30"}, {69, "Virtex-II Pro 2VP40"},
    {70, "Virtex-II Pro 2VP50"}, {71, "Virtex-II Pro 2VP100"}, {72, "Virtex-II Pro 2VP125"},
    {73, "Virtex-II Pro 2VP70"},
    {96, "Virtex-4 V4LX15"}, {97, "Virtex-4 V4LX25"}, {98, "Virtex-4 V4LX40"},
    {99, "Virtex-4 V4LX60"}, {100, "Virtex-4 V4LX100"}, {101, "Virtex-4 V4LX160"},
    {102, "Virtex-4 V4LX200"}, {103, "Virtex-4 V4LX80"}, {104, "Virtex-4 V4SX25"},
    {105, "Virtex-4 V4SX35"}, {106, "Virtex-4 V4SX55"},
    {112, "Virtex-4 V4FX12"}, {113, "Virtex-4 V4FX20"}, {114, "Virtex-4 V4FX40"},
    {115, "Virtex-4 V4FX60"}, {116, "Virtex-4 V4FX100"}, {117, "Virtex-4 V4FX140"},
    {128, "Virtex-5 V5LX30"}, {129, "Virtex-5 V5LX50"}, {130, "Virtex-5 V5LX85"},
    {131, "Virtex-5 V5LX110"}, {132, "Virtex-5 V5LX220"}, {133, "Virtex-5 V5LX330"},
    {136, "Virtex-5 V5LX30T"}, {137, "Virtex-5 V5LX50T"}, {138, "Virtex-5 V5LX85T"},
    {139, "Virtex-5 V5LX110T"}, {140, "Virtex-5 V5LX330T"},
    {144, "Virtex-5 V5SX35T"}, {145, "Virtex-5 V5SX50T"}, {146, "Virtex-5 V5SX95T"},
};

constexpr size_t length_of(const char *s) {
  size_t n = 0;
  while (s[n] != '\0') n++;
  return n;
}

// The table by FPGA type: a name, or null for a filler row.
constexpr std::array<const char *, kFpgaTypes> kFpgaNames = [] {
  std::array<const char *, kFpgaTypes> names{};
  for (const FpgaRow &row : kFpgaRows) names[row.type] = row.name;
  return names;
}();

static_assert([] {
  for (const FpgaRow &row : kFpgaRows)
    if (row.type >= kFpgaTypes || length_of(row.name) >= kNameField) return false;
  return true;
}(), "every FPGA name has its row and fits its field");

void fpga_name(uint32_t type, char (&out)[kNameField]) {
  if (type >= kFpgaTypes)
    std::snprintf(out, sizeof out, "unknown (0x%lx)", static_cast<unsigned long>(type));
  else if (kFpgaNames[type] == nullptr)
    std::snprintf(out, sizeof out, "Unknown%u", static_cast<unsigned>(type));
  else
    std::snprintf(out, sizeof out, "%s", kFpgaNames[type]);
}

}  // namespace

OVRIX_COMMAND(ovrix_getinfo) {
  check_inputs(call, 1, 1);
  ADMXRC2_HANDLE card = get_handle(call);

  // Zeroed: a library that reports success without filling the record in
  // gives zeros, not stack garbage.
  ADMXRC2_CARD_INFO info{};
  ADMXRC2_STATUS status = ADMXRC2_GetCardInfo(card, &info);
  if (status != ADMXRC2_SUCCESS)
    raisef(call, "Failed to get card info: %s\n", status_text(status));

  const int outputs = call.output_count();
  put_double(call, 0, static_cast<double>(info.CardID));
  if (outputs > 1) put_double(call, 1, static_cast<double>(info.SerialNumber));
  const auto board = static_cast<uint32_t>(info.BoardType);
  if (outputs > 2) {
    const char *name = board_name(board);
    if (name == nullptr) raisef(call, "Unknown board type: %d\n", info.BoardType);
    put_string(call, 2, name);
  }
  if (outputs > 3) {
    char name[kNameField] = "unknown";
    if (board != kBoardXdma) fpga_name(static_cast<uint32_t>(info.FPGAType), name);
    put_string(call, 3, name);
  }
  const uint32_t words[] = {info.NumClock, info.NumDMAChannel, info.NumSpace, info.NumBank,
                            info.LocalSize};
  for (int k = 4; k < 9 && k < outputs; k++) put_uint32(call, k, words[k - 4]);
  if (outputs > 9) put_uint8(call, 9, info.BoardRevision);
  if (outputs > 10) put_uint8(call, 10, info.LogicRevision);
  check_outputs(call, 11);
}
