/*
 * Implements the chart drawing shared by the trace window and picture export: chart units map
 * linearly to the target's pixels, and every drawing step goes through that mapping. DrawFull and
 * DrawSamples compute each pixel column's sample with Samples and pass them to DrawBars, which
 * looks each sample up in the copied rows and merges equal neighbouring values into runs.
 * DrawCursor and DrawText keep text readable on white boxes, and DrawLegend draws the name strip
 * at its own scale. UnitScale turns dialog units into pixels from the chart font's metrics.
 */
#include "chart_painter.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "link/status_codes.h"

namespace quort61::chart {

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

// The low byte is red, e.g. 0x000000FF gives (255, 0, 0).
QColor ColourOf(uint32_t colorRef) {
  return QColor(static_cast<int>(colorRef & 0xFF), static_cast<int>((colorRef >> 8) & 0xFF),
                static_cast<int>((colorRef >> 16) & 0xFF));
}

QFont ChartFont() {
  QFont font(QStringLiteral("Arial"));
  font.setPointSize(8);
  font.setWeight(QFont::Normal);
  font.setStyleHint(QFont::SansSerif);
  return font;
}

namespace {

// Rounded to the nearest pixel, e.g. 7 units at a character width of 6 give 42/4 = 10.5, rounded
// to 11.
int MulDivRounded(int value, int numerator, int denominator) {
  return static_cast<int>(std::lround(static_cast<double>(value) * numerator / denominator));
}

}  // namespace

int UnitScale::X(int units) const { return MulDivRounded(units, charWidth, 4); }
int UnitScale::Y(int units) const { return MulDivRounded(units, charHeight, 8); }

UnitScale DialogFontScale() {
  const QFontMetrics metrics(ChartFont());
  const int alphabet = metrics.horizontalAdvance(
      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  // Both alphabets are 52 letters, so alphabet/26 is twice the average width and (x + 1)/2 rounds
  // it, e.g. 318 px gives 12 then 6; the floor of 1 keeps X and Y above zero.
  return {std::max(1, (alphabet / 26 + 1) / 2), std::max(1, metrics.height())};
}

ChartPainter::ChartPainter(const ChartGeometry& geometry, QSize pixels, const QFont& font)
    : geometry_(geometry), pixels_(pixels), font_(font), rowHeight_(geometry.RowHeight()) {
  // Zero or negative sizes become 1, so Px, Py and ChartX never divide by zero.
  if (geometry_.w <= 0) geometry_.w = 1;
  if (geometry_.h <= 0) geometry_.h = 1;
  pixels_ = pixels_.expandedTo(QSize(1, 1));
}

void ChartPainter::DrawText(QPainter& painter, double x, double y, const QString& text,
                            const QColor& colour) const {
  const QFontMetricsF metrics(font_, painter.device());
  // The position is rounded to whole pixels and the box is sized to the text, so the white fill
  // hides grid lines under the label only.
  const QRectF box(std::round(Px(x)), std::round(Py(y)), metrics.horizontalAdvance(text),
                   metrics.height());
  painter.fillRect(box, Qt::white);
  painter.setPen(colour);
  // drawText takes a baseline, so the top of the box plus the ascent.
  painter.drawText(QPointF(box.left(), box.top() + metrics.ascent()), text);
}

void ChartPainter::DrawGrid(QPainter& painter, const ChartView& view) const {
  const double bottom = Py(geometry_.h - kGridBottomGap);
  // 19 lines at k/20 of the width: odd k dotted, even k solid, so every second line, the middle
  // one included, is solid.
  for (int k = 1; k <= 19; ++k) {
    QPen pen(kGridColour, 0, k % 2 != 0 ? Qt::DotLine : Qt::SolidLine);
    painter.setPen(pen);
    // floor + 0.5 puts the cosmetic one-pixel line (pen width 0) in the centre of a pixel column,
    // so it stays sharp without antialiasing.
    const double x = std::floor(Px(static_cast<double>(k) * geometry_.w / 20)) + 0.5;
    painter.drawLine(QPointF(x, 0), QPointF(x, bottom));
  }
  painter.setFont(font_);
  const QFontMetricsF metrics(font_, painter.device());
  for (const TimeLabel& label : TimeLabels(view, geometry_.w)) {
    const QString text = Q(label.text);
    const double width = metrics.horizontalAdvance(text);
    double left = Px(label.x);
    if (label.anchor == TimeLabel::Anchor::Centre) left -= width / 2;
    if (label.anchor == TimeLabel::Anchor::Right) left -= width;
    // The anchored pixel position goes back into chart units because DrawText takes chart
    // coordinates.
    DrawText(painter, left * geometry_.w / pixels_.width(), geometry_.h - kGridBottomGap, text,
             kLabelColour);
  }
}

void ChartPainter::DrawBars(QPainter& painter, const std::vector<int64_t>& samples,
                            const ChartRows& rows, int from, int to) const {
  const int n = std::min(geometry_.signalCount, rows.signalCount);
  if (n <= 0 || rows.rows.empty() || from >= to) return;
  // Starts at the first copied row not before the first column's sample; the walk below only moves
  // forward, so samples must rise column by column.
  const auto firstRow =
      std::lower_bound(rows.rows.begin(), rows.rows.end(), samples[static_cast<size_t>(from)]) -
      rows.rows.begin();
  painter.setPen(Qt::NoPen);
  for (int signal = 0; signal < n; ++signal) {
    const int i = signal + 1;
    // For signal i, with a row height of 12, a value bar spans rows' units 3 to 10 of its band and
    // a zero's base line units 9 to 10.
    const double barTop = std::round(Py((i - 1) * rowHeight_ + 3));
    const double baseTop = std::round(Py(i * rowHeight_ - 3));
    const double bottom = std::round(Py(i * rowHeight_ - 2));
    // A 0 is a thin base line, anything else a full bar; pen width 2.
    const double baseHeight = std::max(bottom - baseTop, 2.0);
    const double barHeight = std::max(bottom - barTop, 2.0);

    size_t index = static_cast<size_t>(firstRow);
    int runStart = -1;
    int16_t runValue = 0;
    // Fills the pending run from its first column up to `end`, the base line for a 0 and a full
    // bar otherwise.
    auto flush = [&](int end) {
      if (runStart < 0) return;
      const QColor colour = ColourOf(link::StateColour(static_cast<uint16_t>(runValue)));
      const QRectF bar = runValue == 0 ? QRectF(runStart, baseTop, end - runStart, baseHeight)
                                       : QRectF(runStart, barTop, end - runStart, barHeight);
      painter.fillRect(bar, colour);
    };
    int column = from;
    for (; column < to; ++column) {
      const int64_t sample = samples[static_cast<size_t>(column)];
      // A column outside the trace or missing from the copied rows ends this signal's drawing; the
      // columns after it stay as they were.
      if (sample < 0 || sample >= rows.rowCount) break;
      while (index < rows.rows.size() && rows.rows[index] < sample) ++index;
      if (index == rows.rows.size() || rows.rows[index] != sample) break;
      const int16_t value = rows.Cells(index)[signal];
      // An equal value only extends the run, so one rectangle covers many columns.
      if (runStart >= 0 && value == runValue) continue;
      flush(column);
      runStart = column;
      runValue = value;
    }
    // Draws the last run, ending at the column that stopped the loop.
    flush(column);
  }
}

void ChartPainter::DrawFull(QPainter& painter, const ChartView& view,
                            const ChartRows& rows) const {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.fillRect(QRect(QPoint(0, 0), pixels_), Qt::white);
  DrawGrid(painter, view);
  // With no rows only the grid and time labels are drawn.
  if (rows.rowCount > 0) {
    const std::vector<int64_t> samples = Samples(view);
    DrawBars(painter, samples, rows, 0, pixels_.width());
  }
  painter.restore();
}

QRectF ChartPainter::DrawSamples(QPainter& painter, const ChartView& view, const ChartRows& rows,
                                 int64_t first, int64_t last) const {
  const std::vector<int64_t> samples = Samples(view);
  // Samples rise by column, so the two bounds give the columns whose sample lies within first ..
  // last.
  const auto begin = std::lower_bound(samples.begin(), samples.end(), first);
  const auto end = std::upper_bound(begin, samples.end(), last);
  if (begin == end) return {};
  const int from = static_cast<int>(begin - samples.begin());
  const int to = static_cast<int>(end - samples.begin());
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  DrawBars(painter, samples, rows, from, to);
  painter.restore();
  // The returned height stops above the label strip, which this call does not redraw.
  return QRectF(from, 0, to - from, Py(geometry_.h - kLabelStrip));
}

void ChartPainter::DrawCursor(QPainter& painter, const CursorReadout& readout) const {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setFont(font_);
  const double x = std::floor(Px(readout.x)) + 0.5;
  painter.setPen(QPen(kCursorColour, 0, Qt::SolidLine));
  painter.drawLine(QPointF(x, 0), QPointF(x, Py(geometry_.h - kGridBottomGap)));

  // Beside the line on the right; on the left where the right has no room,
  // so no value is cut off at the chart's edge.
  const QFontMetricsF metrics(font_, painter.device());
  double widest = 0;
  for (const std::string& line : readout.lines)
    widest = std::max(widest, metrics.horizontalAdvance(Q(line)));
  // Text widths are converted to chart units to compare with the chart's width.
  const double widestUnits = widest * geometry_.w / pixels_.width();
  double textX = readout.x + 3;
  // E.g. in a chart 400 units wide, a cursor at 390 with text 30 units wide would end at 423, so
  // the text goes left to 357 instead.
  if (textX + widestUnits > geometry_.w) textX = std::max(0.0, readout.x - 3 - widestUnits);
  for (size_t i = 0; i < readout.lines.size(); ++i)
    DrawText(painter, textX, static_cast<double>(i) * rowHeight_ + 2, Q(readout.lines[i]),
             kCursorColour);

  const QString clock = Q(readout.clock);
  const double clockUnits = metrics.horizontalAdvance(clock) * geometry_.w / pixels_.width();
  // The clock starts 19 units left of the cursor, clamped so it stays within the chart at both
  // edges.
  const double clockX = std::clamp(readout.x - 19, 0.0, std::max(0.0, geometry_.w - clockUnits));
  DrawText(painter, clockX, static_cast<double>(geometry_.signalCount) * rowHeight_ + 3, clock,
           kCursorColour);
  painter.restore();
}

void DrawLegend(QPainter& painter, const ChartGeometry& geometry, QSize pixels,
                const std::vector<LegendEntry>& entries, const QFont& font) {
  // The legend has its own scale, kLegendWidth units across and the geometry's height down; the
  // max keeps a zero height from dividing by zero.
  const double sx = static_cast<double>(pixels.width()) / kLegendWidth;
  const double sy = static_cast<double>(pixels.height()) / std::max(geometry.h, 1);
  const int rowHeight = geometry.RowHeight();
  painter.save();
  painter.fillRect(QRect(QPoint(0, 0), pixels), kLegendBackground);
  painter.setFont(font);
  for (size_t index = 0; index < entries.size(); ++index) {
    const double top = 3 + static_cast<double>(rowHeight) * static_cast<double>(index);
    // Each name is right-aligned in the first 35 units of its row, and its 8-by-8 indicator box
    // starts at 40 units.
    const QRectF label(0, std::round(top * sy), std::round(35 * sx), std::round(9 * sy));
    painter.setPen(Qt::black);
    painter.drawText(label, Qt::AlignRight | Qt::AlignVCenter, Q(entries[index].label));
    const QRectF box(std::round(40 * sx), std::round(top * sy), std::round(8 * sx),
                     std::round(8 * sy));
    painter.fillRect(box, entries[index].indicator);
  }
  painter.restore();
}

}  // namespace quort61::chart
