// Traces of quort61-sim over its pseudo-terminal, checked against the
// simulator's own signal model; and `quort61 trace` / `trace-show` as
// processes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "config/config_file.h"
#include "link/link.h"
#include "register_map.h"
#include "signal_model.h"
#include "support/run_process.h"
#include "support/scripted_dialogs.h"
#include "support/sim_process.h"
#include "support/temp_dir.h"
#include "trace/signal_sets.h"
#include "trace/trace_buffer.h"
#include "trace/trace_commands.h"
#include "trace/trace_file.h"
#include "trace/trace_sampler.h"

namespace quort61::trace {
namespace {

using namespace std::chrono_literals;
using quort61::test::CallKind;
using quort61::test::ScriptedDialogs;
using quort61::test::SimProcess;
using quort61::test::TempDir;
using SteadyTime = std::chrono::steady_clock::time_point;

// Passed to both the simulator's --cycle option and sim::EvaluateSignals, so the process and the
// model in this test run the same cycle length; std::to_string writes it as "2.370000".
constexpr double kCycleSeconds = 2.37;

// Where a column comes from on the device, written out from the page
// tables, independently of the poll's own table.
struct Expected {
  // Column title, compared in order with the names the trace buffer reports for the program.
  const char* name;
  int processor;  // the value kept from a read of both is processor 1's
  // When true the cell comes from the model's outputs word, and address is not consulted; when
  // false it comes from the input register at address.
  bool holding;
  int address;
  // For bit >= 0 the cell is 0 or 1; for -1 the 16-bit word is cast to int16_t, so a word above
  // 32767 shows as a negative cell.
  int bit;  // -1: the whole value
};

// Lists each program's columns in trace order; programs 1 and 2 share one list, and any number
// other than 0 to 3 falls to the last list, which is the one program 4 gets in the parameterised
// suite.
std::vector<Expected> ExpectedColumns(int program) {
  switch (program) {
    case 0:
      return {{"EDM1", 1, false, 0, 0},  {"EDM2", 2, false, 0, 0},  {"RES1", 1, false, 0, 1},
              {"RES2", 2, false, 0, 1},  {"IN11", 1, false, 0, 2},  {"IN12", 2, false, 0, 2},
              {"IN21", 1, false, 0, 3},  {"IN22", 2, false, 0, 3},  {"IN31", 1, false, 0, 4},
              {"IN32", 2, false, 0, 4},  {"OSSD1", 1, true, 0, 0},  {"OSSD2", 2, true, 0, 0},
              {"ADO1", 1, true, 0, 1},   {"ADO2", 2, true, 0, 1},   {"RRO1", 1, true, 0, 2},
              {"RRO2", 2, true, 0, 2},   {"BRX1", 1, false, 3, 0},  {"BRX2", 1, false, 3, 1},
              {"BRX3", 1, false, 3, 2},  {"BRX4", 1, false, 3, 3},  {"MRX1", 1, false, 3, 4},
              {"MRX2", 1, false, 3, 5},  {"MRX3", 1, false, 3, 6},  {"MRX4", 1, false, 3, 7},
              {"Debug", 1, false, 8, -1}, {"State", 1, false, 6, -1}, {"Status", 1, false, 7, -1}};
    case 1:
    case 2:
      return {{"A1", 1, false, 9, 8},   {"A2", 1, false, 9, 9},  {"C1", 1, false, 9, 12},
              {"ESPE", 1, false, 9, 13}, {"OSSD", 1, false, 9, 5}, {"RES", 1, false, 9, 1},
              {"RRO", 1, false, 9, 7},   {"Status", 1, false, 7, -1}};
    case 3:
      return {{"A1", 1, false, 9, 8},    {"A2", 1, false, 9, 9},   {"B1", 1, false, 9, 10},
              {"B2", 1, false, 9, 11},   {"C1", 1, false, 9, 12},  {"ESPE", 1, false, 9, 13},
              {"OSSD", 1, false, 9, 5},  {"RES", 1, false, 9, 1},  {"RRO", 1, false, 9, 7},
              {"Status", 1, false, 7, -1}};
    default:
      return {{"ESPE", 1, false, 9, 13}, {"OSSD", 1, false, 9, 5}, {"ARES", 1, false, 9, 15},
              {"RES", 1, false, 9, 1},   {"RRO", 1, false, 9, 7},  {"Status", 1, false, 7, -1}};
  }
}

// The simulator's registers at power-on, from its state file.
sim::HoldingRegisters HoldingOf(const SimProcess& simulator, int processor) {
  // Every one of the sim::kHoldingCount slots is overwritten by the loop below; the
  // value-initialisation only covers the array's type.
  sim::HoldingRegisters h{};
  const nlohmann::json state = simulator.State();
  // Processors are numbered from 1 and the JSON array from 0, so processor 2 reads element 1;
  // registers are keyed by their address as a decimal string.
  const auto& table = state["processors"][static_cast<size_t>(processor - 1)]["holding"];
  for (int a = 0; a < sim::kHoldingCount; ++a)
    h[static_cast<size_t>(a)] = static_cast<uint16_t>(table[std::to_string(a)].get<int>());
  return h;
}

// A column's cell as the model gives it `seconds` after power-on.
int16_t ModelCell(const Expected& e, double seconds, const sim::HoldingRegisters holding[2]) {
  // Each cell is evaluated against the holding registers of the processor its column names, at the
  // same offset from power-on.
  const sim::Signals s = sim::EvaluateSignals(seconds, e.processor,
                                              holding[e.processor - 1], kCycleSeconds);
  // A holding column reads the outputs word; an input column reads the register at its address
  // from the same evaluated Signals.
  const uint16_t word = e.holding ? s.outputs : sim::InputRegister(s, e.address);
  // Shifts the chosen bit down to position 0: for word 6 (binary 110), bit 1 gives (6 >> 1) & 1 =
  // 1 and bit 0 gives 0.
  return e.bit < 0 ? static_cast<int16_t>(word) : static_cast<int16_t>((word >> e.bit) & 1);
}

// One trace row together with the start and end of the poll that produced it, so MatchesModel can
// look for a model instant inside that span.
struct TimedRow {
  SteadyTime started, ended;
  std::vector<int16_t> cells;
};

// Whether some power-on instant in [earliest, latest] explains every row:
// each register's columns match the model at one instant inside the
// poll that read them.
bool MatchesModel(const std::vector<TimedRow>& rows, const std::vector<Expected>& columns,
                  const sim::HoldingRegisters holding[2], SteadyTime earliest, SteadyTime latest,
                  std::string& why) {
  // Power-on candidates are tried 1 ms apart across the bracket widened by 10 ms on each side; a
  // 50 ms simulator start gives about 71 candidates.
  constexpr auto kStep = 1ms;
  // The true power-on lies between the times taken before and after the simulator was started, so
  // only that span plus the margin is searched.
  for (SteadyTime powerOn = earliest - 10ms; powerOn <= latest + 10ms; powerOn += kStep) {
    bool all = true;
    // The all && condition ends the row and column loops as soon as one column cannot be explained
    // for this candidate.
    for (size_t r = 0; all && r < rows.size(); ++r) {
      // Columns of one register read go together.
      for (size_t c = 0; all && c < columns.size(); ++c) {
        bool found = false;
        // Instants inside the poll are tried every 0.5 ms from its start through its end, so a 3
        // ms poll gives seven instants.
        for (SteadyTime t = rows[r].started; !found && t <= rows[r].ended; t += 500us) {
          const double seconds = std::chrono::duration<double>(t - powerOn).count();
          found = true;
          // Only columns read from the same register as column c take part (same processor,
          // holding flag and address); all of them, c included, must match at one shared instant,
          // while columns of other registers may match at other instants.
          for (size_t k = 0; found && k < columns.size(); ++k) {
            const Expected& a = columns[c];
            const Expected& b = columns[k];
            if (a.processor != b.processor || a.holding != b.holding || a.address != b.address)
              continue;
            found = ModelCell(b, seconds, holding) == rows[r].cells[k];
          }
        }
        // why is overwritten on each failing candidate, so after a complete miss it names the row
        // and column that failed for the last candidate tried.
        if (!found) {
          all = false;
          why = "row " + std::to_string(r) + " column " + columns[c].name;
        }
      }
    }
    // The first candidate that explains every row ends the search.
    if (all) return true;
  }
  return false;
}

// The parameter is the program number; the fixture owns the simulator, link, buffer and sampler
// for one test.
class TraceSimTest : public ::testing::TestWithParam<int> {
 protected:
  // The simulator is started first because its link path is exported as QUORT61_COM1 before the
  // link and sampler are made; the caller's extra arguments come before the fixed ones.
  void Start(int program, std::vector<std::string> simArgs = {}) {
    simArgs.insert(simArgs.end(), {"--no-line-timing", "--program", std::to_string(program),
                                   "--cycle", std::to_string(kCycleSeconds)});
    // The two time stamps bracket the simulator's start and become the search window for power-on
    // in MatchesModel.
    beforeSim = std::chrono::steady_clock::now();
    sim = std::make_unique<SimProcess>(simArgs);
    afterSim = std::chrono::steady_clock::now();
    ::setenv("QUORT61_COM1", sim->LinkPath().c_str(), 1);
    link = std::make_unique<link::Link>(state, dialogs);
    // The buffer gets the program's signal set before the sampler that fills it is made.
    buffer.SetSignals(TraceSignalsOf(program));
    sampler = std::make_unique<TraceSampler>(state, *link, buffer);
    // Every sampler event is appended under the mutex; on NewRow the newest row, index rowCount -
    // 1 (row 4 when rowCount is 5), is copied out with the poll's start and end.
    sampler->SetEventHandler([this](const SamplerEvent& e) {
      std::lock_guard lock(mutex);
      events.push_back(e);
      if (e.kind == SamplerEventKind::NewRow) {
        TimedRow row{e.pollStarted, e.pollEnded, buffer.Snapshot(e.rowCount - 1, 1).cells};
        rows.push_back(std::move(row));
      }
    });
    sampler->Start();
  }

