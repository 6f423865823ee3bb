#pragma once
// Parity codes of the settings and the timing they imply on the wire.
#include <chrono>
#include <cstdint>

#include "platform/serial_port.h"

namespace quort61::link {

inline constexpr int32_t kMinBaud = 300;
inline constexpr int32_t kMaxBaud = 1'000'000;

// Parity code 0..3: 0 none + 2 stop bits, 1 odd, 2 even, 3 none; always
// 8 data bits. Codes outside 0..3 are refused before this is called.
LineSettings LineSettingsFor(int32_t baud, int16_t parityCode);

// Bits of one character on the wire: start + 8 data + parity + stop bits
// (11 for 8E1, 10 for 8N1).
int CharBits(const LineSettings& settings);

// Time `bytes` characters take on the wire.
std::chrono::nanoseconds WireTime(const LineSettings& settings, size_t bytes);

// Silence owed after an accepted answer before the next request: 3.5
// character times, never less than 1.75 ms (the fixed value the RTU rules
// use above 19200 bit/s). 8E1 at 19200: 2.005 ms; at 115200: 1.75 ms.
std::chrono::nanoseconds QuietTime(const LineSettings& settings);

}  // namespace quort61::link
