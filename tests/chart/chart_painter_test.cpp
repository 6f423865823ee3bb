/*
 * Draws charts from in-memory rows into 480 by 40 images and checks single pixel colours. The
 * cases are grey bars and base lines for logic signals, a coloured bar for a status, signals that
 * stop at the last filled row, and the grid alone when there are no rows. A refresh of the newest
 * sample must equal a full redraw, and the exported picture is checked for its legend, cursor
 * line, PNG file and SVG file. One QGuiApplication is made for the whole suite if none exists yet.
 */
#include "chart_painter.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include "chart_export.h"
#include "support/temp_dir.h"

namespace quort61::chart {
namespace {

// Two signals: a logic one (1 for samples 0 .. 499) and a status (130).
MemoryRows Rows(int32_t count) {
  std::vector<int16_t> cells;
  for (int32_t row = 0; row < count; ++row) {
    // Signal 1 is 1 for rows 0 to 499 and 0 after; signal 2 holds 130 in every row. Cells are
    // stored row by row, two per row.
    cells.push_back(row < 500 ? 1 : 0);
    cells.push_back(130);
  }
  return MemoryRows(count, 2, std::move(cells));
}

class ChartPainterTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // argc and argv are static because QGuiApplication keeps referring to them for its whole life.
    static int argc = 1;
    static char name[] = "chart_painter_tests";
    static char* argv[] = {name, nullptr};
    if (!QGuiApplication::instance()) app_ = new QGuiApplication(argc, argv);
  }

  // 480 x 40 units (rows of 15) at one pixel per unit.
  const ChartGeometry geometry_{2, 1, 0, 0, 480, 40};
  const ChartPainter painter_{geometry_, QSize(480, 40)};

  QImage Draw(const ChartView& view, const RowSource& source) const {
    QImage image(480, 40, QImage::Format_RGB32);
    QPainter p(&image);
    ChartRows rows;
    // Only the rows the painter samples for this view are copied before the full draw.
    CopyRows(painter_.Samples(view), 2, source, rows);
    painter_.DrawFull(p, view, rows);
    return image;
  }

  static inline QGuiApplication* app_ = nullptr;
};

TEST_F(ChartPainterTest, BarsBaseLinesAndColours) {
  // View {500, 100} shows samples 0 to 1000 over 480 columns, about 2.08 samples per column, hence
  // sample 208 at column 100 and 625 at column 300.
  const QImage image = Draw({500, 100}, Rows(1000));
  const QColor grey(128, 128, 128), gold(255, 215, 0);
  // Column 100 shows sample 208: signal 1 is 1, a full grey bar (3 .. 13).
  EXPECT_EQ(image.pixelColor(100, 5), grey);
  EXPECT_EQ(image.pixelColor(100, 12), grey);
  EXPECT_EQ(image.pixelColor(100, 1), Qt::white);
  // Column 300 shows sample 625: 0, only the base line (12 .. 13).
  EXPECT_EQ(image.pixelColor(301, 5), Qt::white);
  EXPECT_EQ(image.pixelColor(301, 12), grey);
  // Signal 2 holds a status: a full bar in its colour (18 .. 28).
  EXPECT_EQ(image.pixelColor(301, 20), gold);
  EXPECT_EQ(image.pixelColor(301, 16), Qt::white);
}

TEST_F(ChartPainterTest, SignalsStopAtTheLastFilledSample) {
  // 300 rows at span 100: samples reach column 143.9.
  const QImage image = Draw({500, 100}, Rows(300));
  EXPECT_EQ(image.pixelColor(143, 20), QColor(255, 215, 0));
  EXPECT_EQ(image.pixelColor(145, 20), Qt::white);
  // No rows: only the grid, dotted at odd twentieths and solid at even ones.
  const QImage empty = Draw({500, 100}, Rows(0));
  EXPECT_EQ(empty.pixelColor(301, 20), Qt::white);
  int solid = 0, dotted = 0;
  for (int y = 0; y < 30; ++y) {
    // Column 48 is two twentieths of 480 and column 24 is one twentieth. The first must therefore
    // be grey over all 30 rows and the second only partly.
    solid += empty.pixelColor(48, y) == QColor(192, 192, 192);
    dotted += empty.pixelColor(24, y) == QColor(192, 192, 192);
  }
  EXPECT_EQ(solid, 30);
  EXPECT_GT(dotted, 5);
  EXPECT_LT(dotted, 25);
}

