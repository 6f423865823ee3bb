#pragma once
// The one text-to-number conversion for stored values: a leading decimal
// number is taken, anything after it is ignored, text without a leading
// number is 0. "3.0s" -> 3.0, " 12" -> 12, "-1" -> -1, "abc" -> 0, ".5" -> 0.5.
// A point or a comma is the decimal separator, whatever the locale:
// "1,5" -> 1.5, as a user who writes a decimal comma means it.
#include <cstdint>
#include <string>
#include <string_view>

namespace quort61 {

double LenientNumber(std::string_view text);

// A number text as a field or a file holds it, and the number the tool
// takes from it. `whole`: the text is one decimal number and nothing else
// ("-"? digits, then a point or comma and digits; ".5" too). `used`: that
// number's text with a point ("1,5" -> "1.5"); for any other text, the
// leading number LenientNumber takes ("12abc" -> "12", "1e3" -> "1",
// "0x10" -> "0", "abc" -> "0", " 7" -> "7", "5." -> "5").
struct NumberText {
  bool whole = false;
  std::string used;
};
NumberText ReadNumberText(std::string_view text);

// Leading decimal digits only (no sign, no point); none gives 0.
// "01" -> 1, "004x" -> 4, "x" -> 0.
long LeadingDigits(std::string_view text);

}  // namespace quort61

namespace quort61 {

// Whole part of a converted value, saturated to the target range, so a
// wild stored number can never overflow (it then fails a range check).
int32_t SaturatingInt32(double value);
int16_t SaturatingInt16(double value);

}  // namespace quort61
