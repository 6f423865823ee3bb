/*
 * Holds the table of the 28 parameters in file order (kind, clamp bounds as text, defaults for the
 * Online page and programs 1..4, device register, coding and option list name) and answers lookups
 * over it. FindParameter finds entries by name, OptionList turns an entry's list name into its
 * texts, and KeyPrefix/ParameterKey build the config-file keys. ClampParameters walks programs
 * 1..4 over the whole table through ReadItem/WriteItem, stopping once state.ending is set.
 * PageEntryLimits combines the table's bounds with ShownOnPage, which says which names each
 * program page shows, and narrows a few ranges for particular pages.
 */
#include "config/parameter_set.h"

#include "common/lenient_number.h"
#include "config/config_file.h"

namespace quort61::config {

namespace {

using K = ParameterKind;
using C = RegisterCoding;

// File order. Defaults: Online, Program 1, 2, 3, 4.
constexpr std::array<Parameter, kParameterCount> kParameters{{
    {"INPUT_FILTER", K::Integer, 0, "0", "10", {"5", "5", "5", "5", "5"}, 1, C::AsIs, false, ""},
    {"MUTING_TEST", K::Flag, 0, "0", "1", {"0", "0", "0", "0", "0"}, 4, C::MuteTestMask, false, ""},
    {"SEL_INPUT_A1", K::Option, 0, "0", "8", {"1", "1", "1", "1", "0"}, 5, C::AsIs, false, "MutingInputList"},
    {"SEL_INPUT_A2", K::Option, 0, "0", "8", {"2", "2", "2", "2", "0"}, 6, C::AsIs, false, "MutingInputList"},
    {"SEL_INPUT_B1", K::Option, 0, "0", "8", {"4", "0", "0", "4", "0"}, 7, C::AsIs, false, "MutingInputList"},
    {"SEL_INPUT_B2", K::Option, 0, "0", "8", {"3", "0", "0", "3", "0"}, 8, C::AsIs, false, "MutingInputList"},
    {"SEL_INPUT_C1", K::Option, 0, "0", "14", {"0", "0", "0", "0", "0"}, 9, C::AsIs, false, "InputList"},
    {"SEL_INPUT_OVR", K::Option, 0, "0", "8", {"5", "5", "5", "5", "0"}, 10, C::AsIs, false, "OverrideInputList"},
    {"SEL_INPUT_BS", K::Option, 0, "0", "14", {"0", "0", "0", "0", "0"}, 11, C::AsIs, false, "InputList"},
    {"SEL_OUTPUT_ADO", K::Option, 0, "0", "4", {"1", "1", "1", "1", "1"}, 12, C::AsIs, false, "AdoFunctionList"},
    {"SENSOR_HOLD_TIME", K::Time, 2, "0.01", "1.00", {"1.00", "1.00", "1.00", "1.00", "1.00"}, 13, C::Hundredths, false, ""},
    {"MUTING_CON_TIME", K::Time, 1, "0.0", "5.0", {"0.0", "3.0", "0.0", "0.0", "0.0"}, 14, C::Tenths, false, ""},
    {"MUTING_HOLD_TIME", K::Time, 1, "0.5", "5.0", {"3.0", "3.0", "3.0", "3.0", "3.0"}, 15, C::Tenths, false, ""},
    {"MUTING_MAX_TIME", K::Integer, 0, "10", "300", {"300", "300", "300", "300", "300"}, 16, C::AsIs, false, ""},
    {"MUTING_END_BY_ESPE", K::Flag, 0, "0", "1", {"0", "0", "0", "0", "1"}, 17, C::AsIs, false, ""},
    {"END_BY_ESPE_HOLD", K::Time, 2, "0.01", "1.00", {"0.50", "0.50", "1.00", "0.50", "0.1"}, 29, C::Hundredths, true, ""},
    {"BELT_STOP_TIME", K::Time, 1, "0.1", "3.0", {"3.0", "3.0", "3.0", "3.0", "3.0"}, 30, C::Tenths, true, ""},
    {"MUTING_DIRECTION", K::Option, 0, "0", "2", {"0", "0", "0", "0", "0"}, 18, C::AsIs, false, "DirectionList"},
    {"RES_OVR_MAX_PULSE", K::Time, 1, "0.0", "10.0", {"3.0", "3.0", "3.0", "3.0", "3.0"}, 19, C::Tenths, false, ""},
    {"SEL_INPUT_RES2", K::Option, 0, "0", "14", {"0", "0", "0", "0", "0"}, 20, C::AsIs, false, "InputList"},
    {"SEL_INPUT_OVR2", K::Option, 0, "0", "14", {"0", "0", "0", "0", "0"}, 21, C::AsIs, false, "InputList"},
    {"RES_OVR_CON_TIME", K::Time, 2, "0.01", "1.00", {"0.50", "0.50", "0.50", "0.50", "0.50"}, 22, C::Hundredths, false, ""},
    {"OVR_MOMENTARY", K::Flag, 0, "0", "1", {"0", "0", "0", "0", "0"}, 26, C::OvrMomentary, false, ""},
    {"SEL_INPUT_ARES", K::Option, 0, "0", "14", {"5", "5", "5", "5", "5"}, 23, C::AsIs, false, "InputList"},
    {"AUTO_RES_TIME", K::Time, 1, "0.1", "25.0", {"0.5", "0.5", "0.5", "0.5", "0.5"}, 24, C::Tenths, false, ""},
    {"AUTO_RES_EDGE", K::Option, 0, "0", "1", {"0", "0", "0", "0", "0"}, 25, C::AresEdge, false, "AresModeList"},
    {"OVR_HOLD_TIME", K::Time, 1, "0.1", "25.0", {"1.0", "1.0", "1.0", "1.0", "1.0"}, 27, C::Tenths, false, ""},
    {"OSSD_EDM_CHECK", K::Flag, 0, "0", "1", {"1", "1", "1", "1", "0"}, 28, C::EdmCheck, false, ""},
}};

// Parameters shown on the page of each program (1..4).
bool ShownOnPage(int program, std::string_view name) {
  // Pages 1..3 share this list: program 2 adds MUTING_HOLD_TIME, and program 3 adds SEL_INPUT_B1,
  // SEL_INPUT_B2 and MUTING_DIRECTION. Program 4 uses only kProgram4, so for example MUTING_TEST
  // is not on its page.
  static constexpr std::string_view kCommon[] = {
      "SEL_INPUT_A1",      "SEL_INPUT_A2",     "SEL_INPUT_C1",    "SEL_INPUT_BS",
      "SEL_OUTPUT_ADO",    "SEL_INPUT_OVR",    "SEL_INPUT_OVR2",  "SEL_INPUT_RES2",
      "RES_OVR_MAX_PULSE", "SENSOR_HOLD_TIME", "END_BY_ESPE_HOLD", "MUTING_CON_TIME",
      "MUTING_MAX_TIME",   "MUTING_TEST",      "MUTING_END_BY_ESPE", "OSSD_EDM_CHECK",
      "OVR_MOMENTARY"};
  static constexpr std::string_view kProgram4[] = {
      "SEL_INPUT_ARES", "AUTO_RES_EDGE", "SEL_OUTPUT_ADO", "SEL_INPUT_RES2",
      "RES_OVR_MAX_PULSE", "AUTO_RES_TIME", "OSSD_EDM_CHECK"};
  // Linear scan comparing string contents, so a name from any source matches the listed text.
  auto in = [&](const auto& list) {
    for (auto n : list)
      if (n == name) return true;
    return false;
  };
  // Any other number, such as the test program 0 or kOnline (-1), shows nothing, so
  // PageEntryLimits reports such a page's entries as not shown.
  switch (program) {
    case 1: return in(kCommon);
    case 2: return in(kCommon) || name == "MUTING_HOLD_TIME";
    case 3:
      return in(kCommon) || name == "SEL_INPUT_B1" || name == "SEL_INPUT_B2" ||
             name == "MUTING_DIRECTION";
    case 4: return in(kProgram4);
    default: return false;
  }
}

}  // namespace

// Returns the static constexpr table, so the reference and pointers into it stay valid for the
// program's whole run.
const std::array<Parameter, kParameterCount>& Parameters() { return kParameters; }

// Linear search in file order returning a pointer into the static table; the 28 names are
// distinct, so at most one entry matches.
const Parameter* FindParameter(std::string_view name) {
  for (const auto& p : kParameters)
    if (p.name == name) return &p;
  return nullptr;
}

// The index is the stored option value, so 0 is "Not used". Its 9 entries give indexes 0..8,
// matching the highText "8" of the parameters that name this list.
const std::vector<std::string>& MutingInputList() {
  static const std::vector<std::string> list{"Not used", "M1",     "M2",     "M3",    "M4",
                                             "NOT M1",   "NOT M2", "NOT M3", "NOT M4"};
  return list;
}

// 15 entries, indexes 0..14, matching the "0".."14" bounds of the InputList parameters such as
// SEL_INPUT_C1.
const std::vector<std::string>& InputList() {
  static const std::vector<std::string> list{
      "Not used", "M1",     "M2",     "M3",     "M4",      "IN1",     "IN2",    "IN3",
      "NOT M1",   "NOT M2", "NOT M3", "NOT M4", "NOT IN1", "NOT IN2", "NOT IN3"};
  return list;
}

const std::vector<std::string>& OverrideInputList() {
  static const std::vector<std::string> list{"Not used", "M1",  "M2",  "M3", "M4",
                                             "RES",      "IN1", "IN2", "IN3"};
  return list;
}

const std::vector<std::string>& AdoFunctionList() {
  static const std::vector<std::string> list{"Not used", "OSSD", "RRO", "Muting", "Override"};
  return list;
}

const std::vector<std::string>& DirectionList() {
  static const std::vector<std::string> list{"Both", "A --> B", "B --> A"};
  return list;
}

const std::vector<std::string>& AresModeList() {
  static const std::vector<std::string> list{"Level", "Edge"};
  return list;
}

// Maps a Parameter's optionList text to its list. Any other name, including the "" of non-option
// parameters, gets a shared empty vector, so callers always receive a valid reference of size 0
// rather than a failure.
const std::vector<std::string>& OptionList(std::string_view name) {
  static const std::vector<std::string> none;
  if (name == "MutingInputList") return MutingInputList();
  if (name == "InputList") return InputList();
  if (name == "OverrideInputList") return OverrideInputList();
  if (name == "AdoFunctionList") return AdoFunctionList();
  if (name == "DirectionList") return DirectionList();
  if (name == "AresModeList") return AresModeList();
  return none;
}

// Only kOnline (-1) gives "ONLINE_". Any other number becomes "PROG<n>_" without a range check,
// e.g. 2 gives "PROG2_" and 0 gives "PROG0_".
std::string KeyPrefix(int program) {
  if (program == kOnline) return "ONLINE_";
  return "PROG" + std::to_string(program) + "_";
}

std::string ParameterKey(int program, std::string_view name) {
  return KeyPrefix(program) + std::string(name);
}

// Only keys "PROG1_".."PROG4_" are visited, in table order within each program, so ONLINE_ keys
// are never read or written here.
void ClampParameters(ToolState& state, UserDialogs& dialogs) {
  for (int program = 1; program <= 4; ++program) {
    for (const auto& p : kParameters) {
      // The ending check comes before each read and again right after it, so once the tool is
      // ending no further key is read or written and the remaining keys keep their values.
      if (state.ending) return;
      const std::string key = ParameterKey(program, p.name);
      const double value = LenientNumber(ReadItem(state, dialogs, state.configFile, key));
      if (state.ending) return;
      // Bounds are compared as numbers but written back as the table's text, so the file keeps the
      // written form. Example: MUTING_MAX_TIME stored as "5" is below 10 and becomes "10";
      // SENSOR_HOLD_TIME at 2 becomes "1.00".
      if (value < LenientNumber(p.lowText)) {
        WriteItem(state, dialogs, state.configFile, key, std::string(p.lowText));
      } else if (value > LenientNumber(p.highText)) {
        WriteItem(state, dialogs, state.configFile, key, std::string(p.highText));
      }
      // Applied after the clamp, so the "0" write for these keys replaces whatever the clamp
      // wrote, even for values already in range. Example: PROG4_SEL_INPUT_A1 and
      // PROG1_SEL_INPUT_B2 become "0", while PROG3_SEL_INPUT_B1 keeps its value.
      const bool forcedOff =
          (program == 4 && (p.name == "SEL_INPUT_A1" || p.name == "SEL_INPUT_A2")) ||
          (program != 3 && (p.name == "SEL_INPUT_B1" || p.name == "SEL_INPUT_B2"));
      if (forcedOff) WriteItem(state, dialogs, state.configFile, key, "0");
    }
  }
}

// An unknown name, or one not shown on that program's page, gives {false, 0, 0}. Otherwise the
// clamp bounds are parsed from the table text, e.g. MUTING_MAX_TIME on page 2 gives 10..300.
EntryLimits PageEntryLimits(int program, std::string_view name) {
  const Parameter* p = FindParameter(name);
  if (!p || !ShownOnPage(program, name)) return {false, 0, 0};
  EntryLimits limits{true, LenientNumber(p->lowText), LenientNumber(p->highText)};
  // On page 1 MUTING_CON_TIME takes entries of 0.1..3.0 instead of its table range of 0.0..5.0;
  // other pages keep 0.0..5.0.
  if (name == "MUTING_CON_TIME" && program == 1) limits = {true, 0.1, 3.0};
  // Program 4 offers only the first three ADO functions.
  if (name == "SEL_OUTPUT_ADO" && program == 4) limits.high = 2;
  return limits;
}

}  // namespace quort61::config
