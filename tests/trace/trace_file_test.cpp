// The trace file's bytes, its reading, and the Save / Load / Start / Clear
// commands with their questions.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "common/text.h"
#include "config/config_fixture.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"
#include "trace/signal_sets.h"
#include "trace/trace_buffer.h"
#include "trace/trace_commands.h"
#include "trace/trace_file.h"

namespace quort61::trace {
namespace {

using quort61::test::CallKind;
using quort61::test::ReadFileBytes;
using quort61::test::ScriptedDialogs;
using quort61::test::WriteFileBytes;

// Rows 0 .. values.size() / columns - 1 of a buffer showing `program`.
void Fill(TraceBuffer& buffer, int program, const std::vector<int16_t>& values,
          const std::string& startTime) {
  // The signals are set first so SignalCount is the new page's column count; the row count is
  // values.size() / columns, and integer division drops any incomplete last row.
  buffer.SetSignals(TraceSignalsOf(program));
  const int32_t columns = buffer.SignalCount();
  buffer.Load(values, static_cast<int32_t>(values.size()) / columns, columns, startTime);
}

TEST(TraceFileFormat, HeaderTimesAndNegativeValues) {
  TraceBuffer buffer;
  // Program 4 has 6 columns, so 18 values make three rows; -32768 and 32767 are the int16_t
  // extremes and must appear as signed decimals.
  Fill(buffer, 4, {1, 0, 0, 0, 1, 100, 1, 0, 0, 0, 1, -32768, 0, 1, 1, 1, 0, 32767}, "09:05:33");
  // kTraceRows asks for every row; the snapshot is cut to the rows actually filled.
  const std::string text =
      FormatTraceFile(buffer.StartTime(), buffer.Signals().names, buffer.Snapshot(0, kTraceRows));
  EXPECT_EQ(text,
            "Start Time: 09:05:33\r\n"
            "TIME(s);ESPE;OSSD;ARES;RES;RRO;Status\r\n"
            "0000.0;1;0;0;0;1;100\r\n"
            "0000.1;1;0;0;0;1;-32768\r\n"
            "0000.2;0;1;1;1;0;32767\r\n");
}

TEST(TraceFileFormat, ATraceOfNoRowsIsTheTwoHeaderLines) {
  TraceBuffer buffer;
  buffer.SetSignals(TraceSignalsOf(1));
  // With no rows, the output is just the two header lines, and an empty start time still leaves
  // the space after "Start Time:". Program 1 gives 8 names.
  EXPECT_EQ(FormatTraceFile("", buffer.Signals().names, buffer.Snapshot(0, kTraceRows)),
            "Start Time: \r\nTIME(s);A1;A2;C1;ESPE;OSSD;RES;RRO;Status\r\n");
}

TEST(TraceFileFormat, TimesAreRowsOverTenWithFourIntegerDigits) {
  const struct {
    int32_t row;
    const char* time;
  } cases[] = {{0, "0000.0"}, {9, "0000.9"}, {10, "0001.0"}, {123, "0012.3"},
               {12345, "1234.5"}, {99999, "9999.9"}};
  for (const auto& c : cases) {
    TraceSnapshot one;
    // rowCount must be above the printed row so that row `first` lies inside the filled rows.
    one.rowCount = c.row + 1;
    one.first = c.row;
    one.rows = 1;
    one.signalCount = 1;
    one.cells = {7};
    EXPECT_EQ(FormatTraceFile("", {"X"}, one), std::string("Start Time: \r\nTIME(s);X\r\n") +
                                                   c.time + ";7\r\n");
  }
}

TEST(TraceFileParse, FieldsStartTimeAndShortLines) {
  const struct {
    const char* name;
    std::string text;
    int32_t columns;
    std::string startTime;
    std::vector<int16_t> cells;
  } cases[] = {
      {"plain", "Start Time: 14:05:33\r\nTIME(s);A;B\r\n0000.0;1;-2\r\n0000.1;0;3\r\n", 2,
       "14:05:33", {1, -2, 0, 3}},
      {"LF only, no last line end", "Start Time: 01:02:03\nT\n0;4;5\n0;6;7", 2, "01:02:03",
       {4, 5, 6, 7}},
      {"short line leaves zeros", "Start Time: 01:02:03\r\nT\r\n0000.0;9\r\n0000.1\r\n\r\n", 3,
       "01:02:03", {9, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"leading numbers", "Start Time: 01:02:03\r\nT\r\n0;12abc;x; 7;-0;+4\r\n", 5, "01:02:03",
       {12, 0, 7, 0, 4}},
      {"fractions round halves to even", "Start Time: 01:02:03\r\nT\r\n0;1.5;2.5;-1.5;0.4\r\n",
       4, "01:02:03", {2, 2, -2, 0}},
      {"low 16 bits of the whole range", "Start Time: 01:02:03\r\nT\r\n0;65535;32768;-32768\r\n",
       3, "01:02:03", {-1, -32768, -32768}},
      {"CR only", "Start Time: 01:02:03\rT\r0;1;2\r0;3;4\r", 2, "01:02:03", {1, 2, 3, 4}},
      {"mixed line ends", "Start Time: 01:02:03\nT\r\n0;1;2\r0;3;4\n0;5;6", 2, "01:02:03",
       {1, 2, 3, 4, 5, 6}},
      {"byte order mark", "\xEF\xBB\xBFStart Time: 01:02:03\r\nT\r\n0;1\r\n", 1, "01:02:03",
       {1}},
      {"extra fields are not read", "Start Time: 01:02:03\r\nT\r\n0;1;2;3;4\r\n", 2, "01:02:03",
       {1, 2}},
      {"short first line", "Start Time: 01:02\r\nT\r\n0;1\r\n", 1, "", {1}},
      {"no start time", "Start Time: \r\nT\r\n", 1, "", {}},
      {"empty file", "", 4, "", {}},
      {"one line", "Start Time: 23:59:59", 4, "23:59:59", {}},
  };
  for (const auto& c : cases) {
    ParsedTrace parsed;
    std::string error;
    EXPECT_TRUE(ParseTraceText(c.text, c.columns, parsed, error)) << c.name << ": " << error;
    EXPECT_EQ(parsed.startTime, c.startTime) << c.name;
    EXPECT_EQ(parsed.cells, c.cells) << c.name;
    // Every case yields whole rows, and none of them reaches the loaded-row limit, so no line is
    // ignored.
    EXPECT_EQ(parsed.rows, static_cast<int32_t>(c.cells.size()) / c.columns) << c.name;
    EXPECT_EQ(parsed.ignoredLines, 0) << c.name;
  }
}

TEST(TraceFileParse, ValuesOutOfRangeAndOverlongLinesAreRefusedByLine) {
  const std::string head = "Start Time: 01:02:03\r\nTIME(s);A;B\r\n0;1;2\r\n";
  const struct {
    const char* name;
    std::string text;
    std::string error;
  } cases[] = {
      {"above", head + "0;70000;1\r\n",
       "Line 4, column 2 (A): 70000 is outside -32768 ... 65535."},
      {"below", head + "0;1;-32769\r\n",
       "Line 4, column 3 (B): -32769 is outside -32768 ... 65535."},
      {"many digits", head + "0;1;99999999999999999999\r\n",
       "Line 4, column 3 (B): 99999999999999999999 is outside -32768 ... 65535."},
      {"rounds above", head + "0;65535.5;0\r\n",
       "Line 4, column 2 (A): 65535.5 is outside -32768 ... 65535."},
      {"no name for the column", "Start Time: 01:02:03\nT\n0;65536\n",
       "Line 3, column 2: 65536 is outside -32768 ... 65535."},
      {"long line", head + "0;1;2" + std::string(kMaxTraceLine, ' ') + "\r\n",
       "Line 4 is longer than 65536 characters: this is not a trace file."},
      {"no line end at all", std::string(3 * kMaxTraceLine, '1'),
       "Line 1 is longer than 65536 characters: this is not a trace file."},
  };
  for (const auto& c : cases) {
    ParsedTrace parsed;
    std::string error;
    // A single bad line makes the whole parse fail; the error names the field's own text, such as
    // all twenty digits, not a converted value.
    EXPECT_FALSE(ParseTraceText(c.text, 2, parsed, error)) << c.name;
    EXPECT_EQ(error, c.error) << c.name;
  }
  // A line of exactly the limit is still read.
  ParsedTrace parsed;
  std::string error;
  // "0;1;2" is 5 characters, so padding with kMaxTraceLine - 5 spaces makes the line exactly the
  // limit. It has no line end, yet it counts as the second row; the trailing spaces after the 2 do
  // not affect its value.
  EXPECT_TRUE(ParseTraceText(head + "0;1;2" + std::string(kMaxTraceLine - 5, ' '), 2, parsed, error))
      << error;
  EXPECT_EQ(parsed.rows, 2);
}

// Command tests: default files in a fresh current directory.
class TraceCommandTest : public quort61::test::ConfigTest {
 protected:
  // Every test starts from the default settings and configuration files, so the remembered trace
  // file begins at its default.
  TraceCommandTest() { WriteDefaults(); }
  // TRACE_FILE in the configuration file is where Save and Load remember the last trace path.
  std::string TraceFileItem() { return Read(state.configFile, "TRACE_FILE"); }
  std::string File(const std::string& name) const { return dir_.File(name); }

  TraceBuffer buffer;
};

TEST_F(TraceCommandTest, SaveProposesTheLastFileAsksBeforeReplacingAndRemembersIt) {
  // Six values on program 4's page are one row. A new file needs no replace question, and the
  // chosen path becomes the remembered one.
  Fill(buffer, 4, {1, 0, 0, 0, 1, 100}, "09:05:33");
  const std::string path = File("run1.csv");
  dialogs.fileAnswers = {path};
  const TraceFileResult saved = SaveTrace(state, dialogs, buffer);
  ASSERT_TRUE(saved.done);
  EXPECT_EQ(saved.rows, 1);
  ASSERT_EQ(dialogs.fileRequests.size(), 1u);
  const FileDialogRequest& request = dialogs.fileRequests[0];
  EXPECT_EQ(request.kind, FileDialogKind::Save);
  EXPECT_EQ(request.title, "Save current trace to .CSV file");
  EXPECT_EQ(request.filter, "Trace file (*.csv)|*.csv");
  EXPECT_EQ(request.defaultExtension, "csv");
  EXPECT_EQ(TraceFileItem(), path);
  EXPECT_EQ(ReadFileBytes(path),
            "Start Time: 09:05:33\r\nTIME(s);ESPE;OSSD;ARES;RES;RRO;Status\r\n"
            "0000.0;1;0;0;0;1;100\r\n");

  // Again onto the same file: the question names it; Cancel keeps the file.
  Fill(buffer, 4, {}, "10:00:00");
  dialogs.fileAnswers = {path};
  // For this dialog script, true answers Cancel and false answers OK, so the file written before
  // must keep its 09:05:33 start time.
  dialogs.okCancelAnswers = {true};
  EXPECT_FALSE(SaveTrace(state, dialogs, buffer).done);
  const auto questions = dialogs.Of(CallKind::OkCancel);
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0].caption, "Save current trace to .CSV file");
  EXPECT_EQ(questions[0].text,
            "File already exist." + kCr2 + "Replace existing copy of this file?" + kCr1 + path);
  EXPECT_NE(ReadFileBytes(path).find("09:05:33"), std::string::npos);

