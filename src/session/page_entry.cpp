/*
 * Checks and stores values typed into the parameter fields of a program page. PageFieldLimits
 * formats a parameter's page limits as text. CheckNumberEntry and CheckPageEntry decide which text
 * a typed entry becomes. The Store functions write that text through the shared Store helper,
 * which calls config::WriteItem and updates pageModified and pageTitle. StorePageEntry runs the
 * check and then the store for the field's kind. StepUp and StepDown compute the next value for
 * the step buttons.
 */
#include "session/page_entry.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "common/lenient_number.h"
#include "config/config_file.h"
#include "config/parameter_set.h"
#include "device/register_conversions.h"
#include "session/session.h"

namespace quort61::session {

namespace {

// An entry longer than this is replaced by maxText even when its value lies inside the limits:
// "00000000001" (11 characters) is kept, but the same number with one more leading zero becomes
// maxText.
constexpr size_t kLongestNumberEntry = 11;

// Compares byte by byte without regard to case; the unsigned char cast keeps tolower away from
// negative char values.
bool SameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// Empty text is false here, even though all_of would be true for it.
bool AllDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return std::isdigit(static_cast<unsigned char>(c));
  });
}

// Clear itemChanged, write, mark the page when the file changed.
void Store(ToolState& state, UserDialogs& dialogs, const std::string& key,
           const std::string& value, const std::string& helpText) {
  dialogs.SetStatusText(helpText);
  // Only WriteItem may set itemChanged, so clearing it first keeps a flag left over from an
  // earlier write from marking the page as modified.
  state.itemChanged = false;
  config::WriteItem(state, dialogs, state.configFile, key, value);
  if (state.itemChanged) state.pageModified = true;
  RefreshPageTitle(state);
}

// Out-of-range text is clamped to the int16 range instead of wrapping.
int16_t Int16Value(const std::string& text) { return SaturatingInt16(LenientNumber(text)); }

}  // namespace

// Scales by 10^decimals and rounds half to even before formatting: LimitText(10, 1) scales to 100,
// which is formatted with one decimal.
std::string LimitText(double limit, int decimals) {
  if (limit == 0) return "0";
  double scale = std::pow(10.0, decimals);
  return device::FormatScaled(device::RoundHalfEven(limit * scale), decimals);
}

FieldLimits PageFieldLimits(int program, std::string_view name) {
  const config::Parameter* parameter = config::FindParameter(name);
  const config::EntryLimits limits = config::PageEntryLimits(program, name);
  // Returns a default FieldLimits with shown false when the parameter is unknown or the page hides
  // it.
  if (!parameter || !limits.shown) return {};
  return {true, LimitText(limits.low, parameter->decimals),
          LimitText(limits.high, parameter->decimals)};
}

NumberEntry CheckNumberEntry(const std::string& typed, const std::string& minText,
                             const std::string& maxText) {
  // The number the device would get; a text that is not wholly that number
  // is stored as it and shown light red, so the colour tells every change.
  const NumberText read = ReadNumberText(typed);
  const double value = LenientNumber(read.used);
  // Checks run in this order: an empty entry or one below minText gets minText before the length
  // test, so a 12-character value below the minimum stores minText, not maxText.
  if (typed.empty() || value < LenientNumber(minText)) return {true, minText};
  if (value > LenientNumber(maxText) || typed.size() > kLongestNumberEntry) return {true, maxText};
  // For "12abc", read.used is "12" and read.whole is false, so the result is {true, "12"}. For
  // "150" with limits 0..300, the result is {false, "150"}.
  return {!read.whole, read.used};
}

NumberEntry StoreNumberField(ToolState& state, UserDialogs& dialogs, const std::string& key,
                             const std::string& typed, const std::string& minText,
                             const std::string& maxText, const std::string& helpText) {
  NumberEntry entry = CheckNumberEntry(typed, minText, maxText);
  Store(state, dialogs, key, entry.stored, helpText);
  return entry;
}

void StoreChoiceField(ToolState& state, UserDialogs& dialogs, const std::string& key, int index,
                      const std::string& helpText) {
  Store(state, dialogs, key, std::to_string(index), helpText);
}

void StoreFlagField(ToolState& state, UserDialogs& dialogs, const std::string& key, bool ticked,
                    const std::string& helpText) {
  Store(state, dialogs, key, ticked ? "1" : "0", helpText);
}

