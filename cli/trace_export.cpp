/*
 * Converts a saved CSV trace into a VCD file. AddTraceExportCommand fills TraceExportArguments,
 * and RunTraceExport reads the file at full trace width, finds the page from the file's signal
 * names unless --program is given, and turns --from and --to seconds into a row range clamped to
 * the rows read. That range, cut to the program's columns, goes into a VcdTrace that FormatVcd
 * renders and WriteVcdFile writes, and TraceExportResult reports what was written.
 */
#include "trace_export.h"

#include <CLI/CLI.hpp>
#include <cmath>
#include <filesystem>

#include "cli_app.h"
#include "trace/signal_sets.h"
#include "trace/trace_file.h"
#include "trace/vcd_file.h"

namespace quort61::cli {
namespace {

std::string Absolute(const std::string& path) {
  std::error_code ec;
  auto absolute = std::filesystem::absolute(path, ec);
  return ec ? path : absolute.lexically_normal().string();
}

// Row r is the sample at r / 10 s; a bound typed as 0.3 means row 3, not
// the row after 2.9999999.
// Bounds past the buffer's 10000 s are all the same.
int64_t RowAt(double seconds) {
  // The product is scaled up a millionfold before rounding, then divided back down, which drops
  // the fraction. So 0.3, held as 2.9999999…, becomes 3000000 and then row 3, while 2.95 becomes
  // 29500000 and then row 29. The cap keeps the product within int64.
  return std::llround(std::min(seconds, 1e6) * 10 * 1e6) / 1000000;
}

std::string SecondsText(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", seconds);
  return text;
}

}  // namespace

CLI::App* AddTraceExportCommand(CLI::App& app, TraceExportArguments& args) {
  CLI::App* command = app.add_subcommand(
      "trace-export",
      "Write a saved trace as a Value Change Dump (.vcd) for waveform viewers");
  command->add_option("FILE", args.input, "Trace file (.csv)")->required();
  command->add_option("OUT", args.output, "VCD file to write")->required();
  command
      ->add_option_function<int>(
          "--program", [&args](const int& n) { args.program = n; },
          "Page whose signals the columns are, 0 .. 4 (default: the page the file's names "
          "belong to)")
      ->type_name("N")
      ->check(CLI::Range(0, 4));
  command
      ->add_option_function<double>(
          "--from", [&args](const double& s) { args.from = s; },
          "First sample, seconds (default: the start)")
      ->type_name("S")
      ->check(CLI::NonNegativeNumber);
  command
      ->add_option_function<double>(
          "--to", [&args](const double& s) { args.to = s; },
          "Last sample, seconds (default: the end)")
      ->type_name("S")
      ->check(CLI::NonNegativeNumber);
  command->add_flag("--bits-only", args.bitsOnly,
                    "Only the on/off signals, for readers that stop at the first multi-bit "
                    "value (libsigrok 0.5, PulseView 0.4)");
  return command;
}

int RunTraceExport(UserDialogs& dialogs, const TraceExportArguments& args,
                   TraceExportResult& result) {
  const std::string input = Absolute(args.input);
  result.path = Absolute(args.output);
  trace::ParsedTrace parsed;
  std::string error;
  // The file is read at the full trace width, so every page's columns are available before the
  // program is known.
  if (!trace::ReadTraceFile(input, trace::kTraceColumns, parsed, error)) {
    dialogs.ShowError(kTraceExportCaption, "File " + input + " could not be read", error);
    return kExitFailed;
  }
  // The header line is rebuilt as "TIME(s)" followed by ";"-separated names, so ProgramOfNames can
  // match it to a page, returning a negative value for none.
  std::string namesLine = "TIME(s)";
  for (const std::string& name : parsed.names) namesLine += ";" + name;
  const int program = args.program.value_or(trace::ProgramOfNames(namesLine));
  if (program < 0) {
    dialogs.ShowError(kTraceExportCaption,
                      "The signals of " + input +
                          " belong to no page: choose one with --program N.");
    return kExitFailed;
  }
  if (parsed.ignoredLines > 0)
    dialogs.ShowWarning(kTraceExportCaption,
                        "Only the first " + std::to_string(trace::kMaxLoadedRows) +
                            " samples are read; " + std::to_string(parsed.ignoredLines) +
                            " lines were ignored.");

  const int64_t first = args.from ? RowAt(*args.from) : 0;
  // `last` is clamped to the final row. With no rows it is -1, so first > last reports an empty
  // trace.
  const int64_t last = std::min<int64_t>(args.to ? RowAt(*args.to) : parsed.rows - 1,
                                         int64_t{parsed.rows} - 1);
  // Reversed bounds are reported as their own mistake before the range check, which would
  // otherwise call them an empty range.
  if (args.from && args.to && *args.to < *args.from) {
    dialogs.ShowError(kTraceExportCaption, "--to must not be earlier than --from.");
    return kExitFailed;
  }
  if (first > last) {
    // For example, 50 rows and --from 6 give first 60 > last 49, which reads as "no samples from
    // 6.0 s on: it runs from 0.0 s to 4.9 s".
    const std::string text =
        parsed.rows == 0
            ? "The trace " + input + " holds no samples."
            : "The trace " + input + " has no samples from " +
                  SecondsText(args.from.value_or(0)) + " s" +
                  (args.to ? " to " + SecondsText(*args.to) + " s" : std::string(" on")) +
                  ": it runs from 0.0 s to " + SecondsText((parsed.rows - 1) / 10.0) + " s.";
    dialogs.ShowError(kTraceExportCaption, text);
    return kExitFailed;
  }

  trace::VcdTrace vcd;
  vcd.program = program;
  // The chosen program's names set how many leading cells of each parsed row are copied.
  vcd.names = trace::TraceSignalsOf(program).names;
  vcd.startTime = parsed.startTime;
  vcd.firstRow = static_cast<int32_t>(first);
  vcd.rows = static_cast<int32_t>(last - first + 1);
  vcd.bitsOnly = args.bitsOnly;
  const size_t columns = vcd.names.size();
  vcd.cells.reserve(static_cast<size_t>(vcd.rows) * columns);
  for (int64_t row = first; row <= last; ++row) {
    // Rows are parsed.columns wide; each copy starts at the row's beginning and takes that row's
    // first `columns` cells.
    const auto at = parsed.cells.begin() + row * parsed.columns;
    vcd.cells.insert(vcd.cells.end(), at, at + static_cast<int64_t>(columns));
  }
  // result.path was set before reading, so this error and the caller both name the output file.
  if (!trace::WriteVcdFile(result.path, trace::FormatVcd(vcd), error)) {
    dialogs.ShowError(kTraceExportCaption, "File " + result.path + " could not be written",
                      error);
    return kExitFailed;
  }
  // The program and the range go into the result only once the file is written.
  result.program = program;
  result.firstRow = vcd.firstRow;
  result.rows = vcd.rows;
  return kExitOk;
}

}  // namespace quort61::cli
