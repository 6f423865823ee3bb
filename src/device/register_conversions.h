#pragma once
// Conversions between a stored parameter value (file text) and its device
// register (decimal text), and the order in which the transfers visit the
// registers.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "config/parameter_set.h"

namespace quort61::device {

// Register 3 holds the device's current program number; it is not a
// parameter and always travels first.
inline constexpr const char* kProgramRegister = "3";
// Register 2 holds the PIN (0 = not protected); the transfers never read it.
inline constexpr const char* kPinRegister = "2";

// Parameter names in transfer order: registers 1, 5 .. 19, 26, 20 .. 25, 27,
// 28, then 29 and 30 (only from r.01.004), and register 4 last.
const std::array<std::string_view, config::kParameterCount>& TransferOrder();

// Fixed-point text with exactly `decimals` digits after the point, computed
// from an integer count of 10^-decimals units: (5, 2) -> "0.05",
// (250, 1) -> "25.0", (7, 0) -> "7".
std::string FormatScaled(long long units, int decimals);

// Nearest integer, an exact half going to the even neighbour (12.5 -> 12,
// 13.5 -> 14). Products such as 0.29 x 100 = 28.999999999999996 are first
// snapped to the nearest 1e-9 so that they count as the decimal value the
// user typed (0.29 -> 29, 0.285 x 100 -> 28.5 -> 28).
long long RoundHalfEven(double value);

// Register text -> the text stored in the file (hundredths "0.00", tenths
// "0.0", the two-state encodings "0"/"1", the rest as is).
std::string RegisterToStored(const config::Parameter& parameter, const std::string& registerText);

// Stored text -> the register value to send, or nothing when the stored text
// is not one the encoding knows (such a register is not written): the
// two-state encodings know "0" and "1", the others a text that is wholly a
// number, a decimal comma read as a point ("1,5" is 1.5; "12abc" is refused).
// `muteTestMask` is the value register 4 gets for MUTING_TEST "1".
std::optional<std::string> StoredToRegister(const config::Parameter& parameter,
                                            const std::string& storedText,
                                            uint8_t muteTestMask);

// Whether a stored value equals a register value converted by
// RegisterToStored: times compare as numbers ("0.5" == "0.50", "3" ==
// "3.0"), everything else as text ("05" != "5").
bool StoredEqualsConverted(const config::Parameter& parameter, const std::string& storedText,
                           const std::string& convertedText);

}  // namespace quort61::device
