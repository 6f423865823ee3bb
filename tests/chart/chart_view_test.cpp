/*
 * Tests the arithmetic behind the chart: page rectangles and row heights, time labels, and the
 * mapping between x and sample. It also covers view moves and span steps, the clock time of a
 * sample, and the cursor readout. CopyRows is tested too; it reads from a RowSource only the rows
 * the pixel columns show. A view is a centre sample and a span in seconds at ten samples per
 * second, so {500, 100} covers samples 0 to 1000.
 */
#include "chart_view.h"

#include <gtest/gtest.h>

#include "chart_rows.h"

namespace quort61::chart {
namespace {

std::vector<std::string> LabelTexts(const ChartView& view, int w) {
  std::vector<std::string> texts;
  for (const TimeLabel& label : TimeLabels(view, w)) texts.push_back(label.text);
  return texts;
}

TEST(ChartGeometryTest, PagesHaveTheirRowsAndRectangles) {
  struct Case {
    int program, signals, minSpan, y, h, rowHeight;
  };
  for (const Case& c : {Case{0, 27, 1, 6, 415, 15}, Case{1, 8, 10, 236, 130, 15},
                        Case{2, 8, 10, 236, 130, 15}, Case{3, 10, 10, 236, 160, 15},
                        Case{4, 6, 10, 236, 100, 15}}) {
    SCOPED_TRACE(c.program);
    // Row height is (h - 10) / signals: program 0 gives 405 / 27 = 15, program 3 gives 150 / 10 =
    // 15, and program 4 gives 90 / 6 = 15.
    const ChartGeometry g = PageChartGeometry(c.program);
    EXPECT_EQ(g.signalCount, c.signals);
    EXPECT_EQ(g.minSpan, c.minSpan);
    EXPECT_EQ(g.x, 115);
    EXPECT_EQ(g.y, c.y);
    EXPECT_EQ(g.w, 480);
    EXPECT_EQ(g.h, c.h);
    EXPECT_EQ(g.RowHeight(), c.rowHeight);
  }
  // (h - 10) / n rounded, not truncated: 100 / 7 = 14.3, 100 / 6 = 16.7.
  EXPECT_EQ((ChartGeometry{7, 1, 0, 0, 480, 110}).RowHeight(), 14);
  EXPECT_EQ((ChartGeometry{6, 1, 0, 0, 480, 110}).RowHeight(), 17);
}

TEST(ChartViewTest, LabelsRunFromTheLeftEdgeToTheRightEdge) {
  // Labels fall every tenth of the width, 48 units apart, so label 3 sits at 144. The first label
  // is anchored left at 1 and the last right at 480.
  EXPECT_EQ(LabelTexts({500, 100}, 480),
            (std::vector<std::string>{"0.0", "10.0", "20.0", "30.0", "40.0", "50.0", "60.0",
                                      "70.0", "80.0", "90.0", "100.0"}));
  // An empty chart at span 1 and a moved view with tenths.
  EXPECT_EQ(LabelTexts({5, 1}, 480).back(), "1.0");
  EXPECT_EQ(LabelTexts({5, 1}, 480)[1], "0.1");
  // View {1235, 3} covers samples 1220 to 1250, so the labels run from 122.0 to 125.0.
  EXPECT_EQ(LabelTexts({1235, 3}, 480).front(), "122.0");
  EXPECT_EQ(LabelTexts({1235, 3}, 480).back(), "125.0");
  const std::vector<TimeLabel> labels = TimeLabels({500, 100}, 480);
  EXPECT_EQ(labels.front().anchor, TimeLabel::Anchor::Left);
  EXPECT_DOUBLE_EQ(labels.front().x, 1);
  EXPECT_DOUBLE_EQ(labels[3].x, 144);
  EXPECT_EQ(labels.back().anchor, TimeLabel::Anchor::Right);
  EXPECT_DOUBLE_EQ(labels.back().x, 480);
}

TEST(ChartViewTest, SampleUnderAnXAndBack) {
  const ChartView view{500, 100};
  EXPECT_EQ(SampleAt(view, 480, 0), 0);
  // At span 100 each unit is 1000 / 480 samples: x 240 gives sample 500, and sample 750 maps back
  // to 750 x 0.48 = 360.
  EXPECT_EQ(SampleAt(view, 480, 240), 500);
  EXPECT_EQ(SampleAt(view, 480, 479), 998);  // 997.9
  EXPECT_EQ(SampleAt(view, 480, 480), 1000);
  EXPECT_DOUBLE_EQ(XOfSample(view, 480, 750), 360);
  // Span 1: ten samples, 48 units each; halves round away from zero.
  EXPECT_EQ(SampleAt({5, 1}, 480, 23.9), 0);
  EXPECT_EQ(SampleAt({5, 1}, 480, 24), 1);
}

TEST(ChartViewTest, LeftClickCentresTheClickedTime) {
  // The right quarter: 25 s later.
  EXPECT_EQ(CentredAt({500, 100}, 480, 360).centre, 750);
  EXPECT_EQ(CentredAt({750, 100}, 480, 120).centre, 500);
  // Never before the start.
  EXPECT_EQ(CentredAt({500, 100}, 480, 0).centre, 500);
  EXPECT_EQ(CentredAt({700, 100}, 480, 0).centre, 500);
}

TEST(ChartViewTest, EndBringsTheNewestSamplesToTheMiddle) {
  // AtEnd centres on the row count, but no lower than half the view: 300 rows at span 100 give
  // 500. AtStart puts the centre at half the view, which is 100 at span 20.
  EXPECT_EQ(AtEnd({500, 100}, 300).centre, 500);  // 30 s at span 100
  EXPECT_EQ(AtEnd({500, 100}, 1234).centre, 1234);
  EXPECT_EQ(AtEnd({9000, 100}, 0).centre, 500);
  EXPECT_EQ(AtStart({9000, 20}).centre, 100);
  EXPECT_EQ(WithSpan({300, 100}, 10).centre, 300);
  // WithSpan keeps the centre unless the new span needs a larger one: centre 300 falls short of
  // the 500 that span 100 needs.
  EXPECT_EQ(WithSpan({300, 10}, 100).centre, 500);
}

TEST(ChartViewTest, ZoomAllHalvesToEven) {
  struct Case {
    int32_t rows;
    int span;
  };
  for (const Case& c : {Case{0, 1}, Case{10, 1}, Case{11, 1}, Case{15, 2}, Case{25, 2},
                        Case{26, 3}, Case{35, 4}, Case{300, 30}, Case{99999, 10000}}) {
    SCOPED_TRACE(c.rows);
    // ZoomAllSpan is rows / 10 rounded half to even, at least 1. For example, 15 and 25 both give
    // 2, 35 gives 4, and 0 rows still give 1.
    EXPECT_EQ(ZoomAllSpan(c.rows), c.span);
  }
  // A loaded file takes rows / 10 as it rounds, 0 included.
  EXPECT_EQ(LoadedSpan(0), 0);
  EXPECT_EQ(LoadedSpan(5), 0);
  EXPECT_EQ(LoadedSpan(6), 1);
  EXPECT_EQ(LoadedSpan(15), 2);
  EXPECT_EQ(LoadedSpan(25), 2);
}

TEST(ChartViewTest, StepButtonsWalkTheDecades) {
  std::vector<int> up{9};
  while (up.back() < 200) up.push_back(SpanStepUp(up.back()));
  EXPECT_EQ(up, (std::vector<int>{9, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 200}));
  std::vector<int> down{200};
  while (down.back() > 9) down.push_back(SpanStepDown(down.back(), 1));
  EXPECT_EQ(down, (std::vector<int>{200, 100, 90, 80, 70, 60, 50, 40, 30, 20, 10, 9}));
  EXPECT_EQ(SpanStepUp(9000), 10000);
  EXPECT_EQ(SpanStepUp(10000), 10000);
  EXPECT_EQ(SpanStepUp(9999), 10000);
  // The second argument is a floor: with it at 10, span 10 cannot go down.
  EXPECT_EQ(SpanStepDown(10, 10), 10);
  EXPECT_EQ(SpanStepDown(1, 1), 1);
  EXPECT_EQ(SpanStepDown(10000, 1), 9000);
}

TEST(ChartViewTest, ClockTimeOfASample) {
  EXPECT_EQ(SampleClockTime("14:05:33", 7), "14:05:33.70");
  // Samples are tenths of a second added to the start time: 275 is 27.5 s, carrying 14:05:33 into
  // 14:06:00.50.
  EXPECT_EQ(SampleClockTime("14:05:33", 275), "14:06:00.50");
  EXPECT_EQ(SampleClockTime("23:59:59", 15), "24:00:00.50");  // not wrapped
  EXPECT_EQ(SampleClockTime("", 12), "00:00:01.20");
  // Fields that do not parse count as 0, so the hour here is 0 while minutes and seconds keep 5
  // and 3.
  EXPECT_EQ(SampleClockTime("x9:05:3", 0), "00:05:03.00");
}

TEST(ChartViewTest, CursorReadoutReadsOnlyFilledRows) {
  const std::vector<std::string> names{"A1", "ESPE", "Status"};
  const int16_t row[] = {1, 0, 130};
  const CursorReadout inside =
      MakeCursorReadout({500, 100}, 480, 240, names, row, true, "14:05:33");
  EXPECT_EQ(inside.sample, 500);
  EXPECT_EQ(inside.lines,
            (std::vector<std::string>{"A1 = 1", "ESPE = 0", "Status = Muting"}));
  EXPECT_EQ(inside.clock, " 14:06:23.00 ");

  const CursorReadout beyond =
      MakeCursorReadout({200000, 100}, 480, 240, names, nullptr, false, "14:05:33");
  EXPECT_EQ(beyond.lines, names);
  EXPECT_EQ(beyond.clock, " 19:38:53.00 ");

  EXPECT_TRUE(SampleReadable(0, 1));
  EXPECT_FALSE(SampleReadable(1, 1));
  EXPECT_FALSE(SampleReadable(-1, 5));
  // A sample is readable only when it is at least 0 and below the row count, and 100000 is refused
  // even with 100001 rows.
  EXPECT_FALSE(SampleReadable(100000, 100001));
}

// A source that counts its reads and can be cleared under the copy.
class CountingRows : public RowSource {
 public:
  explicit CountingRows(int32_t rows) : rows_(rows) {}
  int32_t RowCount() const override { return rows_; }
  bool ReadRow(int32_t row, int16_t* cells, int count) const override {
    // ReadRow is const, so the read counter is mutable.
    ++reads;
    // Rows from clearAfter on fail, as if the buffer were cleared during the copy.
    if (row >= clearAfter) return false;
    // Cell c of row r holds (r mod 3000) x 10 + c, so row 49500 gives 1500 x 10 + 2 = 15002 in
    // cell 2.
    for (int c = 0; c < count; ++c) cells[c] = static_cast<int16_t>(row % 3000 * 10 + c);
    return true;
  }
  mutable int reads = 0;
  int32_t clearAfter = INT32_MAX;