TEST_F(ChartPainterTest, RefreshOfTheNewestSampleMatchesAFullRedraw) {
  const ChartView view{20, 4};  // 40 samples, 12 pixels each
  QImage live = Draw(view, Rows(17));
  MemoryRows grown = Rows(18);
  ChartRows newest;
  CopyRows({17}, 2, grown, newest);
  QPainter p(&live);
  const QRectF drawn = painter_.DrawSamples(p, view, newest, 17, 17);
  p.end();
  // The returned rectangle runs from halfway between samples 16 and 17 to halfway between 17 and
  // 18, that is from 198 to 210.
  EXPECT_EQ(drawn.left(), 17 * 12 - 6);
  EXPECT_EQ(drawn.right(), 18 * 12 - 6);
  EXPECT_EQ(live, Draw(view, grown));
  // A sample outside the view draws nothing.
  QPainter q(&live);
  // Sample 900 lies far outside samples 0 to 40, so the rectangle is empty.
  EXPECT_TRUE(painter_.DrawSamples(q, view, newest, 900, 900).isEmpty());
}

TEST_F(ChartPainterTest, CursorLineAndPictures) {
  MemoryRows source = Rows(1000);
  ChartPicture picture;
  picture.geometry = geometry_;
  picture.view = {500, 100};
  picture.chartPixels = QSize(480, 40);
  picture.legendPixels = 50;
  picture.legend = {{"A1", kIndicatorResetColour}, {"Status", QColor(255, 215, 0)}};
  const int16_t cells[] = {1, 130};
  picture.cursor = MakeCursorReadout(picture.view, 480, 100, {"A1", "Status"}, cells, true,
                                     "14:05:33");
  ChartRows rows;
  CopyRows(ColumnSamples(picture.view, 480, 480), 2, source, rows);
  const QImage image = RenderPicture(picture, rows);
  ASSERT_EQ(image.size(), QSize(530, 40));
  // The chart starts after the 50-pixel legend, so the cursor at chart x 100 appears at image x
  // 150.
  EXPECT_EQ(image.pixelColor(150, 1), QColor(255, 0, 0));  // the cursor line
  EXPECT_EQ(image.pixelColor(1, 1), QColor(240, 240, 240));  // the legend strip
  EXPECT_EQ(image.pixelColor(44, 22), QColor(255, 215, 0));  // indicator of Status

  test::TempDir dir;
  std::string error;
  ASSERT_TRUE(ExportPicture(picture, rows, dir.File("chart.png"), error)) << error;
  EXPECT_EQ(QImage(QString::fromStdString(dir.File("chart.png"))), image);
  // An upper-case .SVG extension is still written as SVG.
  ASSERT_TRUE(ExportPicture(picture, rows, dir.File("chart.SVG"), error)) << error;
  QFile svg(QString::fromStdString(dir.File("chart.SVG")));
  ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
  const QByteArray text = svg.readAll();
  EXPECT_TRUE(text.contains("<svg"));
  // The cursor at x 100 is sample 208, 20.8 s after 14:05:33, so the SVG text holds 14:05:53.80
  // padded by spaces.
  EXPECT_TRUE(text.contains(" 14:05:53.80 "));
  // An unknown extension is refused without writing anything, and a missing folder fails with an
  // error text.
  EXPECT_FALSE(ExportPicture(picture, rows, dir.File("chart.bmp"), error));
  EXPECT_FALSE(QFile::exists(QString::fromStdString(dir.File("chart.bmp"))));
  EXPECT_FALSE(ExportPicture(picture, rows, dir.File("missing/chart.png"), error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace quort61::chart
