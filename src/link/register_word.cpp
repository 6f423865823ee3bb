#include <array>
#include <cstdint>
#include <string>

#include "link/link.h"

namespace quort61::link {

std::array<uint8_t, 2> RegisterWord(const std::string& decimalText) {
  // The leading integer of the text, worked modulo 65536 digit by digit so
  // that no length of text can overflow: "70000" -> 4464, "-1" -> 65535.
  size_t i = 0;
  while (i < decimalText.size() && (decimalText[i] == ' ' || decimalText[i] == '\t')) ++i;
  bool negative = false;
  if (i < decimalText.size() && (decimalText[i] == '+' || decimalText[i] == '-')) {
    negative = decimalText[i] == '-';
    ++i;
  }
  uint32_t value = 0;
  for (; i < decimalText.size() && decimalText[i] >= '0' && decimalText[i] <= '9'; ++i)
    value = (value * 10 + static_cast<uint32_t>(decimalText[i] - '0')) & 0xFFFF;
  if (negative) value = (0x10000 - value) & 0xFFFF;
  return {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value & 0xFF)};
}

}  // namespace quort61::link
