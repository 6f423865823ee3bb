/*
 * Tests how text typed into a program page's fields becomes a stored value. CheckPageEntry maps a
 * program, a field name without its prefix and the typed text to an outcome and a value.
 * PageFieldLimits gives the limit texts a page shows, and StepUp/StepDown move a value towards a
 * given limit. The store functions run those checks against the ConfigTest fixture's state, write
 * the result into its configuration file and update the page title and modified flag. The store
 * tests start each time from WriteDefaults and read the file back to see what was written.
 */
#include "session/page_entry.h"

#include <gtest/gtest.h>

#include "config/config_fixture.h"

namespace quort61::session {
namespace {

using Outcome = PageEntry::Outcome;

// One table row: the program page, the field name without prefix, the text as typed, the expected
// outcome and the value expected back, which is empty where nothing is accepted.
struct EntryCase {
  int program;
  const char* name;
  const char* typed;
  Outcome outcome;
  const char* stored;
};

// Takes the array by reference so N is deduced; every failure message names the program, the field
// and the typed text, so the failing row can be found.
template <size_t N>
void ExpectEntries(const EntryCase (&cases)[N]) {
  for (const auto& c : cases) {
    const PageEntry entry = CheckPageEntry(c.program, c.name, c.typed);
    EXPECT_EQ(entry.outcome, c.outcome) << c.program << " " << c.name << " '" << c.typed << "'";
    EXPECT_EQ(entry.value, c.stored) << c.program << " " << c.name << " '" << c.typed << "'";
  }
}

// As the rows show, text that is empty or holds no number stores the low limit ("abc" gives "10").
// A number past a limit stores that limit's own text with its decimals ("2" gives "1.00"). A
// number in range keeps its text as typed. "1e3" stores the low limit 10, and "0x10" on page 2
// stores "0".
TEST(PageEntry, NumberFieldsTakeTheNearestLimitOrTheTextAsTyped) {
  const EntryCase cases[] = {
      {1, "SENSOR_HOLD_TIME", "0.001", Outcome::Limited, "0.01"},
      {1, "SENSOR_HOLD_TIME", "0.5", Outcome::Accepted, "0.5"},  // not padded
      {1, "SENSOR_HOLD_TIME", "", Outcome::Limited, "0.01"},
      {1, "SENSOR_HOLD_TIME", "2", Outcome::Limited, "1.00"},
      {1, "MUTING_CON_TIME", "0", Outcome::Limited, "0.1"},  // narrower on page 1
      {1, "MUTING_CON_TIME", "4", Outcome::Limited, "3.0"},
      {2, "MUTING_CON_TIME", "0", Outcome::Accepted, "0"},
      {3, "MUTING_CON_TIME", "7", Outcome::Limited, "5.0"},
      {1, "MUTING_MAX_TIME", "", Outcome::Limited, "10"},
      {1, "MUTING_MAX_TIME", "abc", Outcome::Limited, "10"},
      {1, "MUTING_MAX_TIME", "000000000012", Outcome::Limited, "300"},  // 12 characters
      {1, "MUTING_MAX_TIME", "00000000012", Outcome::Accepted, "00000000012"},
      // A decimal comma is a point; other text that is not wholly a number
      // stores the number taken from it, then the limits.
      {1, "RES_OVR_MAX_PULSE", "1,5", Outcome::Accepted, "1.5"},
      {1, "SENSOR_HOLD_TIME", "0,05", Outcome::Accepted, "0.05"},
      {1, "MUTING_CON_TIME", "3,5", Outcome::Limited, "3.0"},
      {1, "MUTING_MAX_TIME", "12abc", Outcome::Limited, "12"},
      {1, "MUTING_MAX_TIME", "1e3", Outcome::Limited, "10"},
      {2, "RES_OVR_MAX_PULSE", "0x10", Outcome::Limited, "0"},
      {1, "RES_OVR_MAX_PULSE", " 2", Outcome::Limited, "2"},
      {4, "RES_OVR_MAX_PULSE", "11", Outcome::Limited, "10.0"},
      {4, "AUTO_RES_TIME", "0", Outcome::Limited, "0.1"},
      {2, "MUTING_HOLD_TIME", "9", Outcome::Limited, "5.0"},
  };
  ExpectEntries(cases);
}

// A list takes either an index inside its range or one of its entry texts matched regardless of
// case, which stores that entry's index. The same text can be refused on one field and taken on
// another ("IN1" on A1 and C1). On A1, "8" is taken and "9" is refused.
TEST(PageEntry, ListsTakeAnIndexOrAnEntryTextOfThePagesList) {
  const EntryCase cases[] = {
      {1, "SEL_INPUT_A1", "NOT M1", Outcome::Accepted, "5"},
      {1, "SEL_INPUT_A1", "not m1", Outcome::Accepted, "5"},
      {1, "SEL_INPUT_A1", "8", Outcome::Accepted, "8"},
      {1, "SEL_INPUT_A1", "9", Outcome::NotAllowed, ""},
      {1, "SEL_INPUT_A1", "-1", Outcome::NotAllowed, ""},
      {1, "SEL_INPUT_A1", "IN1", Outcome::NotAllowed, ""},
      {1, "SEL_INPUT_C1", "IN1", Outcome::Accepted, "5"},
      {4, "SEL_OUTPUT_ADO", "RRO", Outcome::Accepted, "2"},
      {4, "SEL_OUTPUT_ADO", "3", Outcome::NotAllowed, ""},  // three entries on page 4
      {1, "SEL_OUTPUT_ADO", "Override", Outcome::Accepted, "4"},
      {3, "MUTING_DIRECTION", "B --> A", Outcome::Accepted, "2"},
      {1, "OSSD_EDM_CHECK", "0", Outcome::Accepted, "0"},
      {1, "OSSD_EDM_CHECK", "2", Outcome::NotAllowed, ""},
      {1, "OSSD_EDM_CHECK", "yes", Outcome::NotAllowed, ""},
  };
  ExpectEntries(cases);
}

// Whether a field is on the page depends on the program: SEL_INPUT_B1 is refused on page 1 but
// accepted on page 3, and program 0 refuses SEL_INPUT_A1.
TEST(PageEntry, FieldsNotOnThePageAreRefused) {
  EXPECT_EQ(CheckPageEntry(1, "SEL_INPUT_B1", "4").outcome, Outcome::NotOnPage);
  EXPECT_EQ(CheckPageEntry(3, "SEL_INPUT_B1", "4").outcome, Outcome::Accepted);
  EXPECT_EQ(CheckPageEntry(1, "MUTING_HOLD_TIME", "1.0").outcome, Outcome::NotOnPage);
  EXPECT_EQ(CheckPageEntry(4, "SENSOR_HOLD_TIME", "0.5").outcome, Outcome::NotOnPage);
  EXPECT_EQ(CheckPageEntry(2, "INPUT_FILTER", "5").outcome, Outcome::NotOnPage);
  EXPECT_EQ(CheckPageEntry(0, "SEL_INPUT_A1", "1").outcome, Outcome::NotOnPage);
}

// The limit texts keep the page's own decimals ("1.00", "3.0", "0"), the same texts the number
// rows above store when they are limited. AUTO_RES_TIME shows no limits on page 1.
TEST(PageEntry, LimitTextsOfTheFieldsAreThoseThePageShows) {
  struct Case {
    int program;
    const char* name;
    const char* low;
    const char* high;
  };
  const Case cases[] = {
      {1, "RES_OVR_MAX_PULSE", "0", "10.0"}, {1, "SENSOR_HOLD_TIME", "0.01", "1.00"},
      {1, "MUTING_CON_TIME", "0.1", "3.0"},  {2, "MUTING_CON_TIME", "0", "5.0"},
      {2, "MUTING_HOLD_TIME", "0.5", "5.0"}, {3, "MUTING_MAX_TIME", "10", "300"},
      {4, "AUTO_RES_TIME", "0.1", "25.0"},   {4, "SEL_OUTPUT_ADO", "0", "2"},
  };
  for (const auto& c : cases) {
    const FieldLimits limits = PageFieldLimits(c.program, c.name);
    EXPECT_TRUE(limits.shown) << c.name;
    EXPECT_EQ(limits.minText, c.low) << c.program << " " << c.name;
    EXPECT_EQ(limits.maxText, c.high) << c.program << " " << c.name;
  }
  EXPECT_FALSE(PageFieldLimits(1, "AUTO_RES_TIME").shown);
}

// Traced rows: 95 goes up by 1 to 96 but down by 10 to 85, and 10 goes up to 20 but down to 9. 290
// goes up to exactly the 300 limit, and neither step crosses the limit text it is given.
TEST(PageEntry, StepButtonsWalkTheDecadesAndStopAtTheLimits) {
  struct Case {
    const char* from;
    const char* up;
    const char* down;
  };
  const Case cases[] = {
      {"9", "10", "8"},      {"10", "20", "9"},   {"95", "96", "85"}, {"0", "0", "0"},
      {"20", "30", "10"},    {"1", "2", "0"},     {"15", "16", "5"},  {"100", "200", "90"},
      {"290", "300", "190"}, {"300", "300", "200"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StepUp(c.from, "300"), c.up) << c.from;
    EXPECT_EQ(StepDown(c.from, "0"), c.down) << c.from;
  }
  EXPECT_EQ(StepUp("2000", "300"), "300");
  EXPECT_EQ(StepDown("11", "10"), "10");
}

using PageStore = test::ConfigTest;

// Program 1 with the PROG1_ prefix, so the field is stored under PROG1_MUTING_MAX_TIME.
TEST_F(PageStore, NumberFieldStoresTheLimitOrTheTextAndMarksThePageOnlyWhenTheFileChanged) {
  WriteDefaults();
  state.pcProgram = 1;
  state.keyPrefix = "PROG1_";
  const std::string key = "PROG1_MUTING_MAX_TIME";
  const std::string file = test::ReadFileBytes(state.configFile);

  // The stored value again: the file and the title stay as they are.
  auto entry = StoreNumberField(state, dialogs, key, "300", "10", "300", "help");
  // The file already holds 300, so storing 300 leaves the file, the flag and the title as they
  // were, while the status line still shows the help text.
  EXPECT_FALSE(entry.limited);
  EXPECT_FALSE(state.pageModified);
  EXPECT_EQ(test::ReadFileBytes(state.configFile), file);
  EXPECT_EQ(state.pageTitle, "Program 1 - OFFLINE");
  EXPECT_EQ(dialogs.LastStatus(), "help");

  // 500 is limited to 300, which the file already holds, so the page is still not marked modified.
  entry = StoreNumberField(state, dialogs, key, "500", "10", "300", "help");
  EXPECT_TRUE(entry.limited);
  EXPECT_EQ(entry.stored, "300");
  EXPECT_FALSE(state.pageModified);

  // Empty text stores the low limit 10. That changes the file, so the page is marked and its title
  // gains WRITE REQUESTED.
  entry = StoreNumberField(state, dialogs, key, "", "10", "300", "help");
  EXPECT_TRUE(entry.limited);
  EXPECT_EQ(Read(state.configFile, key), "10");
  EXPECT_TRUE(state.pageModified);
  EXPECT_EQ(state.pageTitle, "Program 1 - OFFLINE - WRITE REQUESTED");

  entry = StoreNumberField(state, dialogs, key, "12", "10", "300", "help");
  EXPECT_FALSE(entry.limited);
  EXPECT_EQ(Read(state.configFile, key), "12");
}

// Online mode with deviceProgram 1 makes ONLINE_ keys and the "Program 1 - ONLINE" title. A choice
// field stores its position, and a flag field stores 1 or 0.
TEST_F(PageStore, ChoiceAndFlagFieldsStoreThePositionAndZeroOrOne) {
  WriteDefaults();
  state.onlineMode = true;
  state.deviceProgram = 1;
  StoreChoiceField(state, dialogs, "ONLINE_SEL_INPUT_A1", 2, "");
  EXPECT_EQ(Read(state.configFile, "ONLINE_SEL_INPUT_A1"), "2");
  EXPECT_EQ(state.pageTitle, "Program 1 - ONLINE - WRITE REQUESTED");
  StoreFlagField(state, dialogs, "ONLINE_MUTING_TEST", true, "");
  EXPECT_EQ(Read(state.configFile, "ONLINE_MUTING_TEST"), "1");
  StoreFlagField(state, dialogs, "ONLINE_MUTING_TEST", false, "");
  EXPECT_EQ(Read(state.configFile, "ONLINE_MUTING_TEST"), "0");
  // Lists and flags go through the field's own store.
  const PageEntry entry =
      StorePageEntry(state, dialogs, "ONLINE_", 1, "SEL_INPUT_C1", "not in2", "");
  // "not in2" is matched regardless of case to C1's list entry at position 13, which is then
  // written to the file.
  EXPECT_EQ(entry.value, "13");
  EXPECT_EQ(Read(state.configFile, "ONLINE_SEL_INPUT_C1"), "13");
  EXPECT_EQ(StorePageEntry(state, dialogs, "ONLINE_", 1, "SEL_INPUT_B1", "4", "").outcome,
            PageEntry::Outcome::NotOnPage);
  EXPECT_EQ(Read(state.configFile, "ONLINE_SEL_INPUT_B1"), "4");  // the default, untouched
  EXPECT_TRUE(exitCodes.empty());
}

}  // namespace
}  // namespace quort61::session
