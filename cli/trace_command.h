#pragma once
// `quort61 trace` and `quort61 trace-show`: the signals trace of a page
// without a window.
#include <optional>
#include <string>

#include "command_output.h"
#include "common/tool_state.h"
#include "link/link.h"
#include "terminal_dialogs.h"

namespace CLI {
class App;
}

namespace quort61::cli {

struct TraceArguments {
  double seconds = 0;
  std::string file;
  std::optional<int> program;  // --program N: this page's signals
};

struct TraceCommands {
  CLI::App* trace = nullptr;
  CLI::App* show = nullptr;
};

// Adds both subcommands, filling `args`.
TraceCommands AddTraceCommands(CLI::App& app, TraceArguments& args);

// Records the signals of `pageProgram` (or --program) for the given seconds,
// or until Ctrl+C (or SIGTERM, SIGHUP), a link failure or a full buffer, and
// saves them as the "Save" button would (TRACE_FILE updated, --yes replaces
// a file). Before recording it asks "Trace activating" for a modified page,
// asks before replacing FILE and proves FILE can be written. A save that
// still fails puts the rows in a recovery file; a trace of no rows leaves an
// existing FILE alone. `canConfirm`: a replace question can be answered
// (--yes or a terminal). 0 when saved, 1 after a link failure (the rows
// taken are still saved) or when the rows did not reach FILE.
// With --json: "samples", "seconds", "skippedTicks", "stoppedBy" (null,
// "Ctrl+C", "SIGTERM", "SIGHUP", "buffer full" or "link failure"), "file",
// and "recoveryFile" when the rows went there instead.
int RunTrace(ToolState& state, TerminalDialogs& dialogs, link::Link& link, int pageProgram,
             const TraceArguments& args, bool canConfirm, CommandOutput& out);

// Prints rows, start time, duration, and per signal the changes and values
// seen of a trace file read for `pageProgram` (or --program). Changes no
// file. 0, or 1 when the file cannot be read.
// With --json: "file", "program", "rows", "startTime", "duration" and
// "signals": [{"name", "changes", "values": [every value seen]}].
int RunTraceShow(UserDialogs& dialogs, int pageProgram, const TraceArguments& args,
                 CommandOutput& out);

}  // namespace quort61::cli
