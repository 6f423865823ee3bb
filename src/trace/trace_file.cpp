#include "trace/trace_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "common/lenient_number.h"
#include "common/text.h"
#include "config/config_file.h"
#include "config/text_file.h"
#include "platform/files.h"

namespace quort61::trace {
namespace {

constexpr std::string_view kStartTimeLabel = "Start Time: ";
constexpr size_t kStartTimeSize = 8;
constexpr size_t kReadChunk = 1 << 20;

// The leading number of a field: spaces, sign, digits; a fraction rounds
// to the nearest integer (halves to even). Low 16 bits, as the poll keeps a
// register value.
int16_t FieldValue(const char* begin, const char* end) {
  const char* p = begin;
  while (p != end && (*p == ' ' || *p == '\t')) ++p;
  const char* number = p;
  bool negative = false;
  if (p != end && (*p == '+' || *p == '-')) {
    negative = *p == '-';
    ++p;
  }
  int64_t value = 0;
  while (p != end && *p >= '0' && *p <= '9') {
    if (value < (int64_t{1} << 40)) value = value * 10 + (*p - '0');
    ++p;
  }
  if (p != end && *p == '.') {
    const double exact = LenientNumber(std::string_view(number, static_cast<size_t>(end - number)));
    value = static_cast<int64_t>(std::nearbyint(std::fmin(std::fabs(exact), 1e12)));
  }
  if (negative) value = -value;
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint64_t>(value) & 0xFFFFu));
}

// Takes lines one at a time: line 1 the start time, line 2 the names, then
// one row per line.
class TraceParser {
 public:
  TraceParser(int32_t columns, ParsedTrace& out) : out_(out) {
    out_ = ParsedTrace{};
    out_.columns = columns < 0 ? 0 : (columns > kTraceColumns ? kTraceColumns : columns);
    // Address space only: pages are touched as rows arrive, and the cells
    // never move while growing.
    out_.cells.reserve(static_cast<size_t>(kMaxLoadedRows) * static_cast<size_t>(out_.columns));
  }

  void Line(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    ++lines_;
    if (lines_ == 1) {
      if (line.size() >= kStartTimeLabel.size() + kStartTimeSize)
        out_.startTime = std::string(line.substr(kStartTimeLabel.size(), kStartTimeSize));
      return;
    }
    if (lines_ == 2) {
      out_.namesLine = std::string(line);
      return;
    }
    if (out_.rows == kMaxLoadedRows) {
      ++out_.ignoredLines;
      return;
    }
    const size_t at = out_.cells.size();
    out_.cells.resize(at + static_cast<size_t>(out_.columns), 0);
    int16_t* row = out_.cells.data() + at;
    const char* p = line.data();
    const char* end = p + line.size();
    // Field 1 is the time; `p` stays on the ";" before the next field.
    p = static_cast<const char*>(std::memchr(p, ';', line.size()));
    for (int32_t column = 0; p && column < out_.columns; ++column) {
      const char* begin = p + 1;
      // Most fields are one digit (a bit), the rest a few plain digits:
      // read them in place.
      if (end - begin >= 2 && begin[1] == ';' && static_cast<unsigned>(*begin - '0') < 10u) {
        row[column] = static_cast<int16_t>(*begin - '0');
        p = begin + 1;
        continue;
      }
      const char* q = begin;
      const bool negative = q != end && *q == '-';
      if (negative) ++q;
      const char* digits = q;
      // Six digits at most here, so the sum cannot overflow.
      const char* limit = end - q > 6 ? q + 6 : end;
      int value = 0;
      for (unsigned digit; q != limit && (digit = static_cast<unsigned>(*q - '0')) < 10u; ++q)
        value = value * 10 + static_cast<int>(digit);
      if (q != digits && (q == end || *q == ';')) {
        row[column] = static_cast<int16_t>(static_cast<uint16_t>(negative ? -value : value));
        p = q == end ? nullptr : q;
        continue;
      }
      const char* stop =
          static_cast<const char*>(std::memchr(begin, ';', static_cast<size_t>(end - begin)));
      row[column] = FieldValue(begin, stop ? stop : end);
      p = stop;
    }
    ++out_.rows;
  }