  // OK replaces it.
  dialogs.okCancelAnswers = {false};
  // Passing the path skips the file dialog, but the replace question is still asked. The buffer
  // now holds 0 rows, so only the two header lines are written.
  EXPECT_TRUE(SaveTrace(state, dialogs, buffer, path).done);
  EXPECT_EQ(ReadFileBytes(path), "Start Time: 10:00:00\r\nTIME(s);ESPE;OSSD;ARES;RES;RRO;Status\r\n");
}

TEST_F(TraceCommandTest, SaveAndLoadDoNothingWhileATraceRunsOrAfterCancel) {
  Fill(buffer, 3, std::vector<int16_t>(20, 1), "09:05:33");
  // While a trace runs, both commands return before any dialog is shown.
  state.traceRunning = true;
  EXPECT_FALSE(SaveTrace(state, dialogs, buffer).done);
  EXPECT_FALSE(LoadTrace(state, dialogs, buffer).done);
  EXPECT_TRUE(dialogs.calls.empty());
  state.traceRunning = false;
  // Empty file answers act as Cancel. Program 3 has 10 columns, so the 20 values are 2 rows and
  // stay as they were, and the remembered file stays at the default QUORT61.csv.
  dialogs.fileAnswers = {"", ""};
  EXPECT_FALSE(SaveTrace(state, dialogs, buffer).done);
  EXPECT_FALSE(LoadTrace(state, dialogs, buffer).done);
  EXPECT_EQ(dialogs.Boxes().size(), 2u);
  EXPECT_EQ(buffer.RowCount(), 2);
  EXPECT_EQ(TraceFileItem(), File("QUORT61.csv"));
}

TEST_F(TraceCommandTest, SavedRowsLoadBackAsTheSameCells) {
  std::vector<int16_t> cells;
  for (int r = 0; r < 15; ++r)
    for (int c = 0; c < 27; ++c) cells.push_back(static_cast<int16_t>(c == 26 ? 200 + r : (r + c) % 2));
  cells[5] = -300;
  Fill(buffer, 0, cells, "23:59:58");
  const std::string path = File("page0.csv");
  // A given path means no file dialog, so the only file request recorded is the one from the load.
  ASSERT_TRUE(SaveTrace(state, dialogs, buffer, path).done);

  TraceBuffer other;
  other.SetSignals(TraceSignalsOf(0));
  dialogs.fileAnswers = {path};
  const TraceFileResult loaded = LoadTrace(state, dialogs, other);
  ASSERT_TRUE(loaded.done);
  EXPECT_EQ(loaded.rows, 15);
  EXPECT_EQ(other.RowCount(), 15);
  EXPECT_EQ(other.StartTime(), "23:59:58");
  EXPECT_EQ(other.Snapshot(0, kTraceRows).cells, cells);
  ASSERT_EQ(dialogs.fileRequests.size(), 1u);
  EXPECT_EQ(dialogs.fileRequests[0].title, "Load current trace from a .CSV file");
  EXPECT_EQ(dialogs.fileRequests[0].kind, FileDialogKind::Open);

  // The same file on the program 1 page: its first 8 value columns, under
  // program 1's names; the file's names are not checked.
  TraceBuffer page1;
  page1.SetSignals(TraceSignalsOf(1));
  ASSERT_TRUE(LoadTrace(state, dialogs, page1, path).done);
  const TraceSnapshot s = page1.Snapshot(0, kTraceRows);
  ASSERT_EQ(s.signalCount, 8);
  ASSERT_EQ(s.rows, 15);
  for (int32_t r = 0; r < 15; ++r)
    for (int32_t c = 0; c < 8; ++c) EXPECT_EQ(s.Cell(r, c), cells[static_cast<size_t>(r * 27 + c)]);
  EXPECT_TRUE(dialogs.Of(CallKind::Error).empty());
}

TEST_F(TraceCommandTest, AMissingOrUnreadableFileLeavesTheBufferAsItWas) {
  Fill(buffer, 4, {1, 1, 1, 1, 1, 1}, "08:00:00");
  const std::string missing = File("nothing.csv");
  dialogs.okCancelAnswers = {false};
  // The missing-file question is answered OK, and the load still reports not done.
  EXPECT_FALSE(LoadTrace(state, dialogs, buffer, missing).done);
  auto questions = dialogs.Of(CallKind::OkCancel);
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0].caption, "Load current trace from a .CSV file");
  EXPECT_EQ(questions[0].text, "File not found:" + kCr1 + missing);

  // Opens, then fails to read (as a locked or damaged file would).
  const std::string unreadable = "/proc/self/mem";
  EXPECT_FALSE(LoadTrace(state, dialogs, buffer, unreadable).done);
  const auto errors = dialogs.Of(CallKind::Error);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].caption, "Load current trace from a .CSV file");
  EXPECT_EQ(errors[0].text, "File /proc/self/mem could not be read");
  EXPECT_FALSE(errors[0].detail.empty());
  // The failed read leaves the one row, the start time and the cells exactly as Fill set them.
  EXPECT_EQ(buffer.RowCount(), 1);
  EXPECT_EQ(buffer.StartTime(), "08:00:00");
  EXPECT_EQ(buffer.Snapshot(0, 1).cells, std::vector<int16_t>(6, 1));
}

