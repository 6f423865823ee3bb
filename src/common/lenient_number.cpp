/*
 * Turns stored text into numbers without ever failing. LenientNumber and ReadNumberText walk the
 * same grammar of blanks, sign, digits, point or comma, then digits: the first yields a double,
 * the second the normalised text plus whether the whole text was that number. LeadingDigits reads
 * a bare digit run, and the saturating helpers clamp a double into a fixed-width integer.
 */
#include "common/lenient_number.h"

namespace quort61 {

double LenientNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // Collect all digits into one integer mantissa and divide once, so "1.29"
  // is the double nearest 1.29, not a sum of rounded parts.
  double mantissa = 0.0;
  double scale = 1.0;
  bool digits = false;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    mantissa = mantissa * 10.0 + (text[i] - '0');
    digits = true;
    ++i;
  }
  if (i < text.size() && (text[i] == '.' || text[i] == ',')) {
    ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      // Only the first 15 fraction digits count; later ones are stepped over, so scale stays at
      // most 1e15.
      if (scale < 1e15) {
        mantissa = mantissa * 10.0 + (text[i] - '0');
        scale *= 10.0;
      }
      digits = true;
      ++i;
    }
  }
  const double value = mantissa / scale;
  // Checked after the division, so "-" alone gives 0.0, not -0.0.
  if (!digits) return 0.0;
  return negative ? -value : value;
}

NumberText ReadNumberText(std::string_view text) {
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  const size_t start = i;
  std::string used;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    if (text[i] == '-') used += '-';
    ++i;
  }
  size_t digits = 0;
  for (; i < text.size() && digit(text[i]); ++i, ++digits) used += text[i];
  size_t decimals = 0;
  bool separator = false;
  if (i < text.size() && (text[i] == '.' || text[i] == ',')) {
    separator = true;
    std::string fraction;
    for (++i; i < text.size() && digit(text[i]); ++i, ++decimals) fraction += text[i];
    if (decimals > 0) used += "." + fraction;
  }
  if (digits + decimals == 0) return {false, "0"};
  const bool signedPlus = start < text.size() && text[start] == '+';
  // Leading blanks, a "+" sign, trailing text or a bare separator make it not whole: "-1,5" is
  // whole with used "-1.5", while "5." is not whole and gives "5".
  const bool whole = start == 0 && !signedPlus && i == text.size() && (!separator || decimals > 0);
  return {whole, used};
}

long LeadingDigits(std::string_view text) {
  long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    // Once value reaches 1e8, further digits are stepped over but not added, so the result stays
    // below 1e9: "1234567890" gives 123456789.
    if (value < 100000000) value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace quort61

namespace quort61 {

int32_t SaturatingInt32(double value) {
  // NaN is the only value unequal to itself and maps to 0; other values are clamped, then
  // truncated toward zero (-2.9 gives -2).
  if (!(value == value)) return 0;
  if (value >= 2147483647.0) return INT32_MAX;
  if (value <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(value);
}

int16_t SaturatingInt16(double value) {
  const int32_t v = SaturatingInt32(value);
  if (v > INT16_MAX) return INT16_MAX;
  if (v < INT16_MIN) return INT16_MIN;
  return static_cast<int16_t>(v);
}

}  // namespace quort61
