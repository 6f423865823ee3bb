#pragma once
// The trace buffer: 100000 rows of up to 32 signed 16-bit cells, filled by
// the sampler thread and read, cleared and loaded by the front end.
//
// Every member is safe to call from any thread. One mutex covers a row's
// cells together with the row count, so a reader never sees a row counted
// before its cells are written, and a clear or load never lands in the
// middle of a row. The lock is only held for copying: the sampler reads the
// device first and hands a finished row to AppendRow.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace quort61::trace {

inline constexpr int32_t kTraceRows = 100000;
inline constexpr int32_t kTraceColumns = 32;
// A trace stops by itself when this row is filled; the count stays here.
inline constexpr int32_t kLastTraceRow = kTraceRows - 1;

using TraceRow = std::array<int16_t, kTraceColumns>;

// Names and count of the signals of a page (program 0 .. 4).
struct TraceSignals {
  int program = -1;  // no page yet: nothing is polled
  std::vector<std::string> names;
};

// A copy of rows first .. first + rows - 1, taken under the lock.
struct TraceSnapshot {
  int32_t rowCount = 0;     // rows in the buffer when the copy was taken
  int32_t first = 0;        // first row copied
  int32_t rows = 0;         // rows copied (clamped to the row count)
  int32_t signalCount = 0;  // cells per row in `cells`
  std::vector<int16_t> cells;  // rows x signalCount, row by row

  // Cell of signal `column` (0-based) in row `row` (absolute row index,
  // first <= row < first + rows).
  int16_t Cell(int32_t row, int32_t column) const {
    return cells[static_cast<size_t>(row - first) * static_cast<size_t>(signalCount) +
                 static_cast<size_t>(column)];
  }
};

enum class AppendResult {
  Added,    // the row is counted
  Full,     // row 99999 was written and the count stays 99999: stop the trace
  Dropped,  // the page's signal set changed while the row was read
};

class TraceBuffer {
 public:
  // Allocates every cell once; nothing is allocated while sampling.
  TraceBuffer();
  TraceBuffer(const TraceBuffer&) = delete;
  TraceBuffer& operator=(const TraceBuffer&) = delete;

  // A page's signal set (its trace window is built): names, count and
  // program, every cell 0, row count 0. At most 32 names are kept.
  void SetSignals(const TraceSignals& set);
  TraceSignals Signals() const;
  int32_t SignalCount() const;
  int Program() const;

  // Every cell 0 and the row count 0; signals and start time stay.
  void Clear();

  int32_t RowCount() const;

  // "HH:MM:SS" of the last start (or of a loaded file), "" before any.
  std::string StartTime() const;
  void SetStartTime(const std::string& text);

  // Writes `row` (the page's columns) at the row count and advances it.
  // `program` is the program the row was read for; a row read for another
  // page than the one now on display is dropped.
  AppendResult AppendRow(int program, const TraceRow& row);

  // Rows [first, first + count) clamped to the rows filled, with the row
  // count of the same instant.
  TraceSnapshot Snapshot(int32_t first, int32_t count) const;
  // Same, reusing `out`'s storage (a chart redrawing often).
  void SnapshotInto(int32_t first, int32_t count, TraceSnapshot& out) const;

  // A loaded file: rows x columns cells (row by row) go to rows 0 ..
  // rows - 1, columns 0 .. columns - 1; the row count becomes `rows` and the
  // start time `startTime`. Other cells keep what they held. `rows` is at
  // most 100000, `columns` at most 32.
  void Load(const std::vector<int16_t>& cells, int32_t rows, int32_t columns,
            const std::string& startTime);

 private:
  void ClearLocked();
  int16_t* RowPointer(int32_t row) { return &cells_[static_cast<size_t>(row) * kTraceColumns]; }

  struct FreeCells {
    void operator()(int16_t* cells) const { std::free(cells); }
  };

  mutable std::mutex mutex_;
  // From calloc: the system hands over zeroed pages as they are first
  // touched, so an idle buffer costs the start-up no 6.4 MB of writes.
  std::unique_ptr<int16_t[], FreeCells> cells_;
  int32_t rowCount_ = 0;
  // Rows below this may hold non-zero cells; a clear zeroes only these.
  int32_t dirtyRows_ = 0;
  TraceSignals signals_;
  std::string startTime_;
};

}  // namespace quort61::trace
