/*
 * Tests number reading from text. LenientNumber takes the longest leading decimal number and
 * yields 0 when there is none. ReadNumberText also tells whether the whole text was such a number
 * and which text was used. LeadingDigits reads only unsigned digits.
 */
#include "common/lenient_number.h"

#include <gtest/gtest.h>

namespace quort61 {
namespace {

TEST(LenientNumber, TakesTheLeadingNumberAndIgnoresTheRest) {
  struct Case {
    const char* text;
    double expected;
  };
  // A comma counts as a decimal point, but only the first separator is read, and exponents are
  // not: "1,5,3" gives 1.5 and "1e3" gives 1.
  const Case cases[] = {
      {"3.0", 3.0},   {"0.50", 0.5},  {"12", 12},     {"-1", -1},    {"+7", 7},
      {" 5", 5},      {"05", 5},      {"3.0s", 3.0},  {"1.2.3", 1.2}, {".5", 0.5},
      {"abc", 0},     {"", 0},        {"-", 0},       {".", 0},      {"1e3", 1},
      {"x12", 0},     {"300", 300},   {"25.0", 25.0}, {"0,5", 0.5},
      {"1,5", 1.5},   {"1,5,3", 1.5}, {",5", 0.5},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(LenientNumber(c.text), c.expected) << c.text;
}

TEST(LenientNumber, DecimalTextsAreTheNearestDouble) {
  // 0.29 x 100 must round to 29 whatever the path to the double.
  EXPECT_EQ(LenientNumber("0.29"), 0.29);
  EXPECT_EQ(LenientNumber("1.29"), 1.29);
  EXPECT_EQ(LenientNumber("2.5"), 2.5);
}

TEST(ReadNumberText, WholeNumbersAndTheNumberUsedForAnyOtherText) {
  struct Case {
    const char* text;
    bool whole;
    const char* used;
  };
  // "-1" and ".5" count as whole numbers, but "+7", "5." and texts with spaces do not; used gives
  // the number with a point in place of a comma.
  const Case cases[] = {
      {"12", true, "12"},      {"0.5", true, "0.5"},    {"1,5", true, "1.5"},
      {"-1", true, "-1"},      {".5", true, ".5"},      {"0,05", true, "0.05"},
      {"12abc", false, "12"},  {"1e3", false, "1"},     {"0x10", false, "0"},
      {"abc", false, "0"},     {"", false, "0"},        {" 7", false, "7"},
      {"7 ", false, "7"},      {"+7", false, "7"},      {"5.", false, "5"},
      {"1.5.3", false, "1.5"}, {"1,5x", false, "1.5"},  {"-", false, "0"},
  };
  for (const auto& c : cases) {
    const NumberText read = ReadNumberText(c.text);
    EXPECT_EQ(read.whole, c.whole) << '"' << c.text << '"';
    EXPECT_EQ(read.used, c.used) << '"' << c.text << '"';
  }
}

TEST(LeadingDigits, ReadsDigitsUntilTheFirstOther) {
  EXPECT_EQ(LeadingDigits("01"), 1);
  EXPECT_EQ(LeadingDigits("004x"), 4);
  EXPECT_EQ(LeadingDigits("x"), 0);
  EXPECT_EQ(LeadingDigits(""), 0);
  // A sign is not a digit, so "-3" gives 0.
  EXPECT_EQ(LeadingDigits("-3"), 0);
}

}  // namespace
}  // namespace quort61