TEST_F(TraceCommandTest, AFailedSaveNamesTheFileAndLeavesNothingBehind) {
  Fill(buffer, 4, {1, 1, 1, 1, 1, 1}, "08:00:00");
  const std::string path = File("no-such-folder/trace.csv");
  EXPECT_FALSE(SaveTrace(state, dialogs, buffer, path).done);
  const auto errors = dialogs.Of(CallKind::Error);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].caption, "Save current trace to .CSV file");
  EXPECT_EQ(errors[0].text, "File " + path + " could not be written");
  // The detail carries the system's error text for the missing parent folder.
  EXPECT_NE(errors[0].detail.find("No such file"), std::string::npos);

  // A folder that refuses the temporary file keeps the old trace whole.
  const std::string locked = File("locked");
  ASSERT_EQ(::mkdir(locked.c_str(), 0700), 0);
  const std::string old = locked + "/trace.csv";
  WriteFileBytes(old, "old");
  // Mode 0500 lets the folder be read but not written, so no new file can be made beside the old
  // one; the replace question is answered OK.
  ASSERT_EQ(::chmod(locked.c_str(), 0500), 0);
  dialogs.okCancelAnswers = {false};
  const bool saved = SaveTrace(state, dialogs, buffer, old).done;
  ::chmod(locked.c_str(), 0700);
  // Root ignores permission bits, so the refusal can only be expected for other users.
  if (::geteuid() != 0) {
    EXPECT_FALSE(saved);
    EXPECT_EQ(ReadFileBytes(old), "old");
  }
  // Only the old file may remain: a failed save leaves no temporary file.
  for (const auto& entry : std::filesystem::directory_iterator(locked))
    EXPECT_EQ(entry.path().filename(), "trace.csv");
}

