/*
 * Drives the trace and trace-show commands without a window. AddTraceCommands binds both
 * subcommands to one TraceArguments, and the Run functions then read it. RunTrace settles every
 * reason to refuse FILE first, then runs a TraceSampler on its own thread into a TraceBuffer,
 * polling about ten times a second from this thread for Ctrl+C, the end of the run or the
 * deadline, and saves the rows or a recovery copy of them. RunTraceShow reads a saved trace and
 * prints, per signal, how often it changed and which values it took, in one pass over the rows.
 */
#include "trace_command.h"

#include <CLI/CLI.hpp>
#include <atomic>
#include <bit>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <thread>
#include <vector>

#include "cli_app.h"
#include "common/text.h"
#include "config/text_file.h"
#include "link/status_codes.h"
#include "platform/terminal.h"
#include "trace/signal_sets.h"
#include "trace/trace_buffer.h"
#include "trace/trace_commands.h"
#include "trace/trace_file.h"
#include "trace/trace_sampler.h"

namespace quort61::cli {
namespace {

using namespace std::chrono_literals;

using platform::InterruptCatcher;

// One decimal, as the summaries print durations: 2.46 gives "2.5".
std::string Seconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", seconds);
  return text;
}

// A path that cannot be made absolute is kept as typed, so messages still name a file.
std::string Absolute(const std::string& path) {
  std::error_code ec;
  auto absolute = std::filesystem::absolute(path, ec);
  return ec ? path : absolute.lexically_normal().string();
}

// --program wins; without it the page's own program chooses the signals.
int ProgramOf(const TraceArguments& args, int pageProgram) {
  return args.program.value_or(pageProgram);
}

// "130 Muting" for a named status code, else the number.
std::string ValueText(int16_t value, bool statusCode) {
  // The status code is looked up as an unsigned 16-bit value, so -1 is looked up as 65535. A name
  // that is only the number again counts as no name, and the plain number is returned.
  std::string text = std::to_string(value);
  if (!statusCode) return text;
  const std::string name = link::StateName(static_cast<uint16_t>(value));
  if (name != std::to_string(static_cast<uint16_t>(value))) text += " " + name;
  return text;
}

}  // namespace

TraceCommands AddTraceCommands(CLI::App& app, TraceArguments& args) {
  TraceCommands commands;
  // Both subcommands share this setter, which fills args.program only when --program is given;
  // otherwise ProgramOf falls back to the page.
  const auto program = [&args](const int& n) { args.program = n; };
  commands.trace = app.add_subcommand(
      "trace", "Record the page's signals (or program N's) for SECONDS and save them to FILE");
  commands.trace->add_option("SECONDS", args.seconds, "How long to record; Ctrl+C stops early")
      ->required()
      ->check(CLI::PositiveNumber);
  commands.trace->add_option("FILE", args.file, "Trace file (.csv)")->required();
  commands.trace->add_option_function<int>("--program", program, "Trace program N's signals")
      ->type_name("N")
      ->check(CLI::Range(0, 4));
  commands.show = app.add_subcommand(
      "trace-show", "Summarise a trace file: rows, start time, duration, changes and values");
  commands.show->add_option("FILE", args.file, "Trace file (.csv)")->required();
  commands.show->add_option_function<int>("--program", program, "Read it as program N's signals")
      ->type_name("N")
      ->check(CLI::Range(0, 4));
  return commands;
}