  // Shared by the link, the sampler and StartTrace / StopTrace; the silenced-device test polls its
  // traceRunning flag.
  ToolState state;
  ScriptedDialogs dialogs;
  std::unique_ptr<SimProcess> sim;
  SteadyTime beforeSim, afterSim;
  std::unique_ptr<link::Link> link;
  TraceBuffer buffer;
  std::unique_ptr<TraceSampler> sampler;
  // Taken by the sampler's event handler around appends to events and rows; the tests read those
  // vectors only after sampler->Stop().
  std::mutex mutex;
  std::vector<SamplerEvent> events;
  std::vector<TimedRow> rows;
};

TEST_P(TraceSimTest, ThirtyRowsFollowTheSimulator) {
  const int program = GetParam();
  Start(program);
  // Recording begins only here; before it the sampler is running but the trace is not started.
  ASSERT_TRUE(StartTrace(state, dialogs, buffer));
  // At most a row a 100 ms tick: thirty span three seconds or more.
  const auto giveUp = std::chrono::steady_clock::now() + 60s;
  while (buffer.RowCount() < 30 && std::chrono::steady_clock::now() < giveUp)
    std::this_thread::sleep_for(20ms);
  // The trace is stopped before the sampler, and only after the sampler stops are rows and events
  // read without the mutex.
  StopTrace(state, dialogs);
  sampler->Stop();

  const std::vector<Expected> columns = ExpectedColumns(program);
  const TraceSignals signals = buffer.Signals();
  ASSERT_EQ(signals.names.size(), columns.size());
  // The buffer's column order must be the one written out in ExpectedColumns, since MatchesModel
  // pairs cells with columns by index.
  for (size_t c = 0; c < columns.size(); ++c) EXPECT_EQ(signals.names[c], columns[c].name);

  const int32_t count = buffer.RowCount();
  const SamplerStats stats = sampler->Stats();
  EXPECT_GE(count, 30);
  // Every row the buffer holds was counted by the sampler, and every NewRow event added one
  // TimedRow.
  EXPECT_EQ(stats.rows, count);
  EXPECT_LE(stats.polls, stats.ticks);  // never more than a poll a tick
  ASSERT_EQ(rows.size(), static_cast<size_t>(count));
  // A run against a live simulator shows no error dialog.
  EXPECT_TRUE(dialogs.Of(CallKind::Error).empty());

  // The trace moves: some column changes within two cycles.
  bool changed = false;
  // Each row is compared with the first; one difference anywhere is enough.
  for (size_t r = 1; r < rows.size(); ++r) changed = changed || rows[r].cells != rows[0].cells;
  EXPECT_TRUE(changed);

  // The power-on registers of both processors, because ModelCell picks by the column's processor.
  const sim::HoldingRegisters holding[2] = {HoldingOf(*sim, 1), HoldingOf(*sim, 2)};
  std::string why;
  // On failure, why names the row and column the last candidate could not explain.
  EXPECT_TRUE(MatchesModel(rows, columns, holding, beforeSim, afterSim, why)) << why;

  // Saved and read back, the file holds the same cells.
  TempDir dir;
  const std::string path = dir.File("trace.csv");
  // Asking for kTraceRows from row 0 takes every row the buffer holds.
  const TraceSnapshot all = buffer.Snapshot(0, kTraceRows);
  std::string error;
  // The formatted text carries the buffer's start time and the column names; error is filled when
  // writing fails.
  ASSERT_TRUE(WriteTraceFile(path, FormatTraceFile(buffer.StartTime(), signals.names, all), error));
  ParsedTrace back;
  // The reader is told the expected column count and must return the same rows, cells and start
  // time.
  ASSERT_TRUE(ReadTraceFile(path, static_cast<int32_t>(columns.size()), back, error));
  EXPECT_EQ(back.rows, count);
  EXPECT_EQ(back.cells, all.cells);
  EXPECT_EQ(back.startTime, buffer.StartTime());
}

// Programs 0 to 4 run as Program0 to Program4; program 4 uses the last column list of
// ExpectedColumns.
INSTANTIATE_TEST_SUITE_P(EachPage, TraceSimTest, ::testing::Values(0, 1, 2, 3, 4),
                         [](const auto& info) { return "Program" + std::to_string(info.param); });

TEST_F(TraceSimTest, ASilencedDeviceStopsTheTraceWithOneMessageAndKeepsTheRows) {
  // Five polls of four requests, then nothing.
  state.serial.timeout = 0.1f;
  // After twenty answers the simulator stops replying, which, at four requests a poll, allows five
  // polls.
  Start(3, {"--silent-after", "20"});
  ASSERT_TRUE(StartTrace(state, dialogs, buffer));
  const auto giveUp = std::chrono::steady_clock::now() + 30s;
  // The sampler clears traceRunning itself when the link fails; the loop waits for that, up to 30
  // s.
  while (state.traceRunning && std::chrono::steady_clock::now() < giveUp)
    std::this_thread::sleep_for(20ms);
  sampler->Stop();

  EXPECT_FALSE(state.traceRunning);
  const auto errors = dialogs.Of(CallKind::Error);
  // Exactly one error dialog, however many requests went unanswered.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].caption, "Communication error");
  // The message text is built by the same LinkErrorText call the link uses, with kTimeout and the
  // port name.
  EXPECT_EQ(errors[0].text, link::LinkErrorText(link::kTimeout, "COM1"));
  const int32_t count = buffer.RowCount();
  // Three to five rows: five answered polls at most, fewer when a poll is lost to timing.
  EXPECT_GE(count, 3);
  EXPECT_LE(count, 5);
  EXPECT_EQ(rows.size(), static_cast<size_t>(count));
  ASSERT_FALSE(events.empty());
  // The final event is the link failure, after the last NewRow.
  EXPECT_EQ(events.back().kind, SamplerEventKind::LinkFailed);
}

// `quort61` in a folder of its own against the simulator.
class TraceCliTest : public ::testing::Test {
 protected:
  // The same fixed simulator arguments as TraceSimTest::Start, appended after the caller's own.
  void StartSim(int program, std::vector<std::string> args = {}) {
    args.insert(args.end(), {"--no-line-timing", "--program", std::to_string(program), "--cycle",
                             std::to_string(kCycleSeconds)});
    sim = std::make_unique<SimProcess>(args);
  }
  // Runs the command-line tool with QUORT61_COM1 set to the simulator and the temporary folder as
  // working directory, so relative paths and settings files land there.
  test::ProcessResult Run(const std::vector<std::string>& args) {
    test::ProcessRequest request;
    request.argv = {QUORT61_CLI_PATH};
    request.argv.insert(request.argv.end(), args.begin(), args.end());
    request.environment = {{"QUORT61_COM1", sim->LinkPath()}};
    request.workingDirectory = dir.Path().string();
    return test::RunProcess(request);
  }
  // Reads a key from the QUORT61-Tool.cfg the tool keeps in the working folder.
  std::string Item(const std::string& key) const {
    return test::CfgFileItem(dir.File("QUORT61-Tool.cfg"), key);
  }
  // Counts CRLF pairs only, so "a\r\nb\r\n" gives 2 and a lone \r is not counted; a saved trace
  // has two header lines before its rows.
  static size_t Lines(const std::string& text) {
    size_t n = 0;
    // Searching again from at + 2 steps past the pair just found, so no pair is counted twice.
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2)) ++n;
    return n;
  }