TEST_F(TraceCommandTest, LongFilesAreCutAtTheBufferAndTheUserIsTold) {
  // Long enough to cross the reader's chunks mid-line.
  std::string text = "Start Time: 07:00:00\r\nTIME(s);ESPE;OSSD;ARES;RES;RRO;Status\r\n";
  // Three lines beyond kMaxLoadedRows must be dropped with one warning. The values r % 30000 stay
  // inside int16_t, so no line is refused.
  const int32_t lines = kMaxLoadedRows + 3;
  for (int32_t r = 0; r < lines; ++r)
    text += "0000.0;1;0;1;0;1;" + std::to_string(r % 30000) + "\r\n";
  const std::string path = File("long.csv");
  WriteFileBytes(path, text);
  buffer.SetSignals(TraceSignalsOf(4));
  const TraceFileResult loaded = LoadTrace(state, dialogs, buffer, path);
  ASSERT_TRUE(loaded.done);
  EXPECT_EQ(loaded.rows, kMaxLoadedRows);
  EXPECT_EQ(buffer.RowCount(), kMaxLoadedRows);
  const auto warnings = dialogs.Of(CallKind::Warning);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].text.find("3 lines were ignored"), std::string::npos) << warnings[0].text;
  EXPECT_NE(warnings[0].text.find(path), std::string::npos);

  ParsedTrace whole;
  std::string error;
  // Parsing the same text directly gives the same cells and counts the 3 ignored lines, so
  // LoadTrace cuts where ParseTraceText does.
  ASSERT_TRUE(ParseTraceText(text, 6, whole, error));
  EXPECT_EQ(buffer.Snapshot(0, kTraceRows).cells, whole.cells);
  EXPECT_EQ(whole.ignoredLines, 3);
}

