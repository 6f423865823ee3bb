#pragma once
// The rows a chart picture needs, copied out of a trace: only the samples
// the pixel columns show, one row at a time, so a painter never holds the
// buffer for longer than one row copy.
#include <cstdint>
#include <vector>

#include "chart_view.h"

namespace quort61::chart {

// Where rows come from: the live trace buffer, or a loaded file.
class RowSource {
 public:
  virtual ~RowSource() = default;
  // Rows filled now.
  virtual int32_t RowCount() const = 0;
  // Copies `count` cells of row `row` (< a row count read before) into
  // `cells`; false when the row is no longer there (the trace was cleared).
  virtual bool ReadRow(int32_t row, int16_t* cells, int count) const = 0;
};

// Rows of a picture, ascending, each with `signalCount` cells.
struct ChartRows {
  int32_t rowCount = 0;  // rows filled when the copy began
  int signalCount = 0;
  std::vector<int32_t> rows;
  std::vector<int16_t> cells;

  const int16_t* Cells(size_t index) const {
    return &cells[index * static_cast<size_t>(signalCount)];
  }
  // Index of `sample` in `rows`, or -1.
  int64_t Find(int64_t sample) const;
};

// Chart x of pixel column `column` of a surface `pixelWidth` pixels wide.
inline double ColumnX(int w, int pixelWidth, int column) {
  return pixelWidth > 0 ? static_cast<double>(column) * w / pixelWidth : 0.0;
}

// Sample of every pixel column 0 .. pixelWidth - 1 (never decreasing).
std::vector<int64_t> ColumnSamples(const ChartView& view, int w, int pixelWidth);

// The filled rows among `samples` (sorted), read from `source`; the row
// count is read once first and later rows are left out, so the copy is
// one consistent state. A row that disappears on the way (a clear) ends
// the copy.
void CopyRows(const std::vector<int64_t>& samples, int signalCount, const RowSource& source,
              ChartRows& out);

// A RowSource over rows held in memory (a file read by trace-plot, tests).
class MemoryRows : public RowSource {
 public:
  MemoryRows(int32_t rows, int columns, std::vector<int16_t> cells)
      : rows_(rows), columns_(columns), cells_(std::move(cells)) {}
  int32_t RowCount() const override { return rows_; }
  bool ReadRow(int32_t row, int16_t* cells, int count) const override;

 private:
  int32_t rows_;
  int columns_;
  std::vector<int16_t> cells_;
};

}  // namespace quort61::chart
