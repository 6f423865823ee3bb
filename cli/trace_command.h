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
// or until Ctrl+C, a link failure or a full buffer, and saves them as the
// "Save" button would (TRACE_FILE updated, --yes replaces a file).
// `canConfirm`: a replace question can be answered (--yes or a terminal).
// 0 when saved, 1 after a link failure (the rows taken are still saved) or
// when nothing was saved.
// With --json: "samples", "seconds", "skippedTicks", "stoppedBy" (null,
// "Ctrl+C", "buffer full" or "link failure") and "file".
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
