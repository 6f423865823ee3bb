#pragma once
// `quort61 trace-export FILE.csv OUT.vcd [--program N] [--from S --to S]
// [--bits-only]`: a saved trace as a Value Change Dump for waveform viewers.
#include <optional>
#include <string>

#include "common/user_dialogs.h"

namespace CLI {
class App;
}

namespace quort61::cli {

struct TraceExportArguments {
  std::string input;
  std::string output;
  std::optional<int> program;  // default: the page whose names the file carries
  std::optional<double> from;  // seconds
  std::optional<double> to;
  bool bitsOnly = false;
};

// What an export wrote, for the person or a script.
struct TraceExportResult {
  std::string path;  // the file written, absolute
  int program = 0;
  int32_t firstRow = 0;
  int32_t rows = 0;
};

inline constexpr const char* kTraceExportCaption = "Save trace as VCD";

CLI::App* AddTraceExportCommand(CLI::App& app, TraceExportArguments& args);

// Reads the trace file and writes the rows from --from to --to as a VCD
// file (replacing one that exists). 0, or 1 with the reason shown as an
// error: the file cannot be read, its signals belong to no page, the range
// holds no sample, or the output cannot be written (nothing is then left
// half-written).
int RunTraceExport(UserDialogs& dialogs, const TraceExportArguments& args,
                   TraceExportResult& result);

}  // namespace quort61::cli