// Adds one step of the size of the lowest nonzero digit: 15 becomes 16, 20 becomes 30 and 100
// becomes 200; 290 with a maximum of 300 becomes 390 and is then cut to 300.
std::string StepUp(const std::string& text, const std::string& maxText) {
  const int v = Int16Value(text);
  const int limit = Int16Value(maxText);
  int result = 0;
  if (v % 10 != 0) result = v + 1;
  else if (v % 100 != 0) result = v + 10;
  else if (v % 1000 != 0) result = v + 100;
  else if (v % 10000 != 0) result = v + 1000;
  else if (v % 100000 != 0) result = v + 10000;
  return std::to_string(std::min(result, limit));
}

// Subtracts one step chosen from the value's range: 15 becomes 5, 11 becomes 1 and 200 becomes
// 100. A value below 1 leaves the result at 0 before it is raised to the minimum.
std::string StepDown(const std::string& text, const std::string& minText) {
  const int v = Int16Value(text);
  const int limit = Int16Value(minText);
  int result = 0;
  if (v >= 10001) result = v - 10000;
  else if (v >= 1001) result = v - 1000;
  else if (v >= 101) result = v - 100;
  else if (v >= 11) result = v - 10;
  else if (v >= 1) result = v - 1;
  return std::to_string(std::max(result, limit));
}

PageEntry CheckPageEntry(int program, std::string_view name, const std::string& typed) {
  using Outcome = PageEntry::Outcome;
  const config::Parameter* parameter = config::FindParameter(name);
  const FieldLimits limits = PageFieldLimits(program, name);
  if (!parameter || !limits.shown) return {Outcome::NotOnPage, {}};

  switch (parameter->kind) {
    case config::ParameterKind::Time:
    case config::ParameterKind::Integer: {
      const NumberEntry entry = CheckNumberEntry(typed, limits.minText, limits.maxText);
      return {entry.limited ? Outcome::Limited : Outcome::Accepted, entry.stored};
    }
    case config::ParameterKind::Option: {
      const auto& list = config::OptionList(parameter->optionList);
      // For lists, maxText holds the last allowed index. Up to three digits are read as an index
      // and written back without leading zeros, so "007" stores "7". Any other text is matched
      // against the list entries 0..last without regard to case.
      const long last = LeadingDigits(limits.maxText);
      if (AllDigits(typed) && typed.size() <= 3 && std::stol(typed) <= last)
        return {Outcome::Accepted, std::to_string(std::stol(typed))};
      for (long i = 0; i <= last && i < static_cast<long>(list.size()); ++i) {
        if (SameText(list[static_cast<size_t>(i)], typed))
          return {Outcome::Accepted, std::to_string(i)};
      }
      return {Outcome::NotAllowed, {}};
    }
    case config::ParameterKind::Flag:
      if (typed == "0" || typed == "1") return {Outcome::Accepted, typed};
      return {Outcome::NotAllowed, {}};
  }
  // Reached only when kind holds a value outside the cases above.
  return {Outcome::NotAllowed, {}};
}

PageEntry StorePageEntry(ToolState& state, UserDialogs& dialogs, const std::string& prefix,
                         int program, std::string_view name, const std::string& typed,
                         const std::string& helpText) {
  using Outcome = PageEntry::Outcome;
  PageEntry entry = CheckPageEntry(program, name, typed);
  if (entry.outcome != Outcome::Accepted && entry.outcome != Outcome::Limited) return entry;
  const std::string key = prefix + std::string(name);
  // FindParameter cannot be null here, because CheckPageEntry has already returned NotOnPage for
  // an unknown name.
  switch (config::FindParameter(name)->kind) {
    case config::ParameterKind::Time:
    case config::ParameterKind::Integer: {
      const FieldLimits limits = PageFieldLimits(program, name);
      // Passes the typed text, not entry.value; StoreNumberField repeats CheckNumberEntry with the
      // same page limits, so the stored text equals entry.value.
      StoreNumberField(state, dialogs, key, typed, limits.minText, limits.maxText, helpText);
      break;
    }
    case config::ParameterKind::Option:
      // entry.value already holds the decimal index, which LeadingDigits turns back into an int.
      StoreChoiceField(state, dialogs, key, static_cast<int>(LeadingDigits(entry.value)),
                       helpText);
      break;
    case config::ParameterKind::Flag:
      StoreFlagField(state, dialogs, key, entry.value == "1", helpText);
      break;
  }
  return entry;
}

}  // namespace quort61::session
