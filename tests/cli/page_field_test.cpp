/*
 * Checks CheckPageEntry, which takes a program page number, a field name and the typed text and
 * returns an outcome with the value to store. Each table row gives the expected outcome and stored
 * text, and a shared helper checks every row the same way. The rows show that a number field's
 * allowed range depends on the page, that lists accept an index or an entry text, and that fields
 * absent from a page are refused.
 */
#include "page_field.h"

#include <gtest/gtest.h>

namespace quort61::cli {
namespace {

using Outcome = PageEntry::Outcome;

// One expected check; stored is the exact text expected in entry.value and is empty for refused
// entries.
struct EntryCase {
  int program;
  const char* name;
  const char* typed;
  Outcome outcome;
  const char* stored;
};

// Takes the array by reference so N is deduced; each failure names program, field and typed text
// so a row can be found.
template <size_t N>
void ExpectEntries(const EntryCase (&cases)[N]) {
  for (const auto& c : cases) {
    const PageEntry entry = CheckPageEntry(c.program, c.name, c.typed);
    EXPECT_EQ(entry.outcome, c.outcome) << c.program << " " << c.name << " '" << c.typed << "'";
    EXPECT_EQ(entry.value, c.stored) << c.program << " " << c.name << " '" << c.typed << "'";
  }
}

// Out-of-range, empty or unreadable text is replaced by a limit written with the field's own
// decimals, e.g. "2" becomes "1.00" and "abc" becomes "10". Text within range is kept exactly as
// typed. Length counts too: eleven zero-padded characters pass, twelve are limited to "300".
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
      {1, "RES_OVR_MAX_PULSE", "1,5", Outcome::Accepted, "1,5"},
      {4, "RES_OVR_MAX_PULSE", "11", Outcome::Limited, "10.0"},
      {4, "AUTO_RES_TIME", "0", Outcome::Limited, "0.1"},
      {2, "MUTING_HOLD_TIME", "9", Outcome::Limited, "5.0"},
  };
  ExpectEntries(cases);
}

// Entry text is matched regardless of case and stored as its index. On page 1, SEL_INPUT_A1 takes
// index 8 but not 9, so its highest index there is 8. "IN1" is in SEL_INPUT_C1's list but not in
// A1's.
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

// NotOnPage depends on the page and not on the value: SEL_INPUT_B1 "4" is refused on page 1 but
// accepted on page 3, and page 0 refuses a field that page 1 accepts.
TEST(PageEntry, FieldsNotOnThePageAreRefused) {
  EXPECT_EQ(CheckPageEntry(1, "SEL_INPUT_B1", "4").outcome, Outcome::NotOnPage);
  EXPECT_EQ(CheckPageEntry(3, "SEL_INPUT_B1", "4").outcome, Outcome::Accepted);
  EXPECT_EQ(CheckPageEntry(1, "MUTING_HOLD_TIME", "1.0").outcome, Outcome::NotOnPage);
  EXPECT_EQ(CheckPageEntry(4, "SENSOR_HOLD_TIME", "0.5").outcome, Outcome::NotOnPage);
  EXPECT_EQ(CheckPageEntry(2, "INPUT_FILTER", "5").outcome, Outcome::NotOnPage);
  EXPECT_EQ(CheckPageEntry(0, "SEL_INPUT_A1", "1").outcome, Outcome::NotOnPage);
}

}  // namespace
}  // namespace quort61::cli
