/*
 * Turns a chart view into one sample per pixel column and copies just those rows out of a
 * RowSource into ChartRows, a flat cell array beside an ascending row index that Find searches.
 * ColumnSamples comes first: its never-decreasing output lets CopyRows drop repeats by comparing
 * each sample with the one before.
 */
#include "chart_rows.h"

#include <algorithm>
#include <utility>

namespace quort61::chart {

int64_t ChartRows::Find(int64_t sample) const {
  // Binary search, so it relies on rows being ascending, which CopyRows keeps when given sorted
  // samples.
  const auto it = std::lower_bound(rows.begin(), rows.end(), sample);
  if (it == rows.end() || *it != sample) return -1;
  return it - rows.begin();
}

std::vector<int64_t> ColumnSamples(const ChartView& view, int w, int pixelWidth) {
  std::vector<int64_t> samples(static_cast<size_t>(std::max(pixelWidth, 0)));
  for (int column = 0; column < pixelWidth; ++column)
    samples[static_cast<size_t>(column)] = SampleAt(view, w, ColumnX(w, pixelWidth, column));
  return samples;
}

void CopyRows(const std::vector<int64_t>& samples, int signalCount, const RowSource& source,
              ChartRows& out) {
  // Read once, so rows filled while the copy runs are left out.
  out.rowCount = source.RowCount();
  out.signalCount = std::clamp(signalCount, 0, 32);
  out.rows.clear();
  out.cells.clear();
  int64_t previous = -1;
  for (const int64_t sample : samples) {
    // Neighbouring pixel columns often share a sample: 3, 3, 4 copies rows 3 and 4 once each.
    if (sample == previous || !SampleReadable(sample, out.rowCount)) continue;
    previous = sample;
    const size_t at = out.cells.size();
    out.cells.resize(at + static_cast<size_t>(out.signalCount));
    if (!source.ReadRow(static_cast<int32_t>(sample), out.cells.data() + at, out.signalCount)) {
      // A lost row drops its half-filled cells and lowers rowCount to that row, so it and every
      // later row count as unfilled.
      out.cells.resize(at);
      out.rowCount = static_cast<int32_t>(sample);
      break;
    }
    out.rows.push_back(static_cast<int32_t>(sample));
  }
}

bool MemoryRows::ReadRow(int32_t row, int16_t* cells, int count) const {
  if (row < 0 || row >= rows_) return false;
  for (int column = 0; column < count; ++column)
    cells[column] = column < columns_ ? cells_[static_cast<size_t>(row) * columns_ + column] : 0;
  return true;
}

}  // namespace quort61::chart
