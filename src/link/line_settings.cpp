/*
 * Turns the settings' baud rate and parity code into port settings, and derives wire timing from
 * them: CharBits counts the bits of one character, and WireTime and QuietTime scale that by the
 * baud rate.
 */
#include "link/line_settings.h"

#include <algorithm>

namespace quort61::link {

LineSettings LineSettingsFor(int32_t baud, int16_t parityCode) {
  LineSettings settings;
  settings.baud = baud;
  // Code 2, and any other value, lands in the default: even parity with one stop bit.
  switch (parityCode) {
    case 0: settings.parity = Parity::None; settings.stopBits = 2; break;
    case 1: settings.parity = Parity::Odd; settings.stopBits = 1; break;
    case 3: settings.parity = Parity::None; settings.stopBits = 1; break;
    default: settings.parity = Parity::Even; settings.stopBits = 1; break;
  }
  return settings;
}

int CharBits(const LineSettings& settings) {
  return 1 + 8 + (settings.parity == Parity::None ? 0 : 1) + settings.stopBits;
}

std::chrono::nanoseconds WireTime(const LineSettings& settings, size_t bytes) {
  const int64_t bits = static_cast<int64_t>(bytes) * CharBits(settings);
  // Example: 8 bytes of 8E1 at 9600 bit/s are 88 bits, or 9166666 ns. A baud of 0 or less counts
  // as 1, so nothing divides by zero.
  return std::chrono::nanoseconds(bits * 1'000'000'000 / std::max<int32_t>(settings.baud, 1));
}

std::chrono::nanoseconds QuietTime(const LineSettings& settings) {
  // 3.5 characters = 7 half characters.
  const int64_t halfBits = 7LL * CharBits(settings);
  const std::chrono::nanoseconds span(halfBits * 1'000'000'000 /
                                      (2LL * std::max<int32_t>(settings.baud, 1)));
  return std::max<std::chrono::nanoseconds>(span, std::chrono::microseconds(1750));
}

}  // namespace quort61::link