TEST_F(TraceCommandTest, LoadTakesAnyLineEndsAndWarnsOfAnotherPagesSignals) {
  buffer.SetSignals(TraceSignalsOf(4));
  // Saved on the program 1 page, then kept by a program that wrote CR line
  // ends and a byte order mark.
  const std::string path = File("odd.csv");
  WriteFileBytes(path,
                 "\xEF\xBB\xBFStart Time: 10:11:12\rTIME(s);A1;A2;C1;ESPE;OSSD;RES;RRO;Status\r"
                 "0000.0;1;0;1;0;1;0;1;110\r0000.1;0;1;0;1;0;1;0;130\r");
  const TraceFileResult loaded = LoadTrace(state, dialogs, buffer, path);
  ASSERT_TRUE(loaded.done);
  EXPECT_EQ(loaded.rows, 2);
  EXPECT_EQ(buffer.StartTime(), "10:11:12");
  // The file has 8 value columns, but the page has 6: row 0 keeps "1;0;1;0;1;0" and drops "1;110",
  // and row 1 keeps "0;1;0;1;0;1".
  EXPECT_EQ(buffer.Snapshot(0, 2).cells, (std::vector<int16_t>{1, 0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 1}));
  const auto warnings = dialogs.Of(CallKind::Warning);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].caption, "Load current trace from a .CSV file");
  EXPECT_EQ(warnings[0].text, "The signals of " + path + " are not those of the page on display." +
                                  kCr2 + "File: A1, A2, C1, ESPE, OSSD, RES, RRO, Status" + kCr1 +
                                  "Page: ESPE, OSSD, ARES, RES, RRO, Status" + kCr2 +
                                  "Its columns are shown under the page's names.");

  // The page's own names: nothing to say.
  dialogs.calls.clear();
  // Program 1's names match the file's header, so no warning is given.
  buffer.SetSignals(TraceSignalsOf(1));
  ASSERT_TRUE(LoadTrace(state, dialogs, buffer, path).done);
  EXPECT_TRUE(dialogs.Of(CallKind::Warning).empty());
}