 private:
  ParsedTrace& out_;
  int64_t lines_ = 0;
};

// Feeds the complete lines of `bytes` (LF ends, CR stripped by the parser);
// returns the unfinished tail.
std::string_view FeedLines(std::string_view bytes, TraceParser& parser) {
  size_t start = 0;
  for (;;) {
    const size_t end = bytes.find('\n', start);
    if (end == std::string_view::npos) return bytes.substr(start);
    parser.Line(bytes.substr(start, end - start));
    start = end + 1;
  }
}

std::string SystemReason(int error) { return std::strerror(error); }

std::string HomeDirectory() {
  const char* home = std::getenv("HOME");
  return home ? home : "";
}

std::string Absolute(const std::string& path) {
  std::error_code ec;
  auto absolute = std::filesystem::absolute(path, ec);
  return ec ? path : absolute.lexically_normal().string();
}

// TRACE_FILE proposed in the dialog, or `chosenPath`; "" when cancelled.
std::string ChooseTraceFile(ToolState& state, UserDialogs& dialogs, FileDialogKind kind,
                            const char* title, const std::string& chosenPath) {
  std::string path = chosenPath;
  if (path.empty()) {
    path = config::ReadItem(state, dialogs, state.configFile, kTraceFileItem);
    if (state.ending) return {};
    const FileDialogRequest request{kind, title, HomeDirectory(), kTraceFilter, "csv"};
    if (!dialogs.FileDialog(request, path)) return {};
  }
  return path.empty() ? std::string() : Absolute(path);
}

// Writes `value` at `p` and returns the end; most cells are 0 or 1.
char* PutNumber(char* p, int value) {
  if (value >= 0 && value <= 9) {
    *p = static_cast<char>('0' + value);
    return p + 1;
  }
  return std::to_chars(p, p + 8, value).ptr;
}

}  // namespace

std::string FormatTraceFile(const std::string& startTime, const std::vector<std::string>& names,
                            const TraceSnapshot& rows) {
  std::string out;
  const size_t columns = std::min(names.size(), static_cast<size_t>(rows.signalCount));
  out.reserve(64 + names.size() * 8 + static_cast<size_t>(rows.rows) * (8 + 7 * names.size()));
  out.append(kStartTimeLabel).append(startTime).append("\r\n");
  out.append("TIME(s)");
  for (const auto& name : names) out.append(";").append(name);
  out.append("\r\n");
  // One row: "9999.9", then ";-32768" per signal, then CR LF.
  std::vector<char> line(16 + names.size() * 8);
  for (int32_t r = 0; r < rows.rows; ++r) {
    const int32_t row = rows.first + r;
    char* p = line.data();
    // "0000.0": four or more integer digits, one decimal.
    const int whole = row / 10;
    for (int scale = 1000; scale > 1 && whole < scale; scale /= 10) *p++ = '0';
    p = PutNumber(p, whole);
    *p++ = '.';
    *p++ = static_cast<char>('0' + row % 10);
    const int16_t* cells =
        rows.cells.data() + static_cast<size_t>(r) * static_cast<size_t>(rows.signalCount);
    for (size_t c = 0; c < names.size(); ++c) {
      *p++ = ';';
      p = PutNumber(p, c < columns ? cells[c] : 0);
    }
    *p++ = '\r';
    *p++ = '\n';
    out.append(line.data(), static_cast<size_t>(p - line.data()));
  }
  return out;
}

void ParseTraceText(std::string_view bytes, int32_t columns, ParsedTrace& out) {
  TraceParser parser(columns, out);
  const std::string_view tail = FeedLines(bytes, parser);
  if (!tail.empty()) parser.Line(tail);
}

