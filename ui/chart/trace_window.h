#pragma once
// The trace window of a program page: the chart surface (9101), one
// indicator box and name label per signal (9111 / 9112 + 10 x (i - 1)),
// the "Signals trace" frame (9501) with the time span entry (9502), its
// step buttons (9504, 9505) and the buttons 9506 .. 9511.
//
// The window draws into a kept picture of the chart, as a window surface
// keeps what was drawn on it: a full redraw, the live refresh of the
// newest samples and the cursor readout each paint over that picture, and
// the widget shows it. Rows are read from the trace buffer one at a time,
// only the ones the pixel columns show.
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <optional>
#include <string>
#include <vector>

#include "chart_export.h"
#include "chart_painter.h"
#include "chart_rows.h"
#include "chart_view.h"
#include "common/tool_state.h"
#include "common/user_dialogs.h"
#include "trace/trace_buffer.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace quort61::chart {

// Reads rows of the live trace buffer, one lock per row.
class BufferRows : public RowSource {
 public:
  explicit BufferRows(const trace::TraceBuffer& buffer) : buffer_(buffer) {}
  int32_t RowCount() const override { return buffer_.RowCount(); }
  bool ReadRow(int32_t row, int16_t* cells, int count) const override;

 private:
  const trace::TraceBuffer& buffer_;
  mutable trace::TraceSnapshot scratch_;
};

enum class MouseKind { Move, LeftDown, LeftDouble, RightDown, RightDouble };

// The chart surface: shows the kept picture and passes mouse presses on.
class ChartSurface : public QWidget {
  Q_OBJECT

 public:
  explicit ChartSurface(QWidget* parent);
  // The kept picture, at the widget's size and pixel ratio.
  QImage& Picture() { return picture_; }
  // Device pixels per widget pixel.
  double Ratio() const { return ratio_; }
  void Resize(QSize size);

 signals:
  // Position in pixels from the surface's top left.
  void Mouse(MouseKind kind, QPointF position);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  QImage picture_;
  double ratio_ = 1;
};

class TraceWindow : public QObject {
  Q_OBJECT

 public:
  struct Services {
    ToolState& state;
    UserDialogs& dialogs;
    trace::TraceBuffer& buffer;
  };

  // BuildTraceWindow: the controls on `page`, the page's signals into the
  // buffer (every cell 0, row count 0), the span from TRACE_X_SPAN and a
  // first drawing.
  TraceWindow(QWidget* page, Services services, const UnitScale& scale, int program,
              const ChartGeometry& geometry, const std::vector<std::string>& names);
  // DestroyTraceWindow: every control goes, the status text is emptied.
  ~TraceWindow() override;

  void SetTraceControlsEnabled(bool enabled);
  // The command of control `id` (9000 .. 9999).
  void TraceCommand(int id);
  // A mouse event at (x, y), page dialog units (fractions allowed).
  void TraceMouse(MouseKind kind, double x, double y);
  void DrawTraceChart();
  void RefreshTraceChart();
  void ResetTraceIndicators();
  // The readout at page x `mouseX` (dialog units).
  void ShowTraceCursor(double mouseX);
  // The trace stopped by itself (buffer full, link failure).
  void TraceStopped();

  ChartView View() const { return view_; }
  const ChartGeometry& Geometry() const { return geometry_; }
  ChartSurface* Surface() const { return surface_; }
  QWidget* Control(int id) const;
  // The picture of the chart as drawn (legend, chart, cursor readout).
  ChartPicture Picture() const;
  bool ExportPicture(const std::string& path, std::string& error) const;
  // "Save trace as VCD...": every row of the buffer as a Value Change Dump,
  // to a file chosen in the save dialog; a failure is shown with the file
  // and the system's reason.
  void SaveTraceAsVcd();

 signals:
  // TRACE_X_SPAN was stored: the page title may show the change.
  void Edited();

 private:
  void Build();
  void StepSpan(bool up);
  void ApplySpanEntry();
  void SetSpanText(int span);
  void ZoomAll();
  void StartOrStop();
  void AfterLoad(int32_t rows);
  void ExportFromMenu();
  void RefreshStatus();
  void SetIndicator(size_t index, int16_t value);
  void CopyVisibleRows(ChartRows& rows) const;
  // The columns of rows drawnRows_ .. rowCount - 1 (all when too many).
  void DrawNewRows(int32_t rowCount);

  QWidget* page_;
  Services services_;
  UnitScale scale_;
  int program_;
  ChartGeometry geometry_;
  std::vector<std::string> names_;
  std::string minSpanText_;
  ChartView view_;

  QPointer<ChartSurface> surface_;
  std::vector<QPointer<QLabel>> indicators_;
  std::vector<QPointer<QLabel>> labels_;
  std::vector<QPointer<QWidget>> controls_;  // every control, for removal
  QPointer<QGroupBox> frame_;
  QPointer<QLineEdit> spanEntry_;
  QPointer<QToolButton> spanUp_;
  QPointer<QToolButton> spanDown_;
  QPointer<QPushButton> startStop_;

  QTimer chartTimer_;
  int32_t drawnRows_ = 0;   // rows the picture shows
  std::vector<int16_t> indicatorValues_;
  std::vector<LegendEntry> legend_;
  std::optional<CursorReadout> cursor_;
};

inline constexpr int kChartTimerMs = 54;
inline constexpr const char* kSpanItem = "TRACE_X_SPAN";
// Rows a live refresh draws in columns; more than this and it redraws all.
inline constexpr int32_t kMaxRefreshRows = 50;

}  // namespace quort61::chart
