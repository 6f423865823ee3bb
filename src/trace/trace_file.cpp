#include "trace/trace_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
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
// to the nearest integer (halves to even). Not yet limited to a cell's range.
int64_t FieldValue(const char* begin, const char* end) {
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
  return negative ? -value : value;
}

// Takes lines one at a time: line 1 the start time, line 2 the names, then
// one row per line. A line it refuses stops the reading with Error() set.
class TraceParser {
 public:
  TraceParser(int32_t columns, ParsedTrace& out) : out_(out) {
    out_ = ParsedTrace{};
    out_.columns = columns < 0 ? 0 : (columns > kTraceColumns ? kTraceColumns : columns);
    // Address space only: pages are touched as rows arrive, and the cells
    // never move while growing.
    out_.cells.reserve(static_cast<size_t>(kMaxLoadedRows) * static_cast<size_t>(out_.columns));
  }

  const std::string& Error() const { return error_; }
  // Line 2 is read: a caller after the names only may stop.
  bool HasNames() const { return lines_ >= 2; }

  bool Line(std::string_view line) {
    ++lines_;
    if (line.size() > kMaxTraceLine) {
      error_ = "Line " + std::to_string(lines_) + " is longer than " +
               std::to_string(kMaxTraceLine) + " characters: this is not a trace file.";
      return false;
    }
    if (lines_ == 1) {
      if (line.size() >= kStartTimeLabel.size() + kStartTimeSize)
        out_.startTime = std::string(line.substr(kStartTimeLabel.size(), kStartTimeSize));
      return true;
    }
    if (lines_ == 2) {
      // The fields after the time's caption.
      for (size_t at = line.find(';'); at != std::string_view::npos;) {
        const size_t next = line.find(';', at + 1);
        out_.names.emplace_back(
            line.substr(at + 1, next == std::string_view::npos ? next : next - at - 1));
        at = next;
      }
      return true;
    }
    if (out_.rows == kMaxLoadedRows) {
      ++out_.ignoredLines;
      return true;
    }
    // Filled here and appended whole: growing the cells first would
    // zero-fill each row only to overwrite it.
    int16_t row[kTraceColumns] = {};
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
      int64_t value = 0;
      for (unsigned digit; q != limit && (digit = static_cast<unsigned>(*q - '0')) < 10u; ++q)
        value = value * 10 + digit;
      const char* stop = nullptr;
      if (q != digits && (q == end || *q == ';')) {
        if (negative) value = -value;
        stop = q == end ? nullptr : q;
      } else {
        stop = static_cast<const char*>(std::memchr(begin, ';', static_cast<size_t>(end - begin)));
        value = FieldValue(begin, stop ? stop : end);
      }
      // A cell holds a register's 16 bits, read as signed or unsigned;
      // anything else would show as some other value.
      if (value < kMinCellValue || value > kMaxCellValue) {
        const char* fieldEnd = stop ? stop : end;
        Refuse(column, std::string_view(begin, static_cast<size_t>(fieldEnd - begin)));
        return false;
      }
      row[column] =
          static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint64_t>(value) & 0xFFFFu));
      p = stop;
    }
    out_.cells.insert(out_.cells.end(), row, row + out_.columns);
    ++out_.rows;
    return true;
  }

 private:
  void Refuse(int32_t column, std::string_view field) {
    // Column 1 is the time.
    error_ = "Line " + std::to_string(lines_) + ", column " + std::to_string(column + 2);
    if (static_cast<size_t>(column) < out_.names.size())
      error_ += " (" + out_.names[static_cast<size_t>(column)] + ")";
    error_ += ": " + std::string(field) + " is outside " + std::to_string(kMinCellValue) +
              " ... " + std::to_string(kMaxCellValue) + ".";
  }

  ParsedTrace& out_;
  int64_t lines_ = 0;
  std::string error_;
};

// Cuts bytes, in as many pieces as they come, into lines ended by CR, LF or
// CR LF, without a UTF-8 byte order mark at the start, for the parser.
class LineSplitter {
 public:
  explicit LineSplitter(TraceParser& parser) : parser_(parser) {}

  // False once the parser refused a line.
  bool Feed(std::string_view bytes) {
    if (first_) {
      first_ = false;
      if (bytes.substr(0, kByteOrderMark.size()) == kByteOrderMark)
        bytes.remove_prefix(kByteOrderMark.size());
    }
    if (afterCr_ && !bytes.empty() && bytes.front() == '\n') bytes.remove_prefix(1);
    afterCr_ = false;
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    while (p != end) {
      // The next LF, then a CR before it: both searches run a word at a
      // time, where a loop over the bytes would cost more than the parsing.
      const char* stop = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
      if (!stop) stop = end;
      if (const void* cr = std::memchr(p, '\r', static_cast<size_t>(stop - p)))
        stop = static_cast<const char*>(cr);
      const std::string_view piece(p, static_cast<size_t>(stop - p));
      if (stop == end) {
        // The line goes on in the next piece. One too long is refused here,
        // so a file without line ends is never held whole.
        carry_.append(piece.substr(0, kMaxTraceLine + 1 - std::min(carry_.size(), kMaxTraceLine)));
        if (carry_.size() > kMaxTraceLine) return parser_.Line(carry_);
        return true;
      }
      bool ok;
      if (carry_.empty()) {
        ok = parser_.Line(piece);
      } else {
        carry_.append(piece);
        ok = parser_.Line(carry_);
        carry_.clear();
      }
      if (!ok) return false;
      if (*stop == '\r') {
        if (stop + 1 == end) afterCr_ = true;
        else if (stop[1] == '\n') ++stop;
      }
      p = stop + 1;
    }
    return true;
  }

