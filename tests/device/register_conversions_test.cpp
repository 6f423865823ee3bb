/*
 * Checks how raw device register text and stored configuration values convert into each other.
 * Reading scales time registers into fixed decimals and maps two-state registers to 0 or 1.
 * Writing reverses that with round-half-to-even and refuses text that is not wholly a number.
 * Comparison treats times as numbers and everything else as text. Further tables of cases pin the
 * order registers are transferred in, the mute test mask, release comparison, scaled formatting
 * and new PIN parsing.
 */
#include "device/register_conversions.h"

#include <gtest/gtest.h>

#include "device/firmware_release.h"
#include "device/program_write.h"

namespace quort61::device {
namespace {

// EXPECT_NE only records a failure naming the parameter and lets the test go on, so every name in
// the tables must be one FindParameter knows.
const config::Parameter& P(std::string_view name) {
  const config::Parameter* p = config::FindParameter(name);
  EXPECT_NE(p, nullptr) << name;
  return *p;
}

TEST(RegisterConversions, ReadFormatsAndDecodesEachCoding) {
  struct Case {
    const char* name;
    const char* registerText;
    const char* stored;
  };
  // Times divide by a power of ten per parameter: SENSOR_HOLD_TIME keeps two digits (5 reads as
  // 0.05), AUTO_RES_TIME one (250 reads as 25.0). Among the two-state registers, AUTO_RES_EDGE
  // follows the lowest bit (257 reads as 1) and OVR_MOMENTARY reads 1 for 2 but 0 for 1 and 3.
  // OSSD_EDM_CHECK and MUTING_TEST read 0 for 207 and 15, and 1 for 255, 63 and 0.
  const Case cases[] = {
      {"INPUT_FILTER", "7", "7"},
      {"SENSOR_HOLD_TIME", "5", "0.05"},
      {"SENSOR_HOLD_TIME", "100", "1.00"},
      {"RES_OVR_CON_TIME", "0", "0.00"},
      {"AUTO_RES_TIME", "250", "25.0"},
      {"MUTING_CON_TIME", "0", "0.0"},
      {"MUTING_HOLD_TIME", "5", "0.5"},
      {"BELT_STOP_TIME", "65535", "6553.5"},
      {"OSSD_EDM_CHECK", "207", "0"},
      {"OSSD_EDM_CHECK", "255", "1"},
      {"OSSD_EDM_CHECK", "0", "1"},
      {"AUTO_RES_EDGE", "3", "1"},
      {"AUTO_RES_EDGE", "2", "0"},
      {"AUTO_RES_EDGE", "257", "1"},
      {"OVR_MOMENTARY", "2", "1"},
      {"OVR_MOMENTARY", "1", "0"},
      {"OVR_MOMENTARY", "3", "0"},
      {"MUTING_TEST", "15", "0"},
      {"MUTING_TEST", "63", "1"},
      {"MUTING_TEST", "0", "1"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(RegisterToStored(P(c.name), c.registerText), c.stored)
        << c.name << " register " << c.registerText;
}

TEST(RegisterConversions, WriteScalesTimesWithHalvesToEvenAndEncodesTwoStateValues) {
  struct Case {
    const char* name;
    const char* stored;
    std::optional<std::string> sent;
  };
  const uint8_t mask = 0x3F;
  // Rounding goes by the decimal value: 0.295 × 100 is 29.4999… in binary yet sends 30, because
  // 29.5 is a half and rounds to even, as 12.5 gives 12 and 13.5 gives 14. Two-state values invert
  // the read mapping (OVR_MOMENTARY 1 sends 2) and are refused unless exactly "0" or "1".
  // AUTO_RES_EDGE takes any integer, 5 sending 1 and -1 sending 0. INPUT_FILTER passes through as
  // typed, leading zero kept.
  const Case cases[] = {
      {"SENSOR_HOLD_TIME", "0.29", "29"},  // 28.999999999999996 in binary
      {"SENSOR_HOLD_TIME", "0.5", "50"},
      {"SENSOR_HOLD_TIME", "0.125", "12"},  // exact half: to even
      {"SENSOR_HOLD_TIME", "0.135", "14"},
      {"SENSOR_HOLD_TIME", "0.295", "30"},  // 29.499999999999996: still a decimal half
      {"SENSOR_HOLD_TIME", "0.284", "28"},
      {"MUTING_CON_TIME", "2.5", "25"},
      {"MUTING_CON_TIME", "3", "30"},
      {"MUTING_CON_TIME", "0.25", "2"},
      {"MUTING_CON_TIME", "0.35", "4"},
      // A decimal comma is a point; text that is not wholly a number is refused.
      {"MUTING_CON_TIME", "2,5", "25"},
      {"SENSOR_HOLD_TIME", "0,29", "29"},
      {"AUTO_RES_TIME", "25.0s", std::nullopt},
      {"RES_OVR_MAX_PULSE", "abc", std::nullopt},
      {"RES_OVR_MAX_PULSE", "", std::nullopt},
      {"MUTING_MAX_TIME", "12abc", std::nullopt},
      {"MUTING_MAX_TIME", "1e3", std::nullopt},
      {"SEL_INPUT_A1", "0x1", std::nullopt},
      {"AUTO_RES_EDGE", "1x", std::nullopt},
      {"INPUT_FILTER", "05", "05"},
      {"OVR_MOMENTARY", "0", "0"},
      {"OVR_MOMENTARY", "1", "2"},
      {"OVR_MOMENTARY", "01", std::nullopt},
      {"OVR_MOMENTARY", "", std::nullopt},
      {"OSSD_EDM_CHECK", "0", "207"},
      {"OSSD_EDM_CHECK", "1", "255"},
      {"OSSD_EDM_CHECK", "2", std::nullopt},
      {"MUTING_TEST", "0", "15"},
      {"MUTING_TEST", "1", "63"},
      {"MUTING_TEST", "1 ", std::nullopt},
      {"AUTO_RES_EDGE", "0", "0"},
      {"AUTO_RES_EDGE", "1", "1"},
      {"AUTO_RES_EDGE", "5", "1"},
      {"AUTO_RES_EDGE", "-1", "0"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(StoredToRegister(P(c.name), c.stored, mask), c.sent) << c.name << " = " << c.stored;
}

// Times match by value, so "3" equals "3.0"; other parameters match character for character, so
// "05" differs from "5" and OSSD_EDM_CHECK "1.0" from "1".
TEST(RegisterConversions, TimesCompareAsNumbersEverythingElseAsText) {
  EXPECT_TRUE(StoredEqualsConverted(P("MUTING_CON_TIME"), "3", "3.0"));
  EXPECT_TRUE(StoredEqualsConverted(P("SENSOR_HOLD_TIME"), "0.5", "0.50"));
  EXPECT_FALSE(StoredEqualsConverted(P("SENSOR_HOLD_TIME"), "0.51", "0.50"));
  EXPECT_FALSE(StoredEqualsConverted(P("SEL_INPUT_C1"), "05", "5"));
  EXPECT_TRUE(StoredEqualsConverted(P("SEL_INPUT_C1"), "5", "5"));
  EXPECT_FALSE(StoredEqualsConverted(P("OSSD_EDM_CHECK"), "1.0", "1"));
}

TEST(RegisterConversions, TransferVisitsRegistersInDeviceOrderWithRegister4Last) {
  std::vector<int> registers;
  for (auto name : TransferOrder()) registers.push_back(P(name).deviceRegister);
  // Registers 1 and 5 to 19 come in ascending order, then 26 before 20 to 25, then 27 to 30, with
  // 4 last; 2 and 3 are not in the transfer.
  const std::vector<int> expected = {1,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17,
                                     18, 19, 26, 20, 21, 22, 23, 24, 25, 27, 28, 29, 30, 4};
  EXPECT_EQ(registers, expected);
}

TEST(MuteTestMask, SetsBitSPlus3ForSensorsOnM1ToM4Only) {
  struct Case {
    std::array<const char*, 4> sensors;  // A1, A2, B1, B2
    int mask;
  };
  const Case cases[] = {
      {{"1", "2", "4", "3"}, 255},
      {{"1", "2", "0", "0"}, 63},
      {{"5", "0", "0", "0"}, 15},   // inverted input
      {{"8", "6", "7", "5"}, 15},
      {{"4", "4", "0", "0"}, 0x8F},
      {{"0", "x", "", "9"}, 15},
  };
  for (const auto& c : cases) {
    // Starting from 0x0F, sensor s from 1 to 4 sets bit s+3, so sensors 1 and 2 give
    // 0x0F|0x10|0x20 = 63. A repeated 4 sets 0x80 once, giving 0x8F. The values 0, 5 to 9 and
    // non-numbers change nothing.
    uint8_t mask = 0x0F;
    for (auto s : c.sensors) mask = MuteTestMask(mask, s);
    EXPECT_EQ(mask, c.mask) << c.sensors[0] << "," << c.sensors[1] << "," << c.sensors[2] << ","
                            << c.sensors[3];
  }
}

TEST(ReleaseAtLeast, ComparesMajorThenMinorByLeadingDigits) {
  struct Case {
    const char* release;
    const char* minimum;
    bool atLeast;
  };
  // "r.1x.004" counts as major 1 from its leading digit, and "r.01.4  " as minor 4. An empty
  // minimum is met here, while an empty, garbage or two-part release is not.
  const Case cases[] = {
      {"r.01.004", "r.01.004", true},  {"r.01.003", "r.01.004", false},
      {"r.01.010", "r.01.004", true},  {"r.02.000", "r.01.004", true},
      {"r.00.999", "r.01.004", false}, {"r.1x.004", "r.01.004", true},
      {"r.01.4  ", "r.01.004", true},  {"garbage!", "r.01.004", false},
      {"", "r.01.004", false},         {"r.01", "r.01.004", false},
      {"r.01.004", "", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ReleaseAtLeast(c.release, c.minimum), c.atLeast)
        << '"' << c.release << "\" vs \"" << c.minimum << '"';
  EXPECT_EQ(MinimumReleaseForTimes, "r.01.004");
}

TEST(FormatScaled, WritesExactlyTheMaskDigits) {
  EXPECT_EQ(FormatScaled(5, 2), "0.05");
  EXPECT_EQ(FormatScaled(50, 2), "0.50");
  EXPECT_EQ(FormatScaled(30, 1), "3.0");
  EXPECT_EQ(FormatScaled(0, 1), "0.0");
  // The sign stays in front of the scaled digits, so -5 with one digit gives "-0.5"; with zero
  // digits no point is written.
  EXPECT_EQ(FormatScaled(-5, 1), "-0.5");
  EXPECT_EQ(FormatScaled(300, 0), "300");
}

TEST(ParseNewPin, OnlyAPlainDecimalNumberFrom0To9999) {
  // Surrounding spaces and a trailing tab are accepted but a leading newline is not, and neither
  // is an inner space. "+" and "-0" signs are taken, and leading zeros are dropped even across 21
  // digits. 10000, -1 and a 20-digit overflow are all refused.
  const std::pair<const char*, std::optional<int>> cases[] = {
      {"0", 0},          {"9999", 9999},   {"42", 42},           {" 42\t", 42},
      {"+7", 7},         {"-0", 0},        {"0042", 42},         {"000000000000000000001", 1},
      {"10000", {}},     {"-1", {}},       {"abc", {}},          {"1e4", {}},
      {"12abc", {}},     {"1.0", {}},      {"0x10", {}},         {"", {}},
      {" ", {}},         {"+", {}},        {"- 5", {}},          {"99999999999999999999", {}},
      {"1 2", {}},       {"\n5", {}},
  };
  for (const auto& [entry, expected] : cases)
    EXPECT_EQ(ParseNewPin(entry), expected) << '"' << entry << '"';
}

}  // namespace
}  // namespace quort61::device
