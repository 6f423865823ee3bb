/*
 * Tests config::ClampParameters on a configuration file filled with defaults by the fixture.
 * Values out of range move to the nearest limit, and inputs a program has no page for are reset to
 * 0. Online values stay as the device gave them, and values already in range keep their text.
 * ParameterKey and PageEntryLimits are checked as well.
 */
#include "config/parameter_set.h"
#include "config_fixture.h"

namespace quort61::test {
namespace {

using Clamp = ConfigTest;

TEST_F(Clamp, BringsValuesIntoRangeAndAppliesTheProgramRules) {
  WriteDefaults();
  struct Case {
    const char* key;
    const char* stored;
    const char* expected;
  };
  // A clamped value takes the limit's own text ("7" becomes "5.0", "0" becomes "0.01"), while an
  // in-range value keeps its text, unit letters included, as in "2.50s".
  const Case cases[] = {
      {"PROG1_INPUT_FILTER", "12", "10"},
      {"PROG2_INPUT_FILTER", "-1", "0"},
      {"PROG1_SENSOR_HOLD_TIME", "0", "0.01"},
      {"PROG1_MUTING_CON_TIME", "7", "5.0"},
      {"PROG2_MUTING_CON_TIME", "0", "0"},       // in range: stays as typed
      {"PROG3_MUTING_CON_TIME", "2.50s", "2.50s"},
      {"PROG1_MUTING_MAX_TIME", "abc", "10"},    // letters convert to 0
      {"PROG2_AUTO_RES_TIME", "30", "25.0"},
      {"PROG4_RES_OVR_MAX_PULSE", "-3", "0.0"},
      {"PROG3_SEL_INPUT_C1", "15", "14"},
      {"PROG1_SEL_INPUT_B1", "4", "0"},          // B1/B2 only in Program 3
      {"PROG2_SEL_INPUT_B2", "3", "0"},
      {"PROG3_SEL_INPUT_B1", "4", "4"},
      {"PROG4_SEL_INPUT_A1", "1", "0"},          // A1/A2 never in Program 4
      {"PROG4_SEL_INPUT_A2", "9", "0"},
      {"PROG3_SEL_INPUT_A1", "9", "8"},
      {"ONLINE_INPUT_FILTER", "99", "99"},       // Online values are the device's
      {"ONLINE_SEL_INPUT_B1", "4", "4"},
  };
  // All cases are written first and then clamped in a single pass.
  for (const auto& c : cases) Write(state.configFile, c.key, c.stored);

  config::ClampParameters(state, dialogs);

  for (const auto& c : cases) EXPECT_EQ(Read(state.configFile, c.key), c.expected) << c.key;
  // Clamping shows no dialog.
  EXPECT_TRUE(dialogs.Boxes().empty());
}

TEST_F(Clamp, LeavesAConsistentFileUntouched) {
  WriteDefaults();
  const std::string before = ReadFileBytes(state.configFile);
  // itemChanged is cleared first, so the test shows that a pass over defaults sets nothing.
  state.itemChanged = false;
  config::ClampParameters(state, dialogs);
  EXPECT_FALSE(state.itemChanged);
  EXPECT_EQ(ReadFileBytes(state.configFile), before);
}

TEST(ParameterKey, JoinsPrefixAndName) {
  EXPECT_EQ(config::ParameterKey(3, "SEL_INPUT_B1"), "PROG3_SEL_INPUT_B1");
  // kOnline gives the ONLINE prefix in place of PROGn.
  EXPECT_EQ(config::ParameterKey(config::kOnline, "INPUT_FILTER"), "ONLINE_INPUT_FILTER");
}

TEST(PageEntryLimits, FollowThePagesOfEachProgram) {
  struct Case {
    int program;
    const char* name;
    bool shown;
    double low, high;
  };
  // Limits depend on the program: MUTING_CON_TIME runs 0.1–3.0 in program 1 but 0–5.0 in program
  // 2; where shown is false, low and high are not checked.
  const Case cases[] = {
      {1, "MUTING_CON_TIME", true, 0.1, 3.0}, {2, "MUTING_CON_TIME", true, 0, 5.0},
      {4, "MUTING_CON_TIME", false, 0, 0},    {2, "MUTING_HOLD_TIME", true, 0.5, 5.0},
      {1, "MUTING_HOLD_TIME", false, 0, 0},   {4, "AUTO_RES_TIME", true, 0.1, 25.0},
      {3, "SEL_INPUT_B1", true, 0, 8},        {1, "SEL_INPUT_B1", false, 0, 0},
      {4, "SEL_OUTPUT_ADO", true, 0, 2},      {1, "SEL_OUTPUT_ADO", true, 0, 4},
      {1, "INPUT_FILTER", false, 0, 0},
  };
  for (const auto& c : cases) {
    const auto limits = config::PageEntryLimits(c.program, c.name);
    EXPECT_EQ(limits.shown, c.shown) << c.program << " " << c.name;
    if (c.shown) {
      EXPECT_DOUBLE_EQ(limits.low, c.low) << c.program << " " << c.name;
      EXPECT_DOUBLE_EQ(limits.high, c.high) << c.program << " " << c.name;
    }
  }
}

}  // namespace
}  // namespace quort61::test
