#pragma once
// Reading the device's program into the page's parameter set, and comparing
// the two.
#include "common/tool_state.h"
#include "common/user_dialogs.h"
#include "link/link.h"

namespace quort61::device {

// Copies the device's program number and parameter registers into the
// parameter set of the page. Offline it asks first, makes the device's
// program the PC page's program (item PROGRAM) and fills its "PROGn_" keys;
// Online it fills the "ONLINE_" keys and sets deviceProgram, without a
// question or a success message.
//
// A device program 0 (the test program) has no parameter set: offline only
// PROGRAM = 0 is stored. A program number outside 0..4 is shown as an error
// and nothing is stored.
//
// 0 on success; 1 on cancel, link failure (already reported), or an invalid
// program number. Keys written before a failure stay written.
int ReadProgramFromDevice(ToolState& state, UserDialogs& dialogs, link::Link& link);

enum class CompareResult {
  Equal,      // "EQUAL - OK" shown, pageModified cleared
  Different,  // "DIFFERENT !!!" shown
  Failed,     // cancelled, link failure, or no valid program: no verdict
};

// Reads the device's program and parameters and compares them with the
// page's stored values (times as numbers, the rest as text), stopping at the
// first difference.
CompareResult CompareProgramWithDevice(ToolState& state, UserDialogs& dialogs, link::Link& link);

}  // namespace quort61::device
