#pragma once
// The one text-to-number conversion for stored values: a leading decimal
// number is taken, anything after it is ignored, text without a leading
// number is 0. "3.0s" -> 3.0, " 12" -> 12, "-1" -> -1, "abc" -> 0, ".5" -> 0.5.
// The point is always the decimal separator, whatever the locale.
#include <cstdint>
#include <string_view>

namespace quort61 {

double LenientNumber(std::string_view text);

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
