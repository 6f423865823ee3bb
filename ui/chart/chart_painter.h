#pragma once
// Draws the trace chart onto any QPainter (the widget's surface, a QImage,
// an SVG generator) from a geometry, a view and copied rows; it reads no
// widget state and no settings.
//
// Chart units (dialog units, 0 .. w by 0 .. h) map linearly onto the
// target's pixel size. Bars are drawn per pixel column, each column
// showing the sample under its left edge, the same sample a mouse click on
// that column selects.
#include <QColor>
#include <QFont>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <string>
#include <vector>

#include "chart_rows.h"
#include "chart_view.h"

class QPainter;

namespace quort61::chart {

inline const QColor kGridColour(192, 192, 192);
inline const QColor kLabelColour(128, 128, 128);
inline const QColor kCursorColour(255, 0, 0);
inline const QColor kIndicatorResetColour(192, 192, 192);
inline const QColor kLegendBackground(240, 240, 240);

// Qt colour of a 0x00BBGGRR value.
QColor ColourOf(uint32_t colorRef);

// The chart's font: Arial 8, or the nearest the system has.
QFont ChartFont();

// Dialog units to pixels: the dialog font's average character width and
// height cover 4 and 8 units.
struct UnitScale {
  int charWidth = 6;
  int charHeight = 13;
  int X(int units) const;
  int Y(int units) const;
  QRect Rect(int x, int y, int w, int h) const { return {X(x), Y(y), X(w), Y(h)}; }
};
// The scale of the dialog font (Arial 8) on the current screen: the width
// is the average over both alphabets, rounded.
UnitScale DialogFontScale();

class ChartPainter {
 public:
  // `pixels`: size of the drawing surface in pixels.
  ChartPainter(const ChartGeometry& geometry, QSize pixels, const QFont& font = ChartFont());

  const ChartGeometry& Geometry() const { return geometry_; }
  QSize Pixels() const { return pixels_; }
  double Px(double x) const { return x * pixels_.width() / geometry_.w; }
  double Py(double y) const { return y * pixels_.height() / geometry_.h; }
  // Pixel column (from the surface's left edge) to chart x.
  double ChartX(double px) const { return px * geometry_.w / pixels_.width(); }

  // Samples of the pixel columns for `view`; CopyRows takes these rows.
  std::vector<int64_t> Samples(const ChartView& view) const {
    return ColumnSamples(view, geometry_.w, pixels_.width());
  }

  // The whole chart: white, grid, time labels, then every signal up to the
  // last filled sample.
  void DrawFull(QPainter& painter, const ChartView& view, const ChartRows& rows) const;

  // Only the columns of samples first .. last (the live refresh). Returns
  // the pixel rectangle drawn (empty when none of them is in view).
  QRectF DrawSamples(QPainter& painter, const ChartView& view, const ChartRows& rows,
                     int64_t first, int64_t last) const;

  // The red cursor line with the values and clock time beside it.
  void DrawCursor(QPainter& painter, const CursorReadout& readout) const;

 private:
  void DrawGrid(QPainter& painter, const ChartView& view) const;
  // Bars of the pixel columns [from, to).
  void DrawBars(QPainter& painter, const std::vector<int64_t>& samples, const ChartRows& rows,
                int from, int to) const;
  // Text with its top left at chart (x, y), on an opaque white box.
  void DrawText(QPainter& painter, double x, double y, const QString& text,
                const QColor& colour) const;

  ChartGeometry geometry_;
  QSize pixels_;
  QFont font_;
  int rowHeight_;
};

// The legend as the trace window shows it beside the chart (name labels
// right-aligned on light grey and the indicator boxes), for pictures of the
// chart: a strip `kLegendWidth` units wide.
inline constexpr int kLegendWidth = 50;
struct LegendEntry {
  std::string label;
  QColor indicator = kIndicatorResetColour;
};
void DrawLegend(QPainter& painter, const ChartGeometry& geometry, QSize pixels,
                const std::vector<LegendEntry>& entries, const QFont& font);

}  // namespace quort61::chart