bool ReadTraceFile(const std::string& path, int32_t columns, ParsedTrace& out, std::string& error) {
  const int fd = platform::OpenForReading(path);
  if (fd < 0) {
    error = SystemReason(errno);
    return false;
  }
  TraceParser parser(columns, out);
  auto chunk = std::make_unique<char[]>(kReadChunk);
  std::string carry;
  for (;;) {
    const ssize_t n = ::read(fd, chunk.get(), kReadChunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = SystemReason(errno);
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    std::string_view bytes(chunk.get(), static_cast<size_t>(n));
    if (!carry.empty()) {
      // Finish the line the previous chunk ended in.
      const size_t end = bytes.find('\n');
      if (end == std::string_view::npos) {
        carry.append(bytes);
        continue;
      }
      carry.append(bytes.substr(0, end));
      parser.Line(carry);
      carry.clear();
      bytes.remove_prefix(end + 1);
    }
    carry.assign(FeedLines(bytes, parser));
  }
  ::close(fd);
  if (!carry.empty()) parser.Line(carry);
  return true;
}

bool WriteTraceFile(const std::string& path, const std::string& text, std::string& error) {
  return config::WriteFileAtomically(path, text, error);
}

TraceFileResult SaveTrace(ToolState& state, UserDialogs& dialogs, TraceBuffer& buffer,
                          const std::string& chosenPath) {
  TraceFileResult result;
  if (state.traceRunning) return result;
  const std::string path =
      ChooseTraceFile(state, dialogs, FileDialogKind::Save, kSaveTraceTitle, chosenPath);
  if (path.empty()) return result;
  result.path = path;
  if (config::FileExists(path) &&
      dialogs.AskOkCancel(kSaveTraceTitle, "File already exist." + kCr2 +
                                               "Replace existing copy of this file?" + kCr1 +
                                               path))
    return result;
  config::WriteItem(state, dialogs, state.configFile, kTraceFileItem, path);
  if (state.ending) return result;

  const TraceSignals signals = buffer.Signals();
  const TraceSnapshot rows = buffer.Snapshot(0, kTraceRows);
  std::string error;
  if (!WriteTraceFile(path, FormatTraceFile(buffer.StartTime(), signals.names, rows), error)) {
    dialogs.ShowError(kSaveTraceTitle, "File " + path + " could not be written", error);
    return result;
  }
  result.done = true;
  result.rows = rows.rows;
  return result;
}

TraceFileResult LoadTrace(ToolState& state, UserDialogs& dialogs, TraceBuffer& buffer,
                          const std::string& chosenPath) {
  TraceFileResult result;
  if (state.traceRunning) return result;
  const std::string path =
      ChooseTraceFile(state, dialogs, FileDialogKind::Open, kLoadTraceTitle, chosenPath);
  if (path.empty()) return result;
  result.path = path;
  if (!config::FileExists(path)) {
    dialogs.AskOkCancel(kLoadTraceTitle, "File not found:" + kCr1 + path);
    return result;
  }
  config::WriteItem(state, dialogs, state.configFile, kTraceFileItem, path);
  if (state.ending) return result;

  ParsedTrace parsed;
  std::string error;
  if (!ReadTraceFile(path, buffer.SignalCount(), parsed, error)) {
    dialogs.ShowError(kLoadTraceTitle, "File " + path + " could not be read", error);
    return result;
  }
  buffer.Load(parsed.cells, parsed.rows, parsed.columns, parsed.startTime);
  if (parsed.ignoredLines > 0)
    dialogs.ShowWarning(kLoadTraceTitle,
                        "File " + path + " holds more samples than the trace buffer." + kCr2 +
                            "The first " + std::to_string(kMaxLoadedRows) +
                            " were loaded; " + std::to_string(parsed.ignoredLines) +
                            " lines were ignored.");
  result.done = true;
  result.rows = parsed.rows;
  return result;
}

}  // namespace quort61::trace
