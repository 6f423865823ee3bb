/*
 * Converts parameter values between the text kept in the settings file and the decimal text of a
 * device register, according to the parameter's RegisterCoding. Reads from the device go through
 * RegisterToStored and writes through StoredToRegister. StoredEqualsConverted compares the two,
 * treating the time codings as numbers. Times travel as integer hundredths or tenths: writes scale
 * them and round with RoundHalfEven, and reads format them back with FormatScaled. TransferOrder
 * fixes the sequence that every transfer uses.
 */
#include "device/register_conversions.h"

#include <cmath>
#include <cstdlib>

#include "common/lenient_number.h"

namespace quort61::device {

using config::Parameter;
using config::RegisterCoding;

// Built once, on the first call; MUTING_TEST is last so the write has collected every muting
// sensor bit before sending it.
const std::array<std::string_view, config::kParameterCount>& TransferOrder() {
  static const std::array<std::string_view, config::kParameterCount> order = {
      "INPUT_FILTER",      "SEL_INPUT_A1",     "SEL_INPUT_A2",     "SEL_INPUT_B1",
      "SEL_INPUT_B2",      "SEL_INPUT_C1",     "SEL_INPUT_OVR",    "SEL_INPUT_BS",
      "SEL_OUTPUT_ADO",    "SENSOR_HOLD_TIME", "MUTING_CON_TIME",  "MUTING_HOLD_TIME",
      "MUTING_MAX_TIME",   "MUTING_END_BY_ESPE", "MUTING_DIRECTION", "RES_OVR_MAX_PULSE",
      "OVR_MOMENTARY",     "SEL_INPUT_RES2",   "SEL_INPUT_OVR2",   "RES_OVR_CON_TIME",
      "SEL_INPUT_ARES",    "AUTO_RES_TIME",    "AUTO_RES_EDGE",    "OVR_HOLD_TIME",
      "OSSD_EDM_CHECK",    "END_BY_ESPE_HOLD", "BELT_STOP_TIME",   "MUTING_TEST",
  };
  return order;
}

// Example (-5, 2): scale 100, magnitude 5, fraction "5" padded to "05", integer part 0, giving
// "-0.05". The sign is handled separately so that values between -1 and 0 keep it.
std::string FormatScaled(long long units, int decimals) {
  if (decimals <= 0) return std::to_string(units);
  long long scale = 1;
  for (int i = 0; i < decimals; ++i) scale *= 10;
  const bool negative = units < 0;
  const long long magnitude = std::llabs(units);
  std::string fraction = std::to_string(magnitude % scale);
  fraction.insert(0, static_cast<size_t>(decimals) - fraction.size(), '0');
  return (negative ? "-" : "") + std::to_string(magnitude / scale) + "." + fraction;
}

// Example 13.5: floor 13, diff 0.5, and 13 is odd, so the result is 14. For -2.5: floor -3, fmod
// gives -1, so the result is -2, the even neighbour.
long long RoundHalfEven(double value) {
  // Far outside any register; keeps the conversion to long long defined.
  if (!(value > -1e15)) return value != value ? 0 : -1000000000000000LL;
  if (value > 1e15) return 1000000000000000LL;
  // After snapping, a typed half such as 28.5 gives a diff of exactly 0.5 and is judged as a tie.
  const double snapped = std::round(value * 1e9) / 1e9;
  const double floorValue = std::floor(snapped);
  const double diff = snapped - floorValue;
  double result = floorValue;
  if (diff > 0.5) {
    result = floorValue + 1;
  } else if (diff == 0.5) {
    result = std::fmod(floorValue, 2.0) == 0.0 ? floorValue : floorValue + 1;
  }
  return static_cast<long long>(result);
}

namespace {

// Hundredths scales by 100 and any other coding by 10; only the two time codings reach this.
long Scale(RegisterCoding coding) { return coding == RegisterCoding::Hundredths ? 100 : 10; }

}  // namespace

std::string RegisterToStored(const Parameter& parameter, const std::string& registerText) {
  switch (parameter.coding) {
    case RegisterCoding::AsIs:
      return registerText;
    case RegisterCoding::Hundredths:
      return FormatScaled(LeadingDigits(registerText), 2);
    case RegisterCoding::Tenths:
      // For example, 250 read from a Tenths register becomes "25.0".
      return FormatScaled(LeadingDigits(registerText), 1);
    case RegisterCoding::MuteTestMask:
      // Register 4 reading 15 (0x0F, no test bits) means the test is off; any other value means
      // on.
      return registerText == "15" ? "0" : "1";
    case RegisterCoding::OvrMomentary:
      return registerText == "2" ? "1" : "0";
    case RegisterCoding::AresEdge:
      // Only the lowest bit decides: 3 reads as "1", and 2 reads as "0".
      return (LeadingDigits(registerText) & 1) != 0 ? "1" : "0";
    case RegisterCoding::EdmCheck:
      // 207 is the value StoredToRegister writes for "0"; any other register value reads as
      // enabled.
      return registerText == "207" ? "0" : "1";
  }
  return registerText;
}

std::optional<std::string> StoredToRegister(const Parameter& parameter,
                                            const std::string& storedText,
                                            uint8_t muteTestMask) {
  // A number the file holds must be wholly a number: "12abc" would travel
  // as 12 while the file and the page say something else.
  const bool numberCoding = parameter.coding == RegisterCoding::AsIs ||
                            parameter.coding == RegisterCoding::Hundredths ||
                            parameter.coding == RegisterCoding::Tenths ||
                            parameter.coding == RegisterCoding::AresEdge;
  if (numberCoding && !ReadNumberText(storedText).whole) return std::nullopt;
  switch (parameter.coding) {
    case RegisterCoding::AsIs:
      return storedText;
    case RegisterCoding::Hundredths:
    case RegisterCoding::Tenths:
      // Example Hundredths "0.29": 0.29 x 100 rounds to 29 and is sent as "29".
      return std::to_string(
          RoundHalfEven(LenientNumber(storedText) * static_cast<double>(Scale(parameter.coding))));
    case RegisterCoding::MuteTestMask:
      if (storedText == "0") return std::string("15");
      // The caller supplies the mask built from the muting sensor selections.
      if (storedText == "1") return std::to_string(muteTestMask);
      return std::nullopt;
    case RegisterCoding::OvrMomentary:
      if (storedText == "0") return std::string("0");
      if (storedText == "1") return std::string("2");
      return std::nullopt;
    case RegisterCoding::AresEdge:
      // Any positive number is sent as 1; zero or a negative number is sent as 0.
      return std::string(LenientNumber(storedText) > 0 ? "1" : "0");
    case RegisterCoding::EdmCheck:
      if (storedText == "0") return std::string("207");
      if (storedText == "1") return std::string("255");
      return std::nullopt;
  }
  return std::nullopt;
}

bool StoredEqualsConverted(const Parameter& parameter, const std::string& storedText,
                           const std::string& convertedText) {
  if (parameter.coding == RegisterCoding::Hundredths || parameter.coding == RegisterCoding::Tenths)
    return LenientNumber(storedText) == LenientNumber(convertedText);
  return storedText == convertedText;
}

}  // namespace quort61::device
