#pragma once
// The 28 parameters of a program: names in file order, kinds, ranges,
// defaults per program, device registers and conversions, option lists.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "common/tool_state.h"
#include "common/user_dialogs.h"

namespace quort61::config {

enum class ParameterKind { Option, Flag, Integer, Time };

// How a parameter travels between the file and its device register.
enum class RegisterCoding {
  AsIs,           // decimal text both ways
  Hundredths,     // time: register = seconds x 100, read "0.00"
  Tenths,         // time: register = seconds x 10, read "0.0"
  MuteTestMask,   // register 4: 15 reads 0; write 15 or the sensor mask
  OvrMomentary,   // register 26: 2 reads 1; write 0 or 2
  AresEdge,       // register 25: read bit 0; write 1 when > 0 else 0
  EdmCheck,       // register 28: 207 reads 0; write 207 or 255
};

struct Parameter {
  std::string_view name;
  ParameterKind kind;
  int decimals;               // times: 1 or 2; others 0
  std::string_view lowText;   // clamp bounds in their written form
  std::string_view highText;
  // Defaults: Online, Program 1 .. Program 4, exactly as written to files.
  std::array<std::string_view, 5> defaults;
  int deviceRegister;
  RegisterCoding coding;
  // Registers 29 and 30 exist only from release r.01.004.
  bool needsNewRelease;
  std::string_view optionList;  // "" when not an option
};

inline constexpr int kParameterCount = 28;
// Index 0 .. 27 in file order.
const std::array<Parameter, kParameterCount>& Parameters();
// nullptr when the name is not one of the 28.
const Parameter* FindParameter(std::string_view name);

// Option lists, index -> text.
const std::vector<std::string>& MutingInputList();
const std::vector<std::string>& InputList();
const std::vector<std::string>& OverrideInputList();
const std::vector<std::string>& AdoFunctionList();
const std::vector<std::string>& DirectionList();
const std::vector<std::string>& AresModeList();
const std::vector<std::string>& OptionList(std::string_view name);

// Key prefix of a page: program 1..4 -> "PROG1_".."PROG4_"; kOnline -> "ONLINE_".
inline constexpr int kOnline = -1;
std::string KeyPrefix(int program);
// Prefix + name, e.g. ParameterKey(3, "SEL_INPUT_B1") == "PROG3_SEL_INPUT_B1".
std::string ParameterKey(int program, std::string_view name);

// Consistency pass over programs 1..4 of state.configFile: clamps each value
// into its range and applies the program rules (A1/A2 = 0 in Program 4,
// B1/B2 = 0 except in Program 3). Online keys are untouched. Stops early
// when the tool is ending.
void ClampParameters(ToolState& state, UserDialogs& dialogs);

// Page entry limits (a narrower range than the clamp range for some times).
struct EntryLimits {
  bool shown;
  double low;
  double high;
};
EntryLimits PageEntryLimits(int program, std::string_view name);

}  // namespace quort61::config
