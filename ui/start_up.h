#pragma once
// The desktop tool from process start to the end of its window.
#include <optional>

#include "common/tool_state.h"
#include "common/user_dialogs.h"

namespace quort61::ui {

// The steps before any window exists: the level-0 access password, then
// the settings path (default files written when the settings file is
// missing). Returns the exit code when the tool ends here.
std::optional<int> StartTool(ToolState& state, UserDialogs& dialogs);

// The whole tool: Qt set-up, StartTool, the main window. Returns the
// process exit code.
int RunTool(int argc, char** argv);

}  // namespace quort61::ui
