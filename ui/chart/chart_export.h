#pragma once
// Pictures of a trace chart for reports: the legend strip (names and
// indicator boxes as the trace window shows them) followed by the chart,
// drawn by the same ChartPainter as the window, to PNG or SVG.
#include <QImage>
#include <QSize>
#include <optional>
#include <string>
#include <vector>

#include "chart_painter.h"

namespace quort61::chart {

struct ChartPicture {
  ChartGeometry geometry;
  ChartView view;
  QSize chartPixels;   // the chart surface, pixels
  int legendPixels = 0;  // width of the legend strip, pixels
  std::vector<LegendEntry> legend;
  std::optional<CursorReadout> cursor;
  double dpi = 96;  // logical resolution the fonts are sized for
  // Drawn at a device pixel ratio other than 1: glyphs go unhinted there,
  // as Qt draws them on a scaled screen.
  bool scaled = false;
};

// Pixel sizes of a chart at the layout's scale, as the main window sizes
// the chart surface and the name labels.
void ScalePicture(ChartPicture& picture, const UnitScale& scale);

// The picture `ratio` times as many pixels across, fonts included, as a
// screen of that device pixel ratio draws it.
void ScalePictureBy(ChartPicture& picture, double ratio);

// The chart alone, then with the legend on its left.
QImage RenderChart(const ChartPicture& picture, const ChartRows& rows);
QImage RenderPicture(const ChartPicture& picture, const ChartRows& rows);

// Writes a PNG or an SVG, chosen by the extension of `path` (".png",
// ".svg", any case). False with the reason.
bool ExportPicture(const ChartPicture& picture, const ChartRows& rows, const std::string& path,
                   std::string& error);

// Whether `path` names a picture format the export writes.
bool IsPicturePath(const std::string& path);

}  // namespace quort61::chart
