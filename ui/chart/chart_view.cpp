/*
 * Holds the chart's arithmetic with no drawing: conversion between chart x and sample index, the
 * time and clock texts, the span steps and view moves the controls make, and the cursor readout.
 * Each move returns a new ChartView; all but AtStart go through Clamped, and AtStart sets the
 * minimum centre itself. SampleAt and XOfSample are inverse formulas over the same w and span, so
 * a clicked x turned into a sample maps back near the same x.
 */
#include "chart_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/lenient_number.h"
#include "link/status_codes.h"

namespace quort61::chart {

namespace {

// std::llround rounds halves away from zero: 2.5 gives 3, -2.5 gives -3.
int64_t RoundHalfAway(double value) { return static_cast<int64_t>(std::llround(value)); }

int ClampSpan(int64_t span) { return static_cast<int>(std::clamp<int64_t>(span, 0, kMaxSpan)); }

}  // namespace

int ChartGeometry::RowHeight() const {
  // With no signals, the whole height above the label strip is one row.
  if (signalCount <= 0) return h - kLabelStrip;
  // Every geometry below gives 15 units: (415 - 10) / 27 = 15 on page 0, (130 - 10) / 8 = 15 for
  // the default.
  return static_cast<int>(RoundHalfAway(static_cast<double>(h - kLabelStrip) / signalCount));
}

ChartGeometry PageChartGeometry(int program) {
  // Field order is signalCount, minSpan, x, y, w, h; programs 1, 2 and any other value share the
  // default.
  switch (program) {
    case 0: return {27, 1, 115, 6, 480, 415};
    case 3: return {10, 10, 115, 236, 480, 160};
    case 4: return {6, 10, 115, 236, 480, 100};
    default: return {8, 10, 115, 236, 480, 130};
  }
}

ChartView Clamped(ChartView view) {
  // Only a lower bound: the centre may run past the last filled row.
  view.centre = std::max(view.centre, view.MinCentre());
  return view;
}

int64_t SampleAt(const ChartView& view, int w, double x) {
  // A zero-width chart maps every x to the centre instead of dividing by zero.
  if (w <= 0) return view.centre;
  // Span 100, centre 500, w 480: x 0 gives 500 - 240 x 1000 / 480 = 0, and x 480 gives 1000.
  return RoundHalfAway(static_cast<double>(view.centre) -
                       (w / 2.0 - x) * kSamplesPerSecond * view.span / w);
}

double XOfSample(const ChartView& view, int w, int64_t sample) {
  // A zero span would divide by zero; every sample then sits in the middle.
  if (view.span <= 0) return w / 2.0;
  return w / 2.0 -
         static_cast<double>(view.centre - sample) * w / (kSamplesPerSecond * view.span);
}

std::string TimeText(int64_t tenths) {
  // Division truncates toward zero, so -15 gives whole -1 and tenth -5; absolute values plus a
  // separate sign write "-1.5", and -5 (whole 0) still reads "-0.5".
  const int64_t whole = tenths / 10;
  const int64_t tenth = tenths % 10;
  const char* sign = tenths < 0 ? "-" : "";
  char text[32];
  std::snprintf(text, sizeof text, "%s%lld.%lld", sign, static_cast<long long>(std::llabs(whole)),
                static_cast<long long>(std::llabs(tenth)));
  return text;
}

std::vector<TimeLabel> TimeLabels(const ChartView& view, int w) {
  std::vector<TimeLabel> labels;
  labels.push_back({TimeText(view.FirstSample()), TimeLabel::Anchor::Left, 1});
  // j = 10 would be centred on the right edge, under the edge label.
  for (int j = 1; j <= 9; ++j)
    labels.push_back({TimeText(view.centre - static_cast<int64_t>(5 - j) * view.span),
                      TimeLabel::Anchor::Centre, static_cast<double>(j) * w / 10});
  labels.push_back({TimeText(view.LastSample()), TimeLabel::Anchor::Right, static_cast<double>(w)});
  return labels;
}

int SpanStepUp(int span) {
  int64_t next = span;
  // Steps by the place of the lowest non-zero digit: 9 -> 10, 10 -> 20, 90 -> 100, 100 -> 200;
  // 10000 would step to 20000 and is held at kMaxSpan.
  if (span % 10 != 0) next = span + 1;
  else if (span % 100 != 0) next = span + 10;
  else if (span % 1000 != 0) next = span + 100;
  else if (span % 10000 != 0) next = span + 1000;
  else if (span % 100000 != 0) next = span + 10000;
  return ClampSpan(std::min<int64_t>(next, kMaxSpan));
}

int SpanStepDown(int span, int minSpan) {
  int next = 0;
  // Steps down by the place below the span's top: 200 -> 100, 100 -> 90, 10 -> 9; 0 or less gives
  // 0, then minSpan applies.
  if (span >= 10001) next = span - 10000;
  else if (span >= 1001) next = span - 1000;
  else if (span >= 101) next = span - 100;
  else if (span >= 11) next = span - 10;
  else if (span >= 1) next = span - 1;
  return std::max(next, minSpan);
}

// Ten rows or fewer would give 0 or 1 through LoadedSpan; this always gives 1.
int ZoomAllSpan(int32_t rowCount) { return rowCount <= 10 ? 1 : LoadedSpan(rowCount); }

int LoadedSpan(int32_t rowCount) {
  if (rowCount <= 0) return 0;
  // rows / 10 with halves to the even neighbour, in integers.
  int64_t span = rowCount / 10;
  const int64_t rest = rowCount % 10;
  // 25 rows: span 2, rest 5, 2 is even so it stays 2; 35 rows: 3 is odd, so 4.
  if (rest > 5 || (rest == 5 && span % 2 != 0)) ++span;
  // Capped at 32767 whatever the row count.
  return static_cast<int>(std::min<int64_t>(span, 32767));
}

ChartView WithSpan(ChartView view, int span) {
  view.span = span;
  return Clamped(view);
}

ChartView CentredAt(const ChartView& view, int w, double x) {
  ChartView moved = view;
  if (w > 0) {
    // Centre 500, span 100, w 480, x 360: 500 + 1000 x 120 / 480 = 750.
    const int64_t centre =
        RoundHalfAway(view.centre + static_cast<double>(kSamplesPerSecond) * view.span *
                                        (x - w / 2.0) / w);
    // Held within 0 .. INT32_MAX before the narrowing cast to int32_t.
    moved.centre = static_cast<int32_t>(std::clamp<int64_t>(centre, 0, INT32_MAX));
  }
  return Clamped(moved);
}

ChartView AtEnd(const ChartView& view, int32_t rowCount) {
  ChartView moved = view;
  // A trace shorter than 5 x span is lifted by Clamped, so the chart starts at sample 0.
  moved.centre = rowCount;
  return Clamped(moved);
}

ChartView AtStart(const ChartView& view) {
  ChartView moved = view;
  moved.centre = view.MinCentre();
  return moved;
}

std::string SampleClockTime(const std::string& startTime, int64_t sample) {
  auto pair = [&](size_t at) -> int64_t {
    // A start time too short for the pair counts that pair as 0.
    if (startTime.size() <= at) return 0;
    return LeadingDigits(std::string_view(startTime).substr(at, 2));
  };
  // Hours, minutes and seconds in tenths (36000, 600, 10), plus the sample, one per tenth:
  // 14:05:33 + 7 = 507337.
  const int64_t tenths = pair(0) * 36000 + pair(3) * 600 + pair(6) * 10 + sample;
  // A negative sum prints as 00:00:00.00.
  const int64_t t = std::max<int64_t>(tenths, 0);
  char text[48];
  // The literal 0 after the tenth digit pads it to hundredths.
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld.%lld0", static_cast<long long>(t / 36000),
                static_cast<long long>(t / 600 % 60), static_cast<long long>(t / 10 % 60),
                static_cast<long long>(t % 10));
  return text;
}

bool SampleReadable(int64_t sample, int32_t rowCount) {
  return sample >= 0 && sample < rowCount && sample < kBufferRows;
}

CursorReadout MakeCursorReadout(const ChartView& view, int w, double x,
                                const std::vector<std::string>& names, const int16_t* cells,
                                bool hasRow, const std::string& startTime) {
  CursorReadout readout;
  readout.x = x;
  readout.sample = SampleAt(view, w, x);
  for (size_t i = 0; i < names.size(); ++i) {
    // cells is indexed per name, so a non-null cells with hasRow true must hold at least
    // names.size() values.
    if (hasRow && cells)
      readout.lines.push_back(names[i] + " = " +
                              link::StateName(static_cast<uint16_t>(cells[i])));
    else
      readout.lines.push_back(names[i]);
  }
  readout.clock = " " + SampleClockTime(startTime, readout.sample) + " ";
  return readout;
}

}  // namespace quort61::chart
