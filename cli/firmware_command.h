#pragma once
// `quort61 firmware-update`: the update procedure on a terminal. The code
// comes from the code file, else QUORT61_AUTH_CODE, else a prompt without
// echo; progress is a bar with the text line on stderr; during the run the
// keys a (abort) and t (test repetition) are read without Enter, and the
// terminal is put back on every exit, Ctrl+C included.
#include <functional>
#include <optional>
#include <string>

#include "common/tool_state.h"
#include "common/user_dialogs.h"
#include "link/link.h"

namespace quort61::cli {

inline constexpr const char* kAuthCodeVariable = "QUORT61_AUTH_CODE";

// How "restore all operating parameters to their defaults?" is answered.
enum class RestoreDefaults { Ask, Yes, No };

// Runs the update with `terminal` for the messages and questions. Exit
// status 0 only when it ended with "Operation performed successfully.".
int RunFirmwareUpdateCommand(ToolState& state, UserDialogs& terminal, link::Link& link,
                             RestoreDefaults restore);

}  // namespace quort61::cli