 private:
  int32_t rows_;
};

TEST(ChartRowsTest, CopiesOnlyTheFilledRowsThePixelColumnsShow) {
  // 800 columns over span 100 (1000 samples) read at most 800 rows.
  CountingRows source(99999);
  ChartRows rows;
  // 800 columns over samples 49500 to 50500 pick at most one row per column.
  CopyRows(ColumnSamples({50000, 100}, 480, 800), 3, source, rows);
  EXPECT_LE(source.reads, 800);
  EXPECT_EQ(rows.rows.front(), 49500);
  EXPECT_LT(rows.rows.back(), 50500);
  EXPECT_TRUE(std::is_sorted(rows.rows.begin(), rows.rows.end()));
  EXPECT_EQ(rows.Cells(static_cast<size_t>(rows.Find(49500)))[2], 15002);

  // Span 1 on 800 columns: each of the 11 samples is read once.
  CountingRows few(20);
  CopyRows(ColumnSamples({5, 1}, 480, 800), 2, few, rows);
  // Span 1 shows samples 0 to 10 inclusive, 11 rows, fewer than the columns, so each row is read
  // once.
  EXPECT_EQ(few.reads, 11);
  EXPECT_EQ(rows.rows.size(), 11u);

  // Past the filled rows nothing is read; a row that vanished ends the copy.
  CountingRows short_(3);
  CopyRows(ColumnSamples({50, 10}, 480, 480), 2, short_, rows);
  EXPECT_EQ(rows.rows, (std::vector<int32_t>{0, 1, 2}));
  CountingRows cleared(1000);
  cleared.clearAfter = 10;
  CopyRows(ColumnSamples({50, 10}, 480, 480), 2, cleared, rows);
  // The failed read at row 10 ends the copy and sets rowCount to 10, so Find of a later row gives
  // -1.
  EXPECT_EQ(rows.rows.size(), 10u);
  EXPECT_EQ(rows.rowCount, 10);
  EXPECT_EQ(rows.Find(11), -1);
}

}  // namespace
}  // namespace quort61::chart
