// Card, space and bank information.
#include "fixture.hpp"

namespace {

using th::Array;

// Each test starts from card 0's own record, read into `info` by SetUp, so a test edits only the
// fields it cares about and getinfo writes the whole record back before the command runs.
class InfoTest : public CardTest {
 protected:
  void SetUp() override {
    CardTest::SetUp();
    // A failed read stops the test here; without it every later getinfo would write an all-default
    // record back to the card.
    ASSERT_EQ(vcard_get_card_info(0, &info), 0);
  }
  // Changes card 0's record, then asks for `nlhs` outputs.
  th::Result getinfo(int nlhs) {
    // Writing back on every call lets a loop change one field between calls with no second copy of
    // the record; the status this call returns is not checked.
    vcard_set_card_info(0, &info);
    // The card handle is the only input the command is given here.
    return th::call(ovrix_getinfo_main, nlhs, {handle.get()});
  }
  ADMXRC2_CARD_INFO info{};
};

TEST_F(InfoTest, GetinfoMakesOnlyTheOutputsAskedFor) {
  // The two high words check that unsigned 32-bit values become doubles without a sign: 0x80000000
  // must read back as 2147483648.0 and 0xFFFFFFFF as 4294967295.0, while board 3 and FPGA 103 must
  // yield the names asserted below.
  info = ADMXRC2_CARD_INFO{0x80000000u, 0xFFFFFFFFu, 3, 103, 11, 12, 13, 14, 0xFFFFFFFFu,
                           0xFE, 0x01, {0x77, 0x77}};
  // The expected slot count is max(nlhs, 1): asking for no outputs still yields one slot, so 0
  // gives 1, while 9 gives 9.
  for (int nlhs : {0, 1, 2, 4, 9, 11}) {
    th::Result r = getinfo(nlhs);
    ASSERT_FALSE(r.failed) << r.message;
    EXPECT_EQ(r.slot_count(), static_cast<size_t>(std::max(nlhs, 1))) << nlhs;
  }
  // Clearing the journal leaves `only` to find just the single card-info call made by the next
  // getinfo.
  vcard_journal_clear();
  th::Result r = getinfo(11);
  EXPECT_EQ(only(VCARD_OP_GET_CARD_INFO).arg[0], card);
  EXPECT_EQ(r.out(0)->cls, mxDOUBLE_CLASS);
  EXPECT_EQ(th::value<double>(r.out(0)), 2147483648.0);
  EXPECT_EQ(th::value<double>(r.out(1)), 4294967295.0);
  EXPECT_EQ(th::text(r.out(2)), "xrc2");
  EXPECT_EQ(th::text(r.out(3)), "Virtex-4 V4LX80");
  // Indices 4 to 8 must be uint32 copies of five record words; the all-ones last word shows no
  // sign change on the way.
  const uint32_t words[] = {11, 12, 13, 14, 0xFFFFFFFFu};
  for (int k = 4; k < 9; k++) {
    EXPECT_EQ(r.out(k)->cls, mxUINT32_CLASS);
    EXPECT_EQ(th::value<uint32_t>(r.out(k)), words[k - 4]) << k;
  }
  // The last two outputs are single bytes in uint8 arrays, 0xFE and 0x01 from the record.
  EXPECT_EQ(r.out(9)->cls, mxUINT8_CLASS);
  EXPECT_EQ(th::value<uint8_t>(r.out(9)), 0xFE);
  EXPECT_EQ(th::value<uint8_t>(r.out(10)), 0x01);
}

// The output count is checked only after the card is read and all eleven arrays are built, so the
// refusal reports eleven arrays made and one library call.
TEST_F(InfoTest, TwelveOutputsAreRefusedAfterAllElevenAreMade) {
  th::Result r = getinfo(12);
  EXPECT_EQ(r.message, "Too many output parameters");
  EXPECT_EQ(r.arrays_made, 11u);
  EXPECT_EQ(calls(VCARD_OP_GET_CARD_INFO).size(), 1u);
}

TEST_F(InfoTest, BoardNames) {
  struct Case {
    int32_t type;
    const char *name;  // nullptr: no name
  };
  // Gaps inside the table (12, 14, 16) and types outside it (-1, 63, 65) have no name; 64 + 256
  // fails while 64 gives "xdma", so the type is not reduced modulo 256.
  const Case cases[] = {{0, "xrc"},     {1, "xrcp"},    {5, "xpl"},    {11, "xrc4sx"},
                        {12, nullptr},  {13, "xrc4fx"}, {14, nullptr}, {15, "xrc5t1"},
                        {16, nullptr},  {-1, nullptr},  {63, nullptr}, {64, "xdma"},
                        {65, nullptr},  {64 + 256, nullptr}};
  for (const Case &c : cases) {
    info.BoardType = c.type;
    // Three outputs reach the board name, which is output 3 (index 2).
    th::Result three = getinfo(3);
    if (c.name) {
      EXPECT_EQ(th::text(three.out(2)), c.name);
    } else {
      EXPECT_EQ(three.message, "Unknown board type: " + std::to_string(c.type) + "\n");
      // The lookup fails while output 3 is being made, after outputs 1 and 2 already exist.
      EXPECT_EQ(three.arrays_made, 2u) << "outputs 1 and 2 come first";
      // Not asked for, the board name is never looked at.
      EXPECT_FALSE(getinfo(2).failed) << c.type;
    }
  }
}

// Two name forms are expected: gaps inside the table read "UnknownN" in decimal, and types past it
// read "unknown (0x..)" in lowercase hex; 147, shown as 0x93, is the first such case here.
TEST_F(InfoTest, FpgaNames) {
  struct Case {
    uint32_t type;
    const char *name;
  };
  const Case cases[] = {
      {0, "XC4085XL"},           {13, "Virtex V405E"},          {14, "Unknown14"},
      {31, "Unknown31"},         {32, "Virtex-II 2V1000"},       {63, "Unknown63"},
      {72, "Virtex-II Pro 2VP125"}, {73, "Virtex-II Pro 2VP70"}, {74, "Unknown74"},
      {102, "Virtex-4 V4LX200"}, {103, "Virtex-4 V4LX80"},       {107, "Unknown107"},
      {117, "Virtex-4 V4FX140"}, {134, "Unknown134"},            {140, "Virtex-5 V5LX330T"},
      {143, "Unknown143"},       {146, "Virtex-5 V5SX95T"},      {147, "unknown (0x93)"},
      {0x7FFFFFFF, "unknown (0x7fffffff)"}, {0xFFFFFFFF, "unknown (0xffffffff)"},
  };
  for (const Case &c : cases) {
    // The record field is signed; the cast keeps the bit pattern, so 0xFFFFFFFF is stored as -1
    // and still shown as unsigned hex.
    info.FPGAType = static_cast<int32_t>(c.type);
    // Four outputs reach the FPGA name at index 3.
    th::Result r = getinfo(4);
    ASSERT_FALSE(r.failed) << r.message;
    EXPECT_EQ(th::text(r.out(3)), c.name) << c.type;
  }
}

// A card driven through the xdma driver does not tell its FPGA: whatever its
// FPGA type word holds, the name is "unknown"; other boards keep the table.
TEST_F(InfoTest, XdmaCardsNameNoFpga) {
  struct Case {
    int32_t board, fpga;
    const char *name;
  } cases[] = {{64, 0, "unknown"}, {64, 105, "unknown"}, {64, -1, "unknown"},
               {0, 0, "XC4085XL"}, {15, 105, "Virtex-4 V4SX35"}};
  for (const Case &c : cases) {
    info.BoardType = c.board;
    info.FPGAType = c.fpga;
    th::Result r = getinfo(4);
    ASSERT_FALSE(r.failed) << r.message;
    EXPECT_EQ(th::text(r.out(3)), c.name) << c.board << ", " << c.fpga;
  }
}

// Even with twelve outputs asked for, the library failure is reported and no array exists, so the
// card is read before any output is made and before the count check.
TEST_F(InfoTest, GetinfoFailureMakesNoOutput) {
  vcard_inject(VCARD_OP_GET_CARD_INFO, ADMXRC2_INVALID_HANDLE, 1);
  th::Result r = getinfo(12);
  EXPECT_EQ(r.message, "Failed to get card info: " + status_text(ADMXRC2_INVALID_HANDLE) + "\n");
  EXPECT_EQ(r.arrays_made, 0u);
}

// The space and bank queries share one shape; the table holds what differs.
struct RecordQuery {
  const char *name;
  th::Entry entry;
  vcard_op op;
  // The most outputs the command makes; one more is refused.
  int fields;
  // The message continues with the index as given, then " info: " and the status text.
  const char *failure;  // up to the index
};
const RecordQuery kQueries[] = {
    {"space", ovrix_getspaceinfo_main, VCARD_OP_GET_SPACE_INFO, 5, "Failed to get space "},
    {"bank", ovrix_getbankinfo_main, VCARD_OP_GET_BANK_INFO, 4, "Failed to get bank "},
};

// The index input is optional and is passed to the library as the second argument.
TEST_F(InfoTest, RecordQueriesPassTheIndexAndMakeTheOutputsAskedFor) {
  for (const RecordQuery &q : kQueries) {
    struct IndexCase {
      Array input;  // nullptr: card handle alone
      uint32_t index;
    };
    // A missing index means 0, and a double index is truncated toward zero: 1.9 gives 1 and -0.4
    // gives 0.
    IndexCase cases[] = {{nullptr, 0}, {th::dbl(1.9), 1}, {th::dbl(-0.4), 0}};
    for (IndexCase &c : cases) {
      // No outputs, one output and the full count.
      for (int nlhs : {0, 1, q.fields}) {
        // Cleared per call so `only` sees this call's single query.
        vcard_journal_clear();
        std::vector<const mxArray *> in{handle.get()};
        if (c.input) in.push_back(c.input.get());
        th::Result r = th::call(q.entry, nlhs, in);
        ASSERT_FALSE(r.failed) << q.name << ": " << r.message;
        EXPECT_EQ(r.slot_count(), static_cast<size_t>(std::max(nlhs, 1))) << q.name;
        // Every output these commands make is uint32.
        for (size_t k = 0; k < r.slot_count(); k++) EXPECT_EQ(r.out(k)->cls, mxUINT32_CLASS);
        vcard_call call = only(q.op);
        EXPECT_EQ(call.arg[0], card);
        EXPECT_EQ(call.arg[1], c.index) << q.name;
      }
    }
  }
}

TEST_F(InfoTest, RecordQueryFailuresComeBeforeTheOutputCountCheck) {
  for (const RecordQuery &q : kQueries) {
    // With the default index the query succeeds, all `fields` arrays are made, and only then is
    // the extra output refused.
    th::Result too_many = th::call(q.entry, q.fields + 1, {handle.get()});
    EXPECT_EQ(too_many.message, "Too many output parameters") << q.name;
    EXPECT_EQ(too_many.arrays_made, static_cast<size_t>(q.fields)) << q.name;

    // Index 9.9 is refused by the library before any output is made; the message shows it
    // truncated to 9.
    th::Result missing = th::call(q.entry, q.fields + 1, {handle.get(), th::dbl(9.9).get()});
    EXPECT_EQ(missing.message, std::string(q.failure) + "9 info: " +
                                   status_text(ADMXRC2_INVALID_INDEX) + "\n");
    EXPECT_EQ(missing.arrays_made, 0u);
    // A negative index reaches the message signed, as -2.
    th::Result negative = th::call(q.entry, 1, {handle.get(), th::dbl(-2).get()});
    EXPECT_EQ(negative.message, std::string(q.failure) + "-2 info: " +
                                    status_text(ADMXRC2_INVALID_INDEX) + "\n");
  }
}

TEST_F(InfoTest, RecordFieldsReachTheOutputsUnchanged) {
  // The high-bit and all-ones words check the five space fields pass through as uint32 without
  // change.
  const ADMXRC2_SPACE_INFO space{0xFFFFFFFFu, 0x80000000u, 7, 3, 0xF0001000u};
  ASSERT_EQ(vcard_set_space_info(0, 2, &space), 0);
  th::Result s = th::call(ovrix_getspaceinfo_main, 5, {handle.get(), th::dbl(2).get()});
  const uint32_t expected[] = {0xFFFFFFFFu, 0x80000000u, 7, 3, 0xF0001000u};
  for (int k = 0; k < 5; k++) EXPECT_EQ(th::value<uint32_t>(s.out(k)), expected[k]) << k;

  // Only the byte at offset 12 of the bank record shows.
  const ADMXRC2_BANK_INFO bank{0x10, 64, 0x80000, 0xFF, {0x01, 0x02, 0x03}};
  ASSERT_EQ(vcard_set_bank_info(0, 1, &bank), 0);
  th::Result b = th::call(ovrix_getbankinfo_main, 4, {handle.get(), th::dbl(1).get()});
  EXPECT_EQ(th::value<uint32_t>(b.out(0)), 0x10u);
  EXPECT_EQ(th::value<uint32_t>(b.out(1)), 64u);
  EXPECT_EQ(th::value<uint32_t>(b.out(2)), 0x80000u);
  // The fourth output is the byte 0xFF widened to uint32, giving 255; the three trailing bytes
  // appear nowhere.
  EXPECT_EQ(th::value<uint32_t>(b.out(3)), 255u);
}

}  // namespace
