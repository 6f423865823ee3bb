#pragma once
// Program numbers as they travel between the device, the state and the keys.
#include <string>

#include "common/user_dialogs.h"

namespace quort61::device {

// 0 is the test program (no parameter set); 1..4 have one.
inline constexpr int kLastProgram = 4;

inline bool IsProgramNumber(long program) { return program >= 0 && program <= kLastProgram; }
inline bool HasParameterSet(long program) { return program >= 1 && program <= kLastProgram; }

// "PROG" + program + "_" (also for 0, whose page has no parameters).
inline std::string ProgramPrefix(long program) { return "PROG" + std::to_string(program) + "_"; }

// The error shown when a program number outside 0..4 would have to become a
// key prefix (item store keys exist only for programs 1..4 and ONLINE_).
void ShowInvalidProgram(UserDialogs& dialogs, const std::string& caption,
                        const std::string& where, const std::string& programText);

}  // namespace quort61::device