int RunTrace(ToolState& state, TerminalDialogs& dialogs, link::Link& link, int pageProgram,
             const TraceArguments& args, bool canConfirm) {
  const int program = ProgramOf(args, pageProgram);
  const std::string path = Absolute(args.file);
  // Nothing has been touched yet, so a refusal here leaves both the page and FILE as they were.
  if (!trace::ConfirmTraceStart(state, dialogs)) {
    std::cerr << "Trace not started\n";
    return kExitFailed;
  }
  // Everything that could refuse the file is settled before recording, so
  // no recording is taken only to be thrown away.
  const bool existed = config::FileExists(path);
  // Without --yes or a terminal, nobody can answer the replace question, so an existing file stops
  // the run.
  if (existed && !canConfirm) {
    std::cerr << path << " exists; --yes replaces it\n";
    return kExitFailed;
  }
  if (existed && dialogs.AskOkCancel(trace::kSaveTraceTitle, trace::ReplaceTraceQuestion(path)))
    return kExitFailed;
  // Writability is proved before recording, so the recording is never thrown away for a bad path.
  if (std::string error; !trace::CheckTraceFileWritable(path, error)) {
    dialogs.ShowError(trace::kSaveTraceTitle, "File " + path + " could not be written", error);
    return kExitFailed;
  }

  trace::TraceBuffer buffer;
  buffer.SetSignals(trace::TraceSignalsOf(program));
  trace::TraceSampler sampler(state, link, buffer);
  // Atomic because the event handler runs on the sampler's thread while this thread reads the
  // flags after Stop.
  std::atomic<bool> linkFailed{false};
  std::atomic<bool> full{false};
  sampler.SetEventHandler([&](const trace::SamplerEvent& event) {
    if (event.kind == trace::SamplerEventKind::LinkFailed) linkFailed = true;
    if (event.kind == trace::SamplerEventKind::BufferFull) full = true;
  });

  // The live line is drawn only when stderr is a terminal; redirected output gets just the final
  // summary.
  const bool live = platform::StderrIsTerminal();
  const auto started = std::chrono::steady_clock::now();
  {
    // The catcher lives only for the recording, so Ctrl+C ends the loop instead of the tool, and
    // the save after it runs normally.
    InterruptCatcher catcher;
    trace::BeginTrace(state, dialogs, buffer);
    InterruptCatcher::WithoutInterrupts([&] { sampler.Start(); });
    // The length is capped at 1e7 s so the conversion to steady_clock ticks cannot overflow.
    const auto until =
        started + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                      std::chrono::duration<double>(std::min(args.seconds, 1e7)));
    for (;;) {
      const auto now = std::chrono::steady_clock::now();
      // The loop ends on an interrupt, on traceRunning being cleared, or at the deadline,
      // whichever comes first.
      if (InterruptCatcher::Interrupted() || !state.traceRunning || now >= until) break;
      // The sleep is shortened near the end so the run stops on time: with 0.25 s left it sleeps
      // 100, 100, then 50 ms.
      std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(100ms, until - now));
      if (live)
        dialogs.ShowLiveLine(
            "Trace program " + std::to_string(program) + ": " +
            Seconds(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count()) +
            " s, " + std::to_string(buffer.RowCount()) + " samples, " +
            std::to_string(sampler.Stats().skippedTicks) + " skipped ticks");
    }
    // A poll waiting on a silent device ends at its next attempt.
    trace::StopTrace(state, dialogs);
    // The sampler is stopped after StopTrace, so its thread is joined before the buffer and flags
    // are read below.
    sampler.Stop();
  }
  // The live line is ended before the summary, so the summary starts on its own line.
  dialogs.EndLiveLine();

  // Measured after the stop, so the time includes winding down, not only the requested seconds.
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  const int32_t rows = buffer.RowCount();
  std::cout << rows << " samples in " << Seconds(took) << " s, "
            << sampler.Stats().skippedTicks << " skipped ticks";
  if (InterruptCatcher::Interrupted())
    std::cout << " (stopped by " << InterruptCatcher::Cause() << ")";
  if (full) std::cout << " (trace buffer full)";
  if (linkFailed) std::cout << " (stopped by a link failure)";
  std::cout << '\n' << std::flush;

  // A trace that took nothing (port busy or missing) keeps the file there.
  if (rows == 0 && config::FileExists(path)) {
    std::cerr << "No samples were taken; " << path << " was left as it was\n";
    return kExitFailed;
  }
  // `existed` tells SaveTrace whether it replaces a file, as settled before recording.
  const trace::TraceFileResult saved =
      trace::SaveTrace(state, dialogs, buffer, path, existed);
  if (!saved.done) {
    // The rows are not lost with the file: they go beside it, or home.
    const std::string text = trace::FormatTraceFile(buffer.StartTime(), buffer.Signals().names,
                                                    buffer.Snapshot(0, trace::kTraceRows));
    std::string error;
    const std::string recovery = trace::SaveRecoveryCopy(path, text, error);
    // SaveRecoveryCopy returns an empty path when it too fails, and `error` then holds the reason.
    if (recovery.empty()) {
      std::cerr << "Trace not saved: " << error << '\n';
      return kExitFailed;
    }
    std::cerr << "Trace not saved to " << path << "; its " << rows << " samples were saved to "
              << recovery << '\n';
    return kExitFailed;
  }
  std::cout << "Saved to " << saved.path << '\n' << std::flush;
  // After a link failure the rows taken are saved, yet the exit code still reports the failure.
  return linkFailed ? kExitFailed : kExitOk;
}

