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
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      if (scale < 1e15) {
        mantissa = mantissa * 10.0 + (text[i] - '0');
        scale *= 10.0;
      }
      digits = true;
      ++i;
    }
  }
  const double value = mantissa / scale;
  if (!digits) return 0.0;
  return negative ? -value : value;
}

long LeadingDigits(std::string_view text) {
  long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    if (value < 100000000) value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace quort61