  // The last line, when the bytes did not end with a line end.
  bool Finish() {
    if (carry_.empty()) return true;
    const bool ok = parser_.Line(carry_);
    carry_.clear();
    return ok;
  }

 private:
  static constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  TraceParser& parser_;
  std::string carry_;
  bool first_ = true;
  bool afterCr_ = false;
};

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

bool ParseTraceText(std::string_view bytes, int32_t columns, ParsedTrace& out,
                    std::string& error) {
  TraceParser parser(columns, out);
  LineSplitter lines(parser);
  if (lines.Feed(bytes) && lines.Finish()) return true;
  error = parser.Error();
  return false;
}

std::vector<std::string> TraceNamesOf(std::string_view bytes) {
  ParsedTrace names;
  TraceParser parser(0, names);
  LineSplitter lines(parser);
  // Only the first two lines are wanted.
  constexpr size_t kPiece = 4096;
  for (size_t at = 0; at < bytes.size() && !parser.HasNames(); at += kPiece)
    if (!lines.Feed(bytes.substr(at, kPiece))) return {};
  if (!parser.HasNames() && !lines.Finish()) return {};
  return names.names;
}

bool ReadTraceFile(const std::string& path, int32_t columns, ParsedTrace& out, std::string& error) {
  const int fd = platform::OpenForReading(path);
  if (fd < 0) {
    error = SystemReason(errno);
    return false;
  }
  TraceParser parser(columns, out);
  LineSplitter lines(parser);
  auto chunk = std::make_unique<char[]>(kReadChunk);
  bool ok = true;
  for (;;) {
    const ssize_t n = ::read(fd, chunk.get(), kReadChunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = SystemReason(errno);
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    ok = lines.Feed(std::string_view(chunk.get(), static_cast<size_t>(n)));
    if (!ok) break;
  }
  ::close(fd);
  if (ok) ok = lines.Finish();
  if (!ok) error = parser.Error();
  return ok;
}

std::string NamesMismatchText(const std::string& path, const ParsedTrace& parsed,
                              const std::vector<std::string>& pageNames) {
  if (parsed.names == pageNames) return {};
  const auto list = [](const std::vector<std::string>& names) {
    std::string text;
    for (const auto& name : names) text += (text.empty() ? "" : ", ") + name;
    return text.empty() ? std::string("none") : text;
  };
  return "The signals of " + path + " are not those of the page on display." + kCr2 +
         "File: " + list(parsed.names) + kCr1 + "Page: " + list(pageNames) + kCr2 +
         "Its columns are shown under the page's names.";
}

bool WriteTraceFile(const std::string& path, const std::string& text, std::string& error) {
  return config::WriteFileAtomically(path, text, error);
}

bool CheckTraceFileWritable(const std::string& path, std::string& error) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    error = SystemReason(EISDIR);
    return false;
  }
  platform::ReplaceOptions probe;
  probe.probeOnly = true;
  return platform::ReplaceFileContents(path, std::string(), probe, error);
}

std::string SaveRecoveryCopy(const std::string& path, const std::string& text,
                             std::string& error) {
  const std::filesystem::path target(path);
  const std::string stem = target.stem().string();
  std::vector<std::filesystem::path> folders{target.parent_path()};
  if (const std::string home = platform::HomeDirectory(); !home.empty()) folders.emplace_back(home);
  constexpr int kNamesTried = 100;
  for (const auto& folder : folders) {
    for (int n = 1; n <= kNamesTried; ++n) {
      const std::string name =
          stem + ".recovered" + (n == 1 ? std::string() : "-" + std::to_string(n)) + ".csv";
      const std::string candidate = (folder / name).string();
      if (config::FileExists(candidate)) continue;
      if (config::WriteFileAtomically(candidate, text, error)) return candidate;
      break;  // this folder takes nothing: try the next
    }
  }
  if (error.empty()) error = "no free recovery file name";
  return {};
}

std::string ReplaceTraceQuestion(const std::string& path) {
  return "File already exist." + kCr2 + "Replace existing copy of this file?" + kCr1 + path;
}

TraceFileResult SaveTrace(ToolState& state, UserDialogs& dialogs, TraceBuffer& buffer,
                          const std::string& chosenPath, bool replaceConfirmed) {
  TraceFileResult result;
  if (state.traceRunning) return result;
  const std::string path =
      ChooseTraceFile(state, dialogs, FileDialogKind::Save, kSaveTraceTitle, chosenPath);
  if (path.empty()) return result;
  result.path = path;
  if (!replaceConfirmed && config::FileExists(path) &&
      dialogs.AskOkCancel(kSaveTraceTitle, ReplaceTraceQuestion(path)))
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
  if (const std::string mismatch = NamesMismatchText(path, parsed, buffer.Signals().names);
      !mismatch.empty())
    dialogs.ShowWarning(kLoadTraceTitle, mismatch);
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
