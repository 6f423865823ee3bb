/*
 * Turns a ChartPicture and copied rows into a raster image or a PNG or SVG file. Paint draws the
 * legend strip at the left, then shifts and clips to the chart area and lets ChartPainter draw the
 * full chart and an optional cursor, so the same drawing feeds both QImage and QSvgGenerator.
 * ScalePicture and ScalePictureBy set the pixel sizes, resolution and hinting before rendering.
 * ExportPicture chooses the format by the lowercased extension and writes through QSaveFile,
 * committing only after drawing succeeded.
 */
#include "chart_export.h"

#include <QFileInfo>
#include <QPainter>
#include <QSaveFile>
#include <QSvgGenerator>
#include <cmath>

namespace quort61::chart {

namespace {

QString Suffix(const std::string& path) {
  return QFileInfo(QString::fromStdString(path)).suffix().toLower();
}

// An inch is 0.0254 m, so 96 dpi gives lround(3779.5) = 3780 dots per metre.
int DotsPerMeter(double dpi) { return static_cast<int>(std::lround(dpi / 0.0254)); }

void Paint(QPainter& painter, const ChartPicture& picture, const ChartRows& rows) {
  QFont font = ChartFont();
  // A scaled picture draws glyphs unhinted, matching a screen with a device pixel ratio other than
  // 1.
  if (picture.scaled) font.setHintingPreference(QFont::PreferNoHinting);
  if (picture.legendPixels > 0)
    DrawLegend(painter, picture.geometry,
               QSize(picture.legendPixels, picture.chartPixels.height()), picture.legend, font);
  painter.save();
  // After the shift the chart draws from (0, 0); the clip keeps its bars and labels out of the
  // legend, and restore undoes both.
  painter.translate(picture.legendPixels, 0);
  painter.setClipRect(QRect(QPoint(0, 0), picture.chartPixels));
  const ChartPainter chart(picture.geometry, picture.chartPixels, font);
  chart.DrawFull(painter, picture.view, rows);
  if (picture.cursor) chart.DrawCursor(painter, *picture.cursor);
  painter.restore();
}

QSize PictureSize(const ChartPicture& picture) {
  return QSize(picture.legendPixels + picture.chartPixels.width(), picture.chartPixels.height());
}

}  // namespace

void ScalePicture(ChartPicture& picture, const UnitScale& scale) {
  picture.chartPixels = QSize(scale.X(picture.geometry.w), scale.Y(picture.geometry.h));
  picture.legendPixels = scale.X(kLegendWidth);
}

void ScalePictureBy(ChartPicture& picture, double ratio) {
  // Rounded as the window sizes its device-pixel picture.
  picture.chartPixels = (QSizeF(picture.chartPixels) * ratio).toSize();
  // The legend width is rounded on its own, e.g. 50 px at ratio 1.5 gives 75.
  picture.legendPixels = static_cast<int>(std::lround(picture.legendPixels * ratio));
  picture.dpi *= ratio;
  // A ratio of exactly 1 leaves `scaled` as it was, so an earlier scaling is not undone.
  if (ratio != 1) picture.scaled = true;
}

QImage RenderChart(const ChartPicture& picture, const ChartRows& rows) {
  ChartPicture chartOnly = picture;
  // With no legend width, PictureSize is just the chart and Paint skips the legend.
  chartOnly.legendPixels = 0;
  return RenderPicture(chartOnly, rows);
}

QImage RenderPicture(const ChartPicture& picture, const ChartRows& rows) {
  // No alpha channel; the white fill is the background wherever nothing is drawn.
  QImage image(PictureSize(picture), QImage::Format_RGB32);
  image.setDotsPerMeterX(DotsPerMeter(picture.dpi));
  image.setDotsPerMeterY(DotsPerMeter(picture.dpi));
  image.fill(Qt::white);
  QPainter painter(&image);
  Paint(painter, picture, rows);
  return image;
}

bool IsPicturePath(const std::string& path) {
  const QString suffix = Suffix(path);
  return suffix == QLatin1String("png") || suffix == QLatin1String("svg");
}

bool ExportPicture(const ChartPicture& picture, const ChartRows& rows, const std::string& path,
                   std::string& error) {
  const QString suffix = Suffix(path);
  const QString name = QString::fromStdString(path);
  if (!IsPicturePath(path)) {
    error = "the picture must be a .png or .svg file";
    return false;
  }
  // Through a temporary file, so a failed export leaves no half picture.
  QSaveFile file(name);
  if (!file.open(QIODevice::WriteOnly)) {
    error = file.errorString().toStdString();
    return false;
  }
  // `suffix` is lowercased, so ".PNG" also takes this branch.
  if (suffix == QLatin1String("png")) {
    if (!RenderPicture(picture, rows).save(&file, "PNG")) {
      file.cancelWriting();
      error = "the PNG picture could not be written";
      return false;
    }
  } else {
    QSvgGenerator svg;
    svg.setOutputDevice(&file);
    svg.setSize(PictureSize(picture));
    // A view box equal to the pixel size makes one SVG unit one picture pixel.
    svg.setViewBox(QRect(QPoint(0, 0), PictureSize(picture)));
    svg.setResolution(static_cast<int>(std::lround(picture.dpi)));
    svg.setTitle(QStringLiteral("Signals trace"));
    QPainter painter;
    if (!painter.begin(&svg)) {
      file.cancelWriting();
      error = "the SVG picture could not be started";
      return false;
    }
    Paint(painter, picture, rows);
    // The generator finishes the SVG document when painting ends, so end precedes commit.
    painter.end();
  }
  // commit moves the finished temporary file into place; an error there still leaves the previous
  // file untouched.
  if (!file.commit()) {
    error = file.errorString().toStdString();
    return false;
  }
  return true;
}

}  // namespace quort61::chart
