#pragma once
// What the trace chart shows and how its controls move it, without any
// drawing: plain arithmetic the widget, the picture export and the tests
// share.
//
// Chart coordinates are dialog units of the main window: x runs 0 .. w
// across, y 0 .. h down, (0, 0) at the chart's top left. The view shows
// 10 samples per second, span seconds wide, centred on sample `centre`:
// samples centre - 5 x span .. centre + 5 x span.
#include <cstdint>
#include <string>
#include <vector>

namespace quort61::chart {

inline constexpr int kMaxSpan = 10000;      // seconds
inline constexpr int kDefaultSpan = 100;    // TRACE_X_SPAN default
inline constexpr int kSamplesPerSecond = 10;
inline constexpr int kLabelStrip = 10;      // time label strip at the bottom, units
inline constexpr int kGridBottomGap = 7;    // grid lines and labels start at h - 7
inline constexpr int kBufferRows = 100000;  // rows a trace buffer holds

// A page's trace window: signal count, minimum span and chart rectangle
// (dialog units).
struct ChartGeometry {
  int signalCount = 1;
  int minSpan = 1;
  int x = 0;
  int y = 0;
  int w = 480;
  int h = 415;

  // (h - 10) / n rounded: row i (from 1) covers y (i - 1) x rowHeight ..
  // i x rowHeight.
  int RowHeight() const;
  bool Contains(double mouseX, double mouseY) const {
    return mouseX >= x && mouseX < x + w && mouseY >= y && mouseY < y + h;
  }
};

// The trace windows of the program pages 0 .. 4, as the page builders
// create them.
ChartGeometry PageChartGeometry(int program);

struct ChartView {
  int32_t centre = 5 * kDefaultSpan;  // sample index in the middle
  int span = kDefaultSpan;            // seconds across

  int32_t MinCentre() const { return 5 * span; }
  int32_t FirstSample() const { return centre - 5 * span; }
  int32_t LastSample() const { return centre + 5 * span; }
};

// The centre kept at 5 x span or more, so the left edge is never before
// sample 0.
ChartView Clamped(ChartView view);

// Sample under chart x (0 .. w, fractions allowed):
// centre - (w / 2 - x) x 10 x span / w, rounded half away from zero.
int64_t SampleAt(const ChartView& view, int w, double x);

// Chart x of sample s: w / 2 - (centre - s) x w / (10 x span).
double XOfSample(const ChartView& view, int w, int64_t sample);

// Seconds with one decimal ("0.0", "12.5"); `tenths` is a sample index.
std::string TimeText(int64_t tenths);

struct TimeLabel {
  std::string text;
  enum class Anchor { Left, Centre, Right } anchor = Anchor::Centre;
  double x = 0;  // left edge, centre or right edge, chart units
};

// The time labels from left to right: the left edge at x = 1, one label
// centred on each tenth of the width (j = 1 .. 9), the right edge ending at
// x = w. Span 100, centre 500: "0.0", "10.0", ... "100.0".
std::vector<TimeLabel> TimeLabels(const ChartView& view, int w);

// Next span of the up and down step buttons: 9 -> 10 -> 20 ... 90 -> 100 ->
// 200 and back. Up stops at 10000, down at `minSpan`.
int SpanStepUp(int span);
int SpanStepDown(int span, int minSpan);

// "Zoom all": 1 for 10 rows or fewer, else rows / 10 rounded half to even
// (15 -> 2, 25 -> 2, 35 -> 4).
int ZoomAllSpan(int32_t rowCount);
// Span after loading a file: rows / 10 rounded half to even (5 -> 0).
int LoadedSpan(int32_t rowCount);

// A new span keeps the centre, but never below 5 x span.
ChartView WithSpan(ChartView view, int span);
// A left click at chart x brings that time to the middle.
ChartView CentredAt(const ChartView& view, int w, double x);
// "END": the newest samples to the middle (centre = row count, at least
// 5 x span).
ChartView AtEnd(const ChartView& view, int32_t rowCount);
// The start: centre = 5 x span.
ChartView AtStart(const ChartView& view);

// Clock time of sample `sample` of a trace started at `startTime`
// ("HH:MM:SS"; each pair read leniently): start in tenths plus the sample,
// written "HH:MM:SS.T0". Hours run on past 24. 14:05:33 + 7 -> "14:05:33.70".
std::string SampleClockTime(const std::string& startTime, int64_t sample);

// Text of the cursor readout at chart x: one line per signal, name + " = "
// + StateName(value), then the clock time. A sample outside the rows
// filled (or outside the buffer) reads no cell: the lines are the names
// alone. `cells` holds the sample's row (signal 1 first) when
// `hasRow` is true.
struct CursorReadout {
  int64_t sample = 0;
  double x = 0;  // chart x of the line
  std::vector<std::string> lines;
  std::string clock;  // " HH:MM:SS.T0 ", a space either side
};
CursorReadout MakeCursorReadout(const ChartView& view, int w, double x,
                                const std::vector<std::string>& names, const int16_t* cells,
                                bool hasRow, const std::string& startTime);

// Whether sample `sample` may be read: 0 <= sample < rowCount <= 100000.
bool SampleReadable(int64_t sample, int32_t rowCount);

}  // namespace quort61::chart
