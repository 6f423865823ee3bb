/*
 * Turns a trace's rows into a Value Change Dump. VcdTraceOf copies names, start time and rows out
 * of the buffer. FormatVcd writes the header and the $var definitions, then the full first row
 * under $dumpvars, and after that only the rows where some column changed. WriteVcdFile stores the
 * text through the platform's file-replace call. Value columns become 16-bit binary vectors and
 * on/off columns 1-bit wires; bitsOnly drops the vectors.
 */
#include "trace/vcd_file.h"

#include "platform/files.h"
#include "trace/signal_sets.h"

namespace quort61::trace {
namespace {

// Identifiers are letters: no reader can take one for a time ("#") or a
// keyword ("$"). 52 of them cover the 32 columns of the buffer.
std::string Identifier(size_t column) {
  // Column 0 gives 'a', 25 gives 'z', 26 gives 'A' and 51 gives 'Z'.
  const char letter = column < 26 ? static_cast<char>('a' + column)
                                  : static_cast<char>('A' + (column - 26));
  return std::string(1, letter);
}

std::string VectorValue(int16_t value) {
  // The cast keeps the two's-complement bits: -1 gives "b1111111111111111" and 100 gives
  // "b0000000001100100".
  const auto bits = static_cast<uint16_t>(value);
  std::string text = "b";
  for (int bit = 15; bit >= 0; --bit) text += (bits >> bit) & 1 ? '1' : '0';
  return text;
}

struct Column {
  size_t index;  // in the trace's rows
  bool vector;
  std::string id;
};

std::string ValueText(const Column& column, int16_t value) {
  if (column.vector) return VectorValue(value) + " " + column.id + "\n";
  // A scalar value is written directly before its identifier, while a vector needs a space between
  // them.
  return (value != 0 ? "1" : "0") + column.id + "\n";
}

}  // namespace

VcdTrace VcdTraceOf(const TraceBuffer& buffer) {
  VcdTrace trace;
  const TraceSignals signals = buffer.Signals();
  trace.program = signals.program;
  trace.names = signals.names;
  trace.startTime = buffer.StartTime();
  TraceSnapshot rows = buffer.Snapshot(0, kTraceRows);
  // The names and the rows may come from two instants: a page change in
  // between leaves a snapshot of another width.
  if (rows.signalCount != static_cast<int32_t>(trace.names.size())) return trace;
  // Reached only when the widths match, so cells holds rows x names.size() values, which is how
  // FormatVcd indexes them.
  trace.rows = rows.rows;
  trace.cells = std::move(rows.cells);
  return trace;
}

std::string FormatVcd(const VcdTrace& trace) {
  const size_t width = trace.names.size();
  std::vector<Column> columns;
  for (size_t c = 0; c < width; ++c) {
    const bool vector = IsValueColumn(trace.program, static_cast<int>(c));
    // Skipped columns keep their index, so identifiers stay tied to column numbers: with column 2
    // dropped, column 3 is still 'd'.
    if (vector && trace.bitsOnly) continue;
    columns.push_back({c, vector, Identifier(c)});
  }

  std::string out;
  if (!trace.startTime.empty()) out += "$date\n\t" + trace.startTime + "\n$end\n";
  out += "$version\n\tQUORT61-Tool\n$end\n";
  out += "$comment\n\tSignals trace of program " + std::to_string(trace.program) +
         ", one sample every 100 ms; time 0 is the start of the trace\n$end\n";
  out += "$timescale 100 ms $end\n";
  out += "$scope module QUORT61 $end\n";
  for (const Column& column : columns)
    out += std::string("$var wire ") + (column.vector ? "16 " : "1 ") + column.id + " " +
           trace.names[column.index] + " $end\n";
  out += "$upscope $end\n$enddefinitions $end\n";

  const auto cell = [&](int32_t row, size_t column) {
    return trace.cells[static_cast<size_t>(row) * width + column];
  };
  // Row 0 is read unconditionally, which relies on VcdTrace's rule of at least one row.
  out += "#" + std::to_string(trace.firstRow) + "\n$dumpvars\n";
  for (const Column& column : columns) out += ValueText(column, cell(0, column.index));
  out += "$end\n";
  for (int32_t row = 1; row < trace.rows; ++row) {
    std::string changes;
    for (const Column& column : columns) {
      const int16_t now = cell(row, column.index);
      const int16_t before = cell(row - 1, column.index);
      // A wire compares only zero against non-zero: values 2 and then 5 are no change for it,
      // while a vector column reports that change.
      const bool changed = column.vector ? now != before : (now != 0) != (before != 0);
      if (changed) changes += ValueText(column, now);
    }
    // A row in which nothing changed writes no timestamp at all.
    if (!changes.empty()) out += "#" + std::to_string(trace.firstRow + row) + "\n" + changes;
  }
  // The last sample lasts its 100 ms too.
  out += "#" + std::to_string(trace.firstRow + trace.rows) + "\n";
  return out;
}

bool WriteVcdFile(const std::string& path, const std::string& text, std::string& error) {
  return platform::ReplaceFileContents(path, text, platform::ReplaceOptions{}, error);
}

}  // namespace quort61::trace
