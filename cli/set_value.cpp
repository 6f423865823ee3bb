/*
 * Parses a parameter key with its optional ONLINE_ or program prefix. It also checks that a typed
 * number is plain, short enough and no finer than the parameter's decimals, returning either a
 * refusal text or an empty string.
 */
#include "set_value.h"

#include <cctype>

#include "device/program_number.h"

namespace quort61::cli {

namespace {

constexpr size_t kLongestNumberEntry = 11;

bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

std::string Resolution(int decimals) {
  // Example: 2 decimals give "0.01", 1 gives "0.1" and 0 gives "1".
  return decimals == 0 ? "1" : "0." + std::string(static_cast<size_t>(decimals - 1), '0') + "1";
}

std::string Format(const config::Parameter& parameter) {
  switch (parameter.decimals) {
    case 0: return "a whole number, for example 120";
    case 1: return "seconds with at most one decimal, for example 2.5";
    default: return "seconds with at most two decimals, for example 0.25";
  }
}

}  // namespace

std::optional<KeyParts> SplitKey(const std::string& key) {
  std::string text = key;
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  KeyParts parts{"", text};
  const auto prefixed = [&](const std::string& prefix) {
    if (text.rfind(prefix, 0) != 0) return false;
    parts = {prefix, text.substr(prefix.size())};
    return true;
  };
  // A name that is itself a parameter keeps no prefix. Only otherwise are ONLINE_ and PROG1_ up to
  // the last program tried, and the first match wins. Example: "prog2_muting_max_time" becomes
  // "PROG2_" and "MUTING_MAX_TIME".
  if (!config::FindParameter(text)) {
    bool found = prefixed(config::KeyPrefix(config::kOnline));
    for (int program = 1; !found && program <= device::kLastProgram; ++program)
      found = prefixed(device::ProgramPrefix(program));
  }
  // When no prefix matched, parts still holds the whole key and fails this check.
  if (!config::FindParameter(parts.name)) return std::nullopt;
  return parts;
}

std::string NumberRefusal(const config::Parameter& parameter, const std::string& typed) {
  const std::string notPlain = std::string(parameter.name) + " takes a plain decimal number (" +
                               Format(parameter) + "); \"" + typed + "\" is not one";
  size_t i = 0;
  if (i < typed.size() && typed[i] == '-') ++i;
  const size_t wholeFrom = i;
  while (i < typed.size() && IsDigit(typed[i])) ++i;
  if (i == wholeFrom) return notPlain;
  size_t decimals = 0;
  size_t significantDecimals = 0;
  // A decimal comma is a point, as on the page.
  if (i < typed.size() && (typed[i] == '.' || typed[i] == ',')) {
    ++i;
    while (i < typed.size() && IsDigit(typed[i])) {
      ++decimals;
      // Trailing zeros are not counted: with 1 decimal "2.50" passes, while "0.255" with 2
      // decimals is refused as finer.
      if (typed[i] != '0') significantDecimals = decimals;
      ++i;
    }
    // A point with no digits after it, as in "3.", is refused.
    if (decimals == 0) return notPlain;
  }
  if (i != typed.size()) return notPlain;
  // Length is checked only after the form, so "12345678901.5" is refused for its 13 characters.
  if (typed.size() > kLongestNumberEntry)
    return std::string(parameter.name) + " takes at most " + std::to_string(kLongestNumberEntry) +
           " characters; \"" + typed + "\" has " + std::to_string(typed.size());
  if (significantDecimals > static_cast<size_t>(parameter.decimals))
    return std::string(parameter.name) + " has a resolution of " + Resolution(parameter.decimals) +
           "; \"" + typed + "\" is finer";
  return {};
}

}  // namespace quort61::cli
