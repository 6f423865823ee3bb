/*
 * Stores trace rows in one fixed block of 100000 x 32 cells, each row at a fixed offset. The row
 * count, dirty-row mark, signal set and start time are all guarded by one mutex. SetSignals and
 * Clear reset the rows, AppendRow adds one at the count, Snapshot copies a range out, and Load
 * overwrites rows from a parsed file. Only the first SignalCount cells of a row are ever copied
 * out.
 */
#include "trace/trace_buffer.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace quort61::trace {

TraceBuffer::TraceBuffer()
    : cells_(static_cast<int16_t*>(
          std::calloc(static_cast<size_t>(kTraceRows) * kTraceColumns, sizeof(int16_t)))) {
  // calloc returns null on failure instead of throwing, so the failure is turned into the
  // exception new would raise.
  if (!cells_) throw std::bad_alloc();
}

void TraceBuffer::SetSignals(const TraceSignals& signals) {
  TraceSignals kept = signals;
  // Trimmed before the lock is taken, so the copy's work is not done while the mutex is held.
  if (kept.names.size() > static_cast<size_t>(kTraceColumns)) kept.names.resize(kTraceColumns);
  std::lock_guard lock(mutex_);
  signals_ = std::move(kept);
  ClearLocked();
}

TraceSignals TraceBuffer::Signals() const {
  std::lock_guard lock(mutex_);
  return signals_;
}

int32_t TraceBuffer::SignalCount() const {
  std::lock_guard lock(mutex_);
  return static_cast<int32_t>(signals_.names.size());
}

int TraceBuffer::Program() const {
  std::lock_guard lock(mutex_);
  return signals_.program;
}

void TraceBuffer::Clear() {
  std::lock_guard lock(mutex_);
  ClearLocked();
}

void TraceBuffer::ClearLocked() {
  // E.g. after 3 rows only 3 x 32 x 2 = 192 bytes are zeroed, not the whole block.
  std::memset(cells_.get(), 0, static_cast<size_t>(dirtyRows_) * kTraceColumns * sizeof(int16_t));
  dirtyRows_ = 0;
  rowCount_ = 0;
}

int32_t TraceBuffer::RowCount() const {
  std::lock_guard lock(mutex_);
  return rowCount_;
}

std::string TraceBuffer::StartTime() const {
  std::lock_guard lock(mutex_);
  return startTime_;
}

void TraceBuffer::SetStartTime(const std::string& text) {
  std::lock_guard lock(mutex_);
  startTime_ = text;
}

AppendResult TraceBuffer::AppendRow(int program, const TraceRow& row) {
  std::lock_guard lock(mutex_);
  if (program != signals_.program) return AppendResult::Dropped;
  std::memcpy(RowPointer(rowCount_), row.data(), sizeof(int16_t) * kTraceColumns);
  // Marked dirty even on Full, so a later clear also zeroes row 99999.
  dirtyRows_ = std::max(dirtyRows_, rowCount_ + 1);
  // At the last row the count is not advanced, so each further call rewrites row 99999 and returns
  // Full again.
  if (rowCount_ == kLastTraceRow) return AppendResult::Full;
  ++rowCount_;
  return AppendResult::Added;
}

TraceSnapshot TraceBuffer::Snapshot(int32_t first, int32_t count) const {
  TraceSnapshot out;
  SnapshotInto(first, count, out);
  return out;
}

void TraceBuffer::SnapshotInto(int32_t first, int32_t count, TraceSnapshot& out) const {
  std::lock_guard lock(mutex_);
  const int32_t n = static_cast<int32_t>(signals_.names.size());
  const int32_t from = std::clamp(first, 0, rowCount_);
  // Summed in 64 bits, so a huge count cannot overflow. E.g. 50 rows, first 40 and count 20 give
  // from 40, to 50 and 10 rows.
  const int32_t to = count <= 0 ? from : static_cast<int32_t>(std::clamp<int64_t>(
                                             static_cast<int64_t>(from) + count, from, rowCount_));
  out.rowCount = rowCount_;
  out.first = from;
  out.rows = to - from;
  out.signalCount = n;
  out.cells.resize(static_cast<size_t>(out.rows) * static_cast<size_t>(n));
  int16_t* dest = out.cells.data();
  for (int32_t r = from; r < to; ++r) {
    // Only the page's n cells of each 32-cell row are copied, packed back to back.
    std::memcpy(dest, &cells_[static_cast<size_t>(r) * kTraceColumns],
                sizeof(int16_t) * static_cast<size_t>(n));
    dest += n;
  }
}

void TraceBuffer::Load(const std::vector<int16_t>& cells, int32_t rows, int32_t columns,
                       const std::string& startTime) {
  rows = std::clamp(rows, 0, kTraceRows);
  columns = std::clamp(columns, 0, kTraceColumns);
  // With too few cells the call returns and leaves the buffer untouched.
  if (cells.size() < static_cast<size_t>(rows) * static_cast<size_t>(columns)) return;
  std::lock_guard lock(mutex_);
  const int16_t* source = cells.data();
  // With zero columns no cells are copied, yet the row count below still becomes `rows`.
  for (int32_t r = 0; columns > 0 && r < rows; ++r) {
    std::memcpy(RowPointer(r), source, sizeof(int16_t) * static_cast<size_t>(columns));
    source += columns;
  }
  dirtyRows_ = std::max(dirtyRows_, rows);
  rowCount_ = rows;
  startTime_ = startTime;
}

}  // namespace quort61::trace