TEST_F(TraceCommandTest, AValueOutOfRangeLoadsNothingAndNamesItsPlace) {
  // The buffer holds one row of ones, so a refused load can be seen to change nothing.
  Fill(buffer, 4, {1, 1, 1, 1, 1, 1}, "08:00:00");
  const std::string path = File("wrapped.csv");
  WriteFileBytes(path,
                 "Start Time: 10:11:12\r\nTIME(s);ESPE;OSSD;ARES;RES;RRO;Status\r\n"
                 "0000.0;1;0;0;0;1;110\r\n0000.1;1;0;0;0;1;70000\r\n");
  EXPECT_FALSE(LoadTrace(state, dialogs, buffer, path).done);
  const auto errors = dialogs.Of(CallKind::Error);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].text, "File " + path + " could not be read");
  EXPECT_EQ(errors[0].detail, "Line 4, column 7 (Status): 70000 is outside -32768 ... 65535.");
  EXPECT_EQ(buffer.RowCount(), 1);
  EXPECT_EQ(buffer.StartTime(), "08:00:00");
  EXPECT_EQ(buffer.Snapshot(0, 1).cells, std::vector<int16_t>(6, 1));
}

TEST_F(TraceCommandTest, StartAsksAboutAnUnwrittenPageAndClearAsksFirst) {
  Fill(buffer, 4, {1, 1, 1, 1, 1, 1}, "");
  state.pageModified = true;
  // For yes/no questions, true answers No. The trace stays stopped and the buffer keeps its row.
  dialogs.yesNoAnswers = {true};  // No
  EXPECT_FALSE(StartTrace(state, dialogs, buffer));
  EXPECT_FALSE(state.traceRunning);
  EXPECT_EQ(buffer.RowCount(), 1);
  const auto asked = dialogs.Of(CallKind::YesNo);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].caption, "Trace activating");
  EXPECT_EQ(asked[0].text,
            "The current PC program page has been modified but has not yet been written into "
            "QUORT61. Are you sure to activate Trace anyway?");

  dialogs.yesNoAnswers = {false};  // Yes
  EXPECT_TRUE(StartTrace(state, dialogs, buffer));
  EXPECT_TRUE(state.traceRunning);
  // Starting clears the buffer and stamps an 8-character hh:mm:ss start time.
  EXPECT_EQ(buffer.RowCount(), 0);
  EXPECT_EQ(buffer.StartTime().size(), 8u);
  EXPECT_EQ(buffer.StartTime()[2], ':');
  EXPECT_EQ(dialogs.LastStatus(), "Trace running...");

  // One row of 2 columns is loaded under the same start time, giving Clear something to remove.
  buffer.Load({3, 3}, 1, 2, buffer.StartTime());
  // The first clear is cancelled and keeps the row; the second is confirmed and empties the
  // buffer.
  dialogs.okCancelAnswers = {true, false};  // Cancel, then OK
  EXPECT_FALSE(ClearTrace(dialogs, buffer));
  EXPECT_EQ(buffer.RowCount(), 1);
  EXPECT_TRUE(ClearTrace(dialogs, buffer));
  EXPECT_EQ(buffer.RowCount(), 0);
  const auto clears = dialogs.Of(CallKind::OkCancel);
  ASSERT_EQ(clears.size(), 2u);
  EXPECT_EQ(clears[0].caption, "Trace buffer clear");
  EXPECT_EQ(clears[0].text, "Current trace buffer will be losted." + kCr2 + "Are you sure about this?");

  // Stopping clears the running flag and blanks the status text.
  StopTrace(state, dialogs);
  EXPECT_FALSE(state.traceRunning);
  EXPECT_EQ(dialogs.LastStatus(), "");
}

}  // namespace
}  // namespace quort61::trace
