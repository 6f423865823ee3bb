/*
 * Checks one typed page entry against its parameter's kind and against the limits the page shows
 * for a program. The result says whether the entry is accepted, replaced by a limit, refused, or
 * not on that page. LimitText formats those limits the same way the page does.
 */
#include "page_field.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "common/lenient_number.h"
#include "config/parameter_set.h"
#include "device/register_conversions.h"

namespace quort61::cli {

namespace {

constexpr size_t kLongestNumberEntry = 11;

bool SameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

bool AllDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return std::isdigit(static_cast<unsigned char>(c));
  });
}

}  // namespace

std::string LimitText(double limit, int decimals) {
  if (limit == 0) return "0";
  // Example: a limit of 10 with 1 decimal becomes 100 units of 0.1, which are formatted back as
  // "10.0".
  double scale = std::pow(10.0, decimals);
  return device::FormatScaled(device::RoundHalfEven(limit * scale), decimals);
}

PageEntry CheckPageEntry(int program, std::string_view name, const std::string& typed) {
  using Outcome = PageEntry::Outcome;
  const config::Parameter* parameter = config::FindParameter(name);
  const config::EntryLimits limits = config::PageEntryLimits(program, name);
  if (!parameter || !limits.shown) return {Outcome::NotOnPage, {}};

  switch (parameter->kind) {
    case config::ParameterKind::Time:
    case config::ParameterKind::Integer: {
      // Empty text goes to the low limit before the value is looked at. An over-long entry goes to
      // the high limit even when its value is within range. Example with limits 0..300: "500"
      // gives Limited "300".
      const double value = LenientNumber(typed);
      if (typed.empty() || value < limits.low)
        return {Outcome::Limited, LimitText(limits.low, parameter->decimals)};
      if (value > limits.high || typed.size() > kLongestNumberEntry)
        return {Outcome::Limited, LimitText(limits.high, parameter->decimals)};
      return {Outcome::Accepted, typed};
    }
    case config::ParameterKind::Option: {
      const auto& list = config::OptionList(parameter->optionList);
      const auto last = static_cast<long>(limits.high);
      // The cap of three digits keeps std::stol within range, and the index is normalised, so
      // "002" is accepted as "2".
      if (AllDigits(typed) && typed.size() <= 3 && std::stol(typed) <= last)
        return {Outcome::Accepted, std::to_string(std::stol(typed))};
      // Only the first high+1 list entries are allowed, and they match without regard to case.
      for (long i = 0; i <= last && i < static_cast<long>(list.size()); ++i) {
        if (SameText(list[static_cast<size_t>(i)], typed))
          return {Outcome::Accepted, std::to_string(i)};
      }
      return {Outcome::NotAllowed, {}};
    }
    case config::ParameterKind::Flag:
      // Only the exact texts "0" and "1" are taken; " 1" and "true" are refused.
      if (typed == "0" || typed == "1") return {Outcome::Accepted, typed};
      return {Outcome::NotAllowed, {}};
  }
  return {Outcome::NotAllowed, {}};
}

}  // namespace quort61::cli
