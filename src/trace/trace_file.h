#pragma once
// The trace file: plain 8-bit text, CR LF line ends, ";" between fields.
//
//   Start Time: 09:05:33
//   TIME(s);ESPE;OSSD;ARES;RES;RRO;Status
//   0000.0;1;0;0;0;1;100
//   0000.1;1;0;0;0;1;100
//
// One line per row, its time r / 10 s as "0000.0" (row 12345 -> 1234.5).
// A trace of no rows is the two header lines.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/tool_state.h"
#include "common/user_dialogs.h"
#include "trace/trace_buffer.h"

namespace quort61::trace {

inline constexpr const char* kSaveTraceTitle = "Save current trace to .CSV file";
inline constexpr const char* kLoadTraceTitle = "Load current trace from a .CSV file";
inline constexpr const char* kTraceFilter = "Trace file (*.csv)|*.csv";
inline constexpr const char* kTraceFileItem = "TRACE_FILE";
// Data lines a load takes at most: the buffer's rows.
inline constexpr int32_t kMaxLoadedRows = kTraceRows;
// A line longer than any the tool writes (32 values and the time are a few
// hundred characters) is refused: the file is no trace file.
inline constexpr size_t kMaxTraceLine = 64 * 1024;
// A cell is a register's 16 bits, written signed or unsigned.
inline constexpr int64_t kMinCellValue = -32768;
inline constexpr int64_t kMaxCellValue = 65535;

// The whole file for `names` and the rows of `rows` (from row 0).
std::string FormatTraceFile(const std::string& startTime, const std::vector<std::string>& names,
                            const TraceSnapshot& rows);

// A file read for a page of `columns` signals.
struct ParsedTrace {
  // Characters 13 to 20 of line 1; "" when line 1 is missing or shorter.
  std::string startTime;
  int32_t rows = 0;
  int32_t columns = 0;
  std::vector<int16_t> cells;  // rows x columns, row by row
  // The signal names of line 2 (its fields after the first).
  std::vector<std::string> names;
  // Data lines after the first 100000, not loaded.
  int64_t ignoredLines = 0;
};

// Lines end with CR, LF or CR LF; a UTF-8 byte order mark at the start is
// skipped. Field j + 1 of each data line is column j (the time is not
// read); a missing or non-numeric field gives 0, otherwise its leading
// number (rounded). False, with the line (and column) named in `error`, for
// a value outside -32768 ... 65535 or a line longer than kMaxTraceLine;
// then `out` is not to be used.
bool ParseTraceText(std::string_view bytes, int32_t columns, ParsedTrace& out,
                    std::string& error);

// The names of line 2 alone, read as ParseTraceText reads them.
std::vector<std::string> TraceNamesOf(std::string_view bytes);

// Reads and parses the file; false with the system's reason when it cannot
// be opened or read, or ParseTraceText's when it refuses it (then `out` is
// not to be used).
bool ReadTraceFile(const std::string& path, int32_t columns, ParsedTrace& out, std::string& error);

// The warning when the file's names are not the page's (both sets named);
// "" when they are.
std::string NamesMismatchText(const std::string& path, const ParsedTrace& parsed,
                              const std::vector<std::string>& pageNames);

// Writes through a temporary file renamed over `path`: a failed save leaves
// no half-written file. False with the system's reason.
bool WriteTraceFile(const std::string& path, const std::string& text, std::string& error);

// Proves, before anything is recorded, that `path` can be replaced: it is
// no folder and its temporary file can be created beside it (then removed).
// False with the system's reason.
bool CheckTraceFileWritable(const std::string& path, std::string& error);

// Where the rows go when `path` cannot take them: a new file beside it, else
// in the home folder ("run.csv" -> "run.recovered.csv", then
// "run.recovered-2.csv", ...). Its path, or "" with the last reason.
std::string SaveRecoveryCopy(const std::string& path, const std::string& text,
                             std::string& error);

// The question before an existing trace file is replaced.
std::string ReplaceTraceQuestion(const std::string& path);

struct TraceFileResult {
  bool done = false;   // saved / loaded
  int32_t rows = 0;    // rows written or loaded
  std::string path;    // the file used
};

// The "Save" button. Does nothing while a trace runs. Proposes TRACE_FILE
// in the save dialog (skipped when `chosenPath` is given, as on the command
// line), asks before replacing a file (unless `replaceConfirmed`: asked
// already), stores the path as TRACE_FILE and writes the buffer's rows with
// the page's names. A failure is shown with the file and the system's
// reason.
TraceFileResult SaveTrace(ToolState& state, UserDialogs& dialogs, TraceBuffer& buffer,
                          const std::string& chosenPath = std::string(),
                          bool replaceConfirmed = false);

// The "Load" button. Does nothing while a trace runs. A missing file is
// reported and nothing changes; otherwise TRACE_FILE is stored and the file
// read into a scratch copy first, so a failed read leaves the buffer as it
// was; a file refused by the reader is shown with its line and column. At
// most 100000 data lines are loaded; the user is told how many more were
// ignored, and when the file's signal names are not the page's. `rows` is the new row count (the chart sets its span
// from it).
TraceFileResult LoadTrace(ToolState& state, UserDialogs& dialogs, TraceBuffer& buffer,
                          const std::string& chosenPath = std::string());

}  // namespace quort61::trace
