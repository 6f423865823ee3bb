#pragma once
// The tool's settings file QUORT61-Tool.ini: its path, fixed at start, and
// the settings part of ApplySettings.
#include <string>

#include "common/tool_state.h"
#include "common/user_dialogs.h"

namespace quort61::config {

// Current directory + native separator + "QUORT61-Tool.ini".
std::string SettingsPathAtStart();

// Start: ignores SIGXFSZ (a file-size limit then fails a write instead of
// killing the tool), fixes state.settingsPath; when the file is missing
// writes the default files. Then reads MAIN_POS_X / MAIN_POS_Y.
void StartSettings(ToolState& state, UserDialogs& dialogs);

// "COM3_DEVICE": the optional settings key of COM`port`'s device.
std::string PortDeviceKey(int port);

// The settings steps of ApplySettings: reads CFG_FILE and the serial
// settings into state (COMn_DEVICE read as it stands, never added), marks the trace stopped. Closing the link port is
// the caller's (it owns the link). Offline it also reads PROGRAM into
// pcProgram (previousProgram takes the old value); a PROGRAM outside 0..4
// is shown as an error naming the file, and the program shown so far stays.
void ApplySettingsFromFile(ToolState& state, UserDialogs& dialogs);

}  // namespace quort61::config