int RunTraceShow(UserDialogs& dialogs, int pageProgram, const TraceArguments& args) {
  const int program = ProgramOf(args, pageProgram);
  const std::string path = Absolute(args.file);
  if (!config::FileExists(path)) {
    // Only a missing file is reported here; any other read failure comes back from ReadTraceFile
    // with a reason.
    dialogs.ShowError(trace::kLoadTraceTitle, "File not found:" + kCr1 + path);
    return kExitFailed;
  }
  const trace::TraceSignals signals = trace::TraceSignalsOf(program);
  const auto columns = static_cast<int32_t>(signals.names.size());
  trace::ParsedTrace parsed;
  std::string error;
  // The file is read with the chosen program's column count, so the same file can be read as
  // another page with --program.
  if (!trace::ReadTraceFile(path, columns, parsed, error)) {
    dialogs.ShowError(trace::kLoadTraceTitle, "File " + path + " could not be read", error);
    return kExitFailed;
  }
  // Signal names that differ from the program's are only a warning; the summary goes on with the
  // program's names.
  if (const std::string mismatch = trace::NamesMismatchText(path, parsed, signals.names);
      !mismatch.empty())
    dialogs.ShowWarning(trace::kLoadTraceTitle, mismatch);
  if (parsed.ignoredLines > 0)
    dialogs.ShowWarning(trace::kLoadTraceTitle,
                        "Only the first " + std::to_string(trace::kMaxLoadedRows) +
                            " samples are read; " + std::to_string(parsed.ignoredLines) +
                            " lines were ignored.");

  // The duration counts ten rows per second, so 25 rows give 2.5 s.
  std::cout << "File: " << path << '\n'
            << "Program: " << program << " (" << columns << " signals)\n"
            << "Rows: " << parsed.rows << '\n'
            << "Start time: " << parsed.startTime << '\n'
            << "Duration: " << Seconds(parsed.rows / 10.0) << " s\n";
  constexpr size_t kMostValuesListed = 16;
  char line[96];
  std::snprintf(line, sizeof line, "%-8s %7s  %s\n", "Signal", "Changes", "Values");
  std::cout << line;
  // One pass over the rows: per column its changes and which of the 65536
  // values it took, as bits (a tree of values per column would cost more
  // than reading the file).
  constexpr size_t kWordsPerColumn = 65536 / 64;
  const auto width = static_cast<size_t>(columns);
  std::vector<int64_t> changes(width, 0);
  std::vector<uint64_t> seen(width * kWordsPerColumn, 0);
  const int16_t* row = parsed.cells.data();
  for (int32_t r = 0; r < parsed.rows; ++r, row += width) {
    for (size_t c = 0; c < width; ++c) {
      // A value as the row before: counted already, and no change.
      if (r > 0) {
        // Each cell is compared with the same column one row up. The first row sets its values'
        // bits without counting a change, so a column 5, 5, 7, 5 gives 2 changes and the values
        // {5, 7}.
        if (row[c] == row[c - width]) continue;
        ++changes[c];
      }
      // The int16 is shifted to 0 .. 65535: -32768 maps to 0 and 5 to 32773, which is bit 5 of
      // word 512.
      const auto index = static_cast<size_t>(static_cast<int32_t>(row[c]) + 32768);
      seen[c * kWordsPerColumn + index / 64] |= uint64_t{1} << (index % 64);
    }
  }
  for (size_t column = 0; column < width; ++column) {
    const bool statusCode = trace::IsValueColumn(program, static_cast<int32_t>(column));
    const uint64_t* bits = seen.data() + column * kWordsPerColumn;
    size_t distinct = 0;
    // The number of distinct values is the count of set bits over the column's words.
    for (size_t w = 0; w < kWordsPerColumn; ++w) distinct += static_cast<size_t>(std::popcount(bits[w]));
    std::string list;
    size_t listed = 0;
    // In rising order, as signed values.
    for (size_t w = 0; w < kWordsPerColumn && listed <= kMostValuesListed; ++w) {
      // word &= word - 1 clears the lowest set bit and countr_zero gives its position. Words and
      // bits are visited low to high, so the values come out in rising order: with 20 distinct
      // values, 16 are listed, then ", ... 4 more".
      for (uint64_t word = bits[w]; word != 0; word &= word - 1) {
        if (listed == kMostValuesListed) {
          list += ", ... " + std::to_string(distinct - listed) + " more";
          ++listed;
          break;
        }
        const auto value = static_cast<int16_t>(static_cast<int32_t>(w * 64) +
                                                std::countr_zero(word) - 32768);
        list += (listed++ ? ", " : "") + ValueText(value, statusCode);
      }
    }
    // The name is left-aligned in 8 columns and the count right-aligned in 7, matching the heading
    // printed above.
    std::snprintf(line, sizeof line, "%-8s %7lld  ", signals.names[column].c_str(),
                  static_cast<long long>(changes[column]));
    std::cout << line << list << '\n';
  }
  std::cout << std::flush;
  return kExitOk;
}

}  // namespace quort61::cli