  TempDir dir;
  std::unique_ptr<SimProcess> sim;
};

TEST_F(TraceCliTest, TraceSavesAsTheSaveButtonAndTraceShowSummarises) {
  StartSim(4);
  const std::string path = dir.File("run.csv");
  test::ProcessResult r = Run({"trace", "2", "run.csv", "--program", "4"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  // The setting holds the absolute path even though the command named the file relatively.
  EXPECT_EQ(Item("TRACE_FILE"), path);
  const std::string text = test::ReadFileBytes(path);
  // rfind with position 0 only matches at the start, so this checks the file begins with the
  // start-time line.
  ASSERT_EQ(text.rfind("Start Time: ", 0), 0u);
  // The column line for program 4 is followed by a first row timed 0000.0.
  EXPECT_NE(text.find("\r\nTIME(s);ESPE;OSSD;ARES;RES;RRO;Status\r\n0000.0;"), std::string::npos);
  // Two header lines, the start time and the column names, precede the rows.
  const size_t rows = Lines(text) - 2;
  // Rows taken, at most one a 100 ms tick, each later than the one before
  // (how many depends on how busy the machine is).
  EXPECT_GE(rows, 1u);
  std::vector<int> tenths;
  // Each row starts with a time written as four digits, a dot and one digit; 0012.3 becomes 12 *
  // 10 + 3 = 123 tenths. Parsing starts eight characters after "Status", past its CRLF.
  for (size_t at = text.find("Status\r\n") + 8; at + 6 <= text.size();) {
    tenths.push_back(std::stoi(text.substr(at, 4)) * 10 + std::stoi(text.substr(at + 5, 1)));
    if (tenths.size() > 1) {
      // Strictly increasing: no two rows share a tenth.
      EXPECT_GT(tenths.back(), tenths[tenths.size() - 2]) << text;
    }
    const size_t end = text.find("\r\n", at);
    // A last row without CRLF ends the scan.
    if (end == std::string::npos) break;
    at = end + 2;
  }
  // Every counted line was parsed as a row.
  ASSERT_EQ(tenths.size(), rows);
  // At most one row a tick: a last row at 0001.9 (19 tenths) allows at most 20 rows.
  EXPECT_LE(static_cast<int>(rows), tenths.back() + 1);
  EXPECT_NE(r.out.find(std::to_string(rows) + " samples in "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Saved to " + path), std::string::npos) << r.out;

  // An existing file is replaced only with --yes (no terminal to ask).
  r = Run({"trace", "1", "run.csv", "--program", "4"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("--yes"), std::string::npos) << r.err;
  EXPECT_EQ(test::ReadFileBytes(path), text);

  r = Run({"trace-show", "run.csv", "--program", "4"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("Rows: " + std::to_string(rows) + "\n"), std::string::npos) << r.out;
  // Twelve characters of "Start Time: " are skipped, leaving the eight-character clock time of the
  // file.
  EXPECT_NE(r.out.find("Start time: " + text.substr(12, 8) + "\n"), std::string::npos) << r.out;
  // Six signals matches the column list for program 4.
  EXPECT_NE(r.out.find("Program: 4 (6 signals)"), std::string::npos) << r.out;
  // Statuses by name: program 4 starts its cycle clear.
  EXPECT_NE(r.out.find("110 Clear"), std::string::npos) << r.out;
  // Showing a trace leaves the TRACE_FILE setting as the save set it.
  EXPECT_EQ(Item("TRACE_FILE"), path);

  r = Run({"trace-show", "missing.csv"});
  EXPECT_EQ(r.exitCode, 1);
  // A missing file is reported with its absolute path.
  EXPECT_NE(r.err.find("File not found:\n" + dir.File("missing.csv")), std::string::npos) << r.err;
}

TEST_F(TraceCliTest, ALinkFailureSavesTheRowsTakenAndExitsWith1) {
  StartSim(3, {"--silent-after", "20"});
  // The settings with a short answer limit.
  ASSERT_EQ(Run({"program", "3"}).exitCode, 0);
  const std::string ini = dir.File("QUORT61-Tool.ini");
  std::string settings = test::ReadFileBytes(ini);
  // 18 is the length of "SERIAL_TIMEOUT=1.0", so the whole entry is replaced by one of the same
  // length.
  const auto at = settings.find("SERIAL_TIMEOUT=1.0");
  ASSERT_NE(at, std::string::npos);
  settings.replace(at, 18, "SERIAL_TIMEOUT=0.1");
  test::WriteFileBytes(ini, settings);

  // cut.csv does not exist yet, so no question is asked without --yes.
  const test::ProcessResult r = Run({"trace", "20", "cut.csv"});
  EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
  // Each "Communication error" in stderr is one message; exactly one may appear.
  size_t boxes = 0;
  for (size_t p = r.err.find("Communication error"); p != std::string::npos;
       p = r.err.find("Communication error", p + 1))
    ++boxes;
  EXPECT_EQ(boxes, 1u) << r.err;
  const std::string text = test::ReadFileBytes(dir.File("cut.csv"));
  // Three to five rows, the same bound as the in-process silenced-device test.
  EXPECT_GE(Lines(text), 2u + 3u);
  EXPECT_LE(Lines(text), 2u + 5u);
  EXPECT_NE(r.out.find("stopped by a link failure"), std::string::npos) << r.out;
}

// quort61 trace as a child of its own, stopped by `signal` once `ready`.
struct SignalledTrace {
  // The raw wait status, decoded with WIFEXITED and WEXITSTATUS by the callers.
  int status = 0;
  // True only when waitpid reaped the child before the 20 s limit; a SIGKILL afterwards leaves it
  // false.
  bool ended = false;
  std::chrono::steady_clock::duration stopTook{};  // from the signal to the end
  // stdout and stderr together, from the file both were redirected to.
  std::string output;
};

// The tool is started with args after the CLI path, runs in dir, writes to out.txt, and receives
// signal once ready() returns true or 20 s have passed.
SignalledTrace TraceUntilSignal(const TempDir& dir, const SimProcess& sim,
                                std::vector<std::string> args, int signal,
                                const std::function<bool()>& ready) {
  const std::string out = dir.File("out.txt");
  // Passed as QUORT61_PASSWORD_DIR only when the variable is not already set, since setenv is
  // called with overwrite 0.
  const std::string passwords = quort61::test::PrivatePasswordDir(dir.Path().string());
  args.insert(args.begin(), QUORT61_CLI_PATH);
  // The pointers refer into args, which lives until execv; the vector is built before fork so the
  // child only makes system calls.
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Exit code 126 means the working folder could not be entered, 127 that execv failed.
    if (::chdir(dir.Path().c_str()) != 0) ::_exit(126);
    ::setenv("QUORT61_COM1", sim.LinkPath().c_str(), 1);
    ::setenv("QUORT61_PASSWORD_DIR", passwords.c_str(), 0);
    // Both output streams go to one file, truncated for each run.
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, STDOUT_FILENO);
    ::dup2(fd, STDERR_FILENO);
    ::execv(QUORT61_CLI_PATH, argv.data());
    ::_exit(127);
  }
  SignalledTrace result;
  // A failed fork returns a result with ended false.
  if (pid < 0) return result;
  // The signal is sent even if ready never becomes true within 20 s.
  const auto notLater = std::chrono::steady_clock::now() + 20s;
  while (!ready() && std::chrono::steady_clock::now() < notLater) std::this_thread::sleep_for(10ms);
  const auto signalled = std::chrono::steady_clock::now();
  ::kill(pid, signal);
  const auto giveUp = signalled + 20s;
  while (!result.ended && std::chrono::steady_clock::now() < giveUp) {
    // WNOHANG lets the loop keep checking the give-up time; the child is polled every 10 ms.
    if (::waitpid(pid, &result.status, WNOHANG) == pid) result.ended = true;
    else std::this_thread::sleep_for(10ms);
  }
  // Measured from just before kill, so it includes up to one 10 ms polling step.
  result.stopTook = std::chrono::steady_clock::now() - signalled;
  // A child still running is killed and reaped with a blocking wait, so none is left behind.
  if (!result.ended) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &result.status, 0);
  }
  result.output = test::ReadFileBytes(out);
  return result;
}

TEST_F(TraceCliTest, CtrlCSigtermAndSighupStopEarlyAndStillSave) {
  StartSim(1);
  // Running the program command once writes the settings for program 1 before any trace.
  ASSERT_EQ(Run({"program", "1"}).exitCode, 0);
  const struct {
    int signal;
    const char* cause;
  } cases[] = {{SIGINT, "Ctrl+C"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};
  for (const auto& c : cases) {
    // A while of recording: some rows, well under a hundred.
    const auto start = std::chrono::steady_clock::now();
    // -y lets each case replace the early.csv the case before it left; the signal comes 1.5 s into
    // a 60 s trace.
    const SignalledTrace r =
        TraceUntilSignal(dir, *sim, {"-y", "trace", "60", "early.csv"}, c.signal,
                         [&] { return std::chrono::steady_clock::now() - start >= 1500ms; });
    ASSERT_TRUE(r.ended) << c.cause << ": quort61 trace went on";
    // The tool must exit by itself, status 0, rather than be ended by the signal.
    ASSERT_TRUE(WIFEXITED(r.status)) << c.cause << ": " << r.output;
    EXPECT_EQ(WEXITSTATUS(r.status), 0) << c.cause << ": " << r.output;
    EXPECT_NE(r.output.find(std::string("stopped by ") + c.cause), std::string::npos) << r.output;
    const std::string text = test::ReadFileBytes(dir.File("early.csv"));
    // One to ninety-nine rows: the early stop still saved what was taken.
    EXPECT_GE(Lines(text), 2u + 1u) << c.cause;
    EXPECT_LT(Lines(text), 2u + 100u) << c.cause;
    // The column line is program 1's column list from ExpectedColumns.
    EXPECT_NE(text.find("TIME(s);A1;A2;C1;ESPE;OSSD;RES;RRO;Status\r\n"), std::string::npos);
  }
}

// A poll stuck on a silent device takes the stop between its attempts: no
// waiting out five of them, and no link failure to show for it.
TEST_F(TraceCliTest, CtrlCReachesAPollWaitingOnASilentDevice) {
  // The simulator writes its log here; the ready check scans it for "gone silent".
  const std::string log = dir.File("sim.log");
  StartSim(3, {"--silent-after", "20", "--log", log});
  ASSERT_EQ(Run({"program", "3"}).exitCode, 0);
  // Five polls of four requests, then a while of the silence.
  std::optional<std::chrono::steady_clock::time_point> silent;
  const SignalledTrace r =
      TraceUntilSignal(dir, *sim, {"trace", "60", "cut.csv"}, SIGINT, [&] {
        if (!silent && test::ReadFileBytes(log).find("gone silent") != std::string::npos)
          silent = std::chrono::steady_clock::now();
        return silent && std::chrono::steady_clock::now() - *silent >= 700ms;
      });
  ASSERT_TRUE(r.ended) << r.output;
  // The answer limit (1 s) and a pause's step, not the 7 s left of 5
  // attempts of 1.54 s: a bound well clear of both for a busy machine.
  EXPECT_LT(r.stopTook, 5s) << r.output;
  ASSERT_TRUE(WIFEXITED(r.status)) << r.output;
  EXPECT_EQ(WEXITSTATUS(r.status), 0) << r.output;
  // A stop during the silence is reported as the signal, not as a link failure.
  EXPECT_EQ(r.output.find("Communication error"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("stopped by Ctrl+C"), std::string::npos) << r.output;
  const std::string text = test::ReadFileBytes(dir.File("cut.csv"));
  // Twenty answers make five samples; a retry on a busy machine may take one.
  EXPECT_GE(Lines(text), 2u + 1u);
  EXPECT_LE(Lines(text), 2u + 5u);
}

TEST_F(TraceCliTest, AFileThatCannotBeWrittenIsRefusedBeforeRecording) {
  StartSim(4);
  // The folder does not exist, so the save cannot succeed and recording must not start.
  const test::ProcessResult r = Run({"-y", "trace", "2", "/no/such/dir/x.csv"});
  EXPECT_EQ(r.exitCode, 1);
  // No "samples in" summary means no recording took place.
  EXPECT_EQ(r.out.find("samples in"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("File /no/such/dir/x.csv could not be written"), std::string::npos) << r.err;
  // The system's error text follows the tool's own message.
  EXPECT_NE(r.err.find("No such file or directory"), std::string::npos) << r.err;

  // A folder in FILE's place is refused too.
  std::filesystem::create_directory(dir.File("folder.csv"));
  EXPECT_EQ(Run({"-y", "trace", "2", "folder.csv"}).exitCode, 1);
  // The refused folder is left in place, not removed or replaced.
  EXPECT_TRUE(std::filesystem::is_directory(dir.File("folder.csv")));
}

TEST_F(TraceCliTest, ASaveThatFailsAtTheEndKeepsTheRowsInARecoveryFile) {
  StartSim(4);
  const std::string folder = dir.File("gone");
  std::filesystem::create_directory(folder);
  // HOME points at a folder of the test's own, which receives the rows in the first case below.
  const std::string home = dir.File("home");
  std::filesystem::create_directory(home);
  // A 2 s trace into gone/x.csv; `meanwhile` runs a second into it.
  const auto traceWhile = [&](const std::function<void()>& meanwhile) {
    test::ProcessResult result;
    std::thread run([&] {
      test::ProcessRequest request;
      request.argv = {QUORT61_CLI_PATH, "trace", "2", "gone/x.csv", "--program", "4"};
      request.environment = {{"QUORT61_COM1", sim->LinkPath()}, {"HOME", home}};
      request.workingDirectory = dir.Path().string();
      result = test::RunProcess(request);
    });
    std::this_thread::sleep_for(1s);
    meanwhile();
    run.join();
    return result;
  };

  // The folder goes while the trace records: the rows go home.
  test::ProcessResult r = traceWhile([&] { std::filesystem::remove(folder); });
  EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
  const std::string recovery = home + "/x.recovered.csv";
  EXPECT_NE(r.err.find("were saved to " + recovery), std::string::npos) << r.err;
  const std::string text = test::ReadFileBytes(recovery);
  EXPECT_NE(text.find("\r\nTIME(s);ESPE;OSSD;ARES;RES;RRO;Status\r\n0000.0;"), std::string::npos);
  // The recovery file has the usual header and at least one row.
  EXPECT_GE(Lines(text), 2u + 1u);

  // The file became a folder meanwhile: the rows go beside it.
  std::filesystem::create_directory(folder);
  // The target name is taken by a folder, so the recovery file goes into the same folder beside
  // it.
  r = traceWhile([&] { std::filesystem::create_directory(folder + "/x.csv"); });
  EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
  EXPECT_NE(r.err.find("were saved to " + folder + "/x.recovered.csv"), std::string::npos) << r.err;
}

TEST_F(TraceCliTest, ATraceOfNoRowsNeverReplacesAFile) {
  StartSim(4);
  const std::string path = dir.File("keep.csv");
  // Ninety-nine rows of prepared content that must survive the failed trace unchanged.
  std::string kept = "Start Time: 07:00:00\r\nTIME(s);ESPE;OSSD;ARES;RES;RRO;Status\r\n";
  for (int r = 0; r < 99; ++r) kept += "0000.0;1;0;1;0;1;110\r\n";
  test::WriteFileBytes(path, kept);
  test::ProcessRequest request;
  request.argv = {QUORT61_CLI_PATH, "-y", "trace", "5", "keep.csv", "--program", "4"};
  // A port path that does not exist, so the link cannot open and no row is taken.
  request.environment = {{"QUORT61_COM1", dir.File("no-such-port")}};
  request.workingDirectory = dir.Path().string();
  const test::ProcessResult r = test::RunProcess(request);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("port not available"), std::string::npos) << r.err;
  // With no rows the file is left alone even though -y allowed replacing it.
  EXPECT_NE(r.err.find("No samples were taken; " + path + " was left as it was"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(test::ReadFileBytes(path), kept);
}

// Online values edited by `--online set` and not yet written are a modified
// page: the trace asks first, and records nothing unless answered Yes.
TEST_F(TraceCliTest, AnOnlineTraceAsksAboutUnwrittenEdits) {
  StartSim(3);
  // Reads the device's values into the online page before one of them is edited.
  ASSERT_EQ(Run({"--online", "read"}).exitCode, 0);
  ASSERT_EQ(Run({"--online", "set", "MUTING_MAX_TIME", "150"}).exitCode, 0);
  // Without -y the question about modified values gets no Yes, so the tool exits 1 and records
  // nothing.
  test::ProcessResult r = Run({"--online", "trace", "1", "online.csv"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("Trace activating\nThe current PC program page has been modified"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.out.find("samples in"), std::string::npos) << r.out;
  EXPECT_FALSE(std::filesystem::exists(dir.File("online.csv")));

  // With -y the question is still printed but answered Yes, and the trace runs.
  r = Run({"-y", "--online", "trace", "1", "online.csv"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_NE(r.err.find("Trace activating"), std::string::npos) << r.err;
  EXPECT_TRUE(std::filesystem::exists(dir.File("online.csv")));

  // Written: nothing to ask about.
  ASSERT_EQ(Run({"--yes", "--online", "write"}).exitCode, 0);
  r = Run({"-y", "--online", "trace", "1", "online.csv"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(r.err.find("Trace activating"), std::string::npos) << r.err;
}

TEST_F(TraceCliTest, TraceShowRefusesValuesOutOfRangeAndWarnsOfOtherSignals) {
  StartSim(1);
  // Lines here end with a lone carriage return, not CRLF, and trace-show still reads two rows.
  const std::string head = "\xEF\xBB\xBFStart Time: 10:11:12\rTIME(s);A1;A2;C1;ESPE;OSSD;RES;RRO;Status\r";
  test::WriteFileBytes(dir.File("p1.csv"), head + "0000.0;1;0;1;0;1;0;1;110\r0000.1;1;0;1;0;1;0;1;110\r");
  // The file's columns are program 1's; showing it as program 4 succeeds but lists both column
  // sets on stderr.
  test::ProcessResult r = Run({"trace-show", "p1.csv", "--program", "4"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("Rows: 2\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Start time: 10:11:12\n"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("File: A1, A2, C1, ESPE, OSSD, RES, RRO, Status\n"
                       "Page: ESPE, OSSD, ARES, RES, RRO, Status"),
            std::string::npos)
      << r.err;
  // With the matching program no "Page:" list is printed.
  r = Run({"trace-show", "p1.csv", "--program", "1"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err.find("Page:"), std::string::npos) << r.err;

  // 70000 is beyond -32768 to 65535, the range that covers both signed and unsigned 16-bit values.
  test::WriteFileBytes(dir.File("wrapped.csv"), head + "0000.0;1;0;1;0;1;0;1;70000\r");
  r = Run({"trace-show", "wrapped.csv", "--program", "1"});
  EXPECT_EQ(r.exitCode, 1);
  // Counting the start-time and column lines, the row is the file's third line, and Status is its
  // ninth column.
  EXPECT_NE(r.err.find("Line 3, column 9 (Status): 70000 is outside -32768 ... 65535."),
            std::string::npos)
      << r.err;
  // A refused file prints no summary at all.
  EXPECT_EQ(r.out.find("Rows:"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace quort61::trace
