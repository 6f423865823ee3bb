/*
 * Builds and runs one page's trace window: TraceWindow creates the chart surface, legend and span
 * controls as children of the page, sends their commands through TraceCommand, and keeps the chart
 * image in step with the shared trace buffer. Full redraws go through DrawTraceChart, which copies
 * only the rows the pixel columns show via BufferRows and CopyRows; a timer then draws rows filled
 * since drawnRows_ through DrawNewRows, falling back to a full redraw when rows went away or too
 * many arrived. ChartSurface holds the device-pixel image, shows it scaled back and reports mouse
 * presses, which the window turns into dialog units. The span is stored in config item kSpanItem
 * and the view re-reads it after each entry change.
 */
#include "trace_window.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <algorithm>
#include <cmath>

#include "chart_export.h"
#include "common/lenient_number.h"
#include "config/config_file.h"
#include "link/status_codes.h"
#include "session/page_entry.h"
#include "trace/trace_commands.h"
#include "trace/trace_file.h"
#include "trace/vcd_file.h"

namespace quort61::chart {

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }
// Object names "c" plus the control id, which Control searches by.
QString Name(int id) { return QStringLiteral("c%1").arg(id); }

constexpr int kButtonHeight = 14;
constexpr int kEntryHeight = 12;
const QColor kEntryAccepted(0xE3, 0xF4, 0xFF);  // light blue
const QColor kEntryLimited(0xFF, 0x96, 0x96);   // light red

// Sets both the label and the edit roles, so labels and line edits take the same colours;
// auto-fill makes the background show.
void SetColours(QWidget* widget, const QColor& text, const QColor& background) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::WindowText, text);
  palette.setColor(QPalette::Text, text);
  palette.setColor(QPalette::Window, background);
  palette.setColor(QPalette::Base, background);
  widget->setPalette(palette);
  widget->setAutoFillBackground(true);
}

// Icons 9901 and 9902: a grey triangle pointing up or down.
QIcon TriangleIcon(bool up) {
  // Drawn at a fixed 32 x 20 pixels; the buttons scale the icon through setIconSize.
  QPixmap pixmap(32, 20);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  if (up) {
    path.moveTo(16, 3);
    path.lineTo(28, 17);
    path.lineTo(4, 17);
  } else {
    path.moveTo(4, 3);
    path.lineTo(28, 3);
    path.lineTo(16, 17);
  }
  path.closeSubpath();
  painter.fillPath(path, QColor(128, 128, 128));
  return QIcon(pixmap);
}

double DevicePixelRatio(const QWidget* widget) {
  // A null widget counts as ratio 1.
  return widget ? widget->devicePixelRatioF() : 1.0;
}

}  // namespace

bool BufferRows::ReadRow(int32_t row, int16_t* cells, int count) const {
  // Snapshots exactly one row into the reused scratch_ buffer.
  buffer_.SnapshotInto(row, 1, scratch_);
  // A snapshot with no row, or starting elsewhere, means the row is gone, such as after a clear;
  // CopyRows then ends its copy.
  if (scratch_.rows != 1 || scratch_.first != row) return false;
  for (int column = 0; column < count; ++column)
    cells[column] = column < scratch_.signalCount ? scratch_.Cell(row, column) : 0;
  return true;
}

ChartSurface::ChartSurface(QWidget* parent) : QWidget(parent) {
  // The image covers every pixel, so Qt need not clear the background before painting.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void ChartSurface::Resize(QSize size) {
  resize(size);
  // Drawn in device pixels, with fonts sized for them; shown scaled back.
  ratio_ = DevicePixelRatio(this);
  picture_ = QImage((QSizeF(size) * ratio_).toSize(), QImage::Format_RGB32);
  // Dots per metre are DPI x ratio / 0.0254: 96 DPI at ratio 2 gives about 7559, so fonts measured
  // on the image match the scaled pixels.
  const int dotsPerMeter = static_cast<int>(std::lround(logicalDpiY() * ratio_ / 0.0254));
  picture_.setDotsPerMeterX(dotsPerMeter);
  picture_.setDotsPerMeterY(dotsPerMeter);
  // White until the first draw.
  picture_.fill(Qt::white);
}

void ChartSurface::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const QRect dirty = event->rect();
  // Copies only the dirty part, its source rectangle scaled by the ratio into image pixels.
  painter.drawImage(QRectF(dirty), picture_,
                    QRectF(QPointF(dirty.topLeft()) * ratio_, QSizeF(dirty.size()) * ratio_));
}

void ChartSurface::mousePressEvent(QMouseEvent* event) {
  // Other buttons are ignored; positions stay in widget pixels until the window converts them.
  if (event->button() == Qt::LeftButton) emit Mouse(MouseKind::LeftDown, event->position());
  if (event->button() == Qt::RightButton) emit Mouse(MouseKind::RightDown, event->position());
}

void ChartSurface::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) emit Mouse(MouseKind::LeftDouble, event->position());
  if (event->button() == Qt::RightButton) emit Mouse(MouseKind::RightDouble, event->position());
}

TraceWindow::TraceWindow(QWidget* page, Services services, const UnitScale& scale, int program,
                         const ChartGeometry& geometry, const std::vector<std::string>& names)
    : QObject(page),
      page_(page),
      services_(services),
      scale_(scale),
      program_(program),
      geometry_(geometry),
      names_(names) {
  // Trimmed or padded with empty names to the page's signal count, at most 32, so names_ sizes
  // every per-signal vector.
  names_.resize(static_cast<size_t>(std::clamp(geometry_.signalCount, 0, 32)));
  minSpanText_ = std::to_string(geometry_.minSpan);
  Build();
  // Needs the indicators and labels Build just made.
  ResetTraceIndicators();
  services_.buffer.SetSignals({program_, names_});
  // Nothing drawn yet, so the first timer pass starts from row 0.
  drawnRows_ = 0;

  const std::string stored = config::ReadItem(services_.state, services_.dialogs,
                                              services_.state.configFile, kSpanItem);
  // A hand-edited span below the page's minimum (0, negative, not a number)
  // takes the minimum, as the step buttons and the entry would.
  view_.span = std::clamp<int>(SaturatingInt32(LenientNumber(stored)), geometry_.minSpan, kMaxSpan);
  // After the span, so the centre becomes 5 x span and the chart starts at sample 0.
  view_ = AtStart(view_);
  spanEntry_->setText(Q(std::to_string(view_.span)));
  DrawTraceChart();

  chartTimer_.setInterval(kChartTimerMs);
  // While tracing, each tick refreshes the indicators and draws new rows; once stopped it still
  // draws rows that arrive, without touching the indicators.
  connect(&chartTimer_, &QTimer::timeout, this, [this] {
    if (services_.state.traceRunning) {
      RefreshTraceChart();
      return;
    }
    // A poll under way at Stop Trace still counts its row: it is drawn
    // too, with the indicators left reset.
    const int32_t rowCount = services_.buffer.RowCount();
    if (rowCount > drawnRows_) DrawNewRows(rowCount);
  });
  chartTimer_.start();
}

TraceWindow::~TraceWindow() {
  chartTimer_.stop();
  // The controls are children of the page, not of this object, so they are deleted here; a
  // QPointer skips any already destroyed.
  for (const QPointer<QWidget>& control : controls_)
    if (control) delete control.data();
  services_.dialogs.SetStatusText("");
}

void TraceWindow::Build() {
  const int x = geometry_.x, y = geometry_.y;
  const int rowHeight = geometry_.RowHeight();
  // Names, fonts, records and shows each control; Control(id) and SetTraceControlsEnabled find
  // them by that name.
  auto keep = [this](QWidget* control, int id) {
    control->setObjectName(Name(id));
    control->setFont(ChartFont());
    controls_.emplace_back(control);
    control->show();
  };

  surface_ = new ChartSurface(page_);
  keep(surface_, 9101);
  const QRect chartRect = scale_.Rect(x, y, geometry_.w, geometry_.h);
  surface_->move(chartRect.topLeft());
  // Resize after the move builds the image at the new size.
  surface_->Resize(chartRect.size());
  connect(surface_, &ChartSurface::Mouse, this, [this](MouseKind kind, QPointF at) {
    // Widget pixels to dialog units: a 720-pixel surface for w 480 maps at.x 360 to x + 240;
    // max(1, ...) avoids dividing by a zero width.
    const double unitsX = geometry_.x + at.x() * geometry_.w / std::max(1, surface_->width());
    const double unitsY = geometry_.y + at.y() * geometry_.h / std::max(1, surface_->height());
    TraceMouse(kind, unitsX, unitsY);
  });

  for (int i = 1; i <= static_cast<int>(names_.size()); ++i) {
    // Each legend row sits 3 units below the top of its chart row.
    const int top = y + 3 + rowHeight * (i - 1);
    auto* box = new QLabel(page_);
    // Ids advance by 10 per signal: 9111, 9121, ...
    keep(box, 9111 + 10 * (i - 1));
    box->setGeometry(scale_.Rect(x - 10, top, 8, 8));
    indicators_.emplace_back(box);
    auto* label = new QLabel(Q(names_[static_cast<size_t>(i - 1)]), page_);
    keep(label, 9112 + 10 * (i - 1));
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    SetColours(label, Qt::black, kLegendBackground);
    label->setGeometry(scale_.Rect(x - 50, top, 35, 9));
    labels_.emplace_back(label);
    label->setContextMenuPolicy(Qt::CustomContextMenu);
    // A right click on a label or the frame opens the export menu.
    connect(label, &QWidget::customContextMenuRequested, this, &TraceWindow::ExportFromMenu);
  }

  frame_ = new QGroupBox(QStringLiteral("Signals trace"), page_);
  keep(frame_, 9501);
  frame_->setGeometry(scale_.Rect(x - 110, y - 1, 55, 130));
  frame_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(frame_, &QWidget::customContextMenuRequested, this, &TraceWindow::ExportFromMenu);

  auto* caption = new QLabel(QStringLiteral("Time span"), page_);
  keep(caption, 9503);
  caption->setGeometry(scale_.Rect(x - 105, y + 14, 48, 9));
  spanEntry_ = new QLineEdit(page_);
  keep(spanEntry_, 9502);
  spanEntry_->setAlignment(Qt::AlignRight);
  const QRect entryRect = scale_.Rect(x - 105, y + 24, 40, kEntryHeight);
  // At least the font height plus 4, so the entry text is not cut.
  spanEntry_->setGeometry(entryRect.x(), entryRect.y(), entryRect.width(),
                          std::max(entryRect.height(), QFontMetrics(spanEntry_->font()).height() + 4));
  SetColours(spanEntry_, Qt::black, kEntryAccepted);
  spanEntry_->setToolTip(Q("Time (s) axis width for the current zooming, Min=" + minSpanText_ +
                           ", Max=10000"));
  // textEdited fires only on user edits, not setText, so SetSpanText calls ApplySpanEntry itself.
  connect(spanEntry_, &QLineEdit::textEdited, this, [this] { TraceCommand(9502); });

  spanUp_ = new QToolButton(page_);
  keep(spanUp_, 9504);
  spanUp_->setIcon(TriangleIcon(true));
  spanUp_->setGeometry(scale_.Rect(x - 105, y + 41, 15, 10));
  spanUp_->setIconSize(spanUp_->size() - QSize(4, 4));
  connect(spanUp_, &QToolButton::clicked, this, [this] { TraceCommand(9504); });
  spanDown_ = new QToolButton(page_);
  keep(spanDown_, 9505);
  spanDown_->setIcon(TriangleIcon(false));
  spanDown_->setGeometry(scale_.Rect(x - 75, y + 41, 15, 10));
  spanDown_->setIconSize(spanDown_->size() - QSize(4, 4));
  connect(spanDown_, &QToolButton::clicked, this, [this] { TraceCommand(9505); });

  struct ButtonSpec {
    int id;
    const char* text;
    int left, top, width;
  };
  for (const ButtonSpec& entry : {ButtonSpec{9506, "Zoom all", 105, 54, 45},
                                 ButtonSpec{9507, "CLR", 105, 74, 22},
                                 ButtonSpec{9508, "END", 82, 74, 22},
                                 ButtonSpec{9509, "Save", 105, 89, 22},
                                 ButtonSpec{9510, "Load", 82, 89, 22},
                                 ButtonSpec{9511, "Start Trace", 105, 109, 45}}) {
    auto* button = new QPushButton(QString::fromLatin1(entry.text), page_);
    keep(button, entry.id);
    button->setGeometry(scale_.Rect(x - entry.left, y + entry.top, entry.width, kButtonHeight));
    const int id = entry.id;
    connect(button, &QPushButton::clicked, this, [this, id] { TraceCommand(id); });
    if (id == 9511) startStop_ = button;
  }
  // Sized to names_ so SetIndicator and ResetTraceIndicators index them alongside indicators_.
  indicatorValues_.assign(names_.size(), 0);
  legend_.assign(names_.size(), LegendEntry{});
}

QWidget* TraceWindow::Control(int id) const {
  for (const QPointer<QWidget>& control : controls_)
    if (control && control->objectName() == Name(id)) return control.data();
  return nullptr;
}

void TraceWindow::SetTraceControlsEnabled(bool enabled) {
  // Covers the entry, the caption, both step buttons and every push button.
  for (int id = 9502; id <= 9511; ++id)
    if (QWidget* control = Control(id)) control->setEnabled(enabled);
}

void TraceWindow::RefreshStatus() {
  // When stopped it also puts the start button text back.
  if (services_.state.traceRunning) {
    services_.dialogs.SetStatusText(trace::kTraceRunningStatus);
  } else {
    if (startStop_) startStop_->setText(QStringLiteral("Start Trace"));
    services_.dialogs.SetStatusText("");
  }
}

void TraceWindow::TraceCommand(int id) {
  // Every command refreshes the status first, whichever control sent it.
  RefreshStatus();
  switch (id) {
    case 9502: ApplySpanEntry(); break;
    case 9504: StepSpan(true); break;
    case 9505: StepSpan(false); break;
    case 9506: ZoomAll(); break;
    case 9507:
      // The view goes back to the start only when ClearTrace reports success.
      if (trace::ClearTrace(services_.dialogs, services_.buffer)) {
        view_ = AtStart(view_);
        DrawTraceChart();
      }
      break;
    case 9508:
      view_ = AtEnd(view_, services_.buffer.RowCount());
      DrawTraceChart();
      break;
    case 9509:
      // Save and Load do nothing while a trace runs.
      if (!services_.state.traceRunning)
        trace::SaveTrace(services_.state, services_.dialogs, services_.buffer);
      break;
    case 9510:
      if (!services_.state.traceRunning) {
        const trace::TraceFileResult loaded =
            trace::LoadTrace(services_.state, services_.dialogs, services_.buffer);
        if (loaded.done) AfterLoad(loaded.rows);
      }
      break;
    case 9511: StartOrStop(); break;
    default: break;
  }
}

void TraceWindow::ApplySpanEntry() {
  // Stores the entry text in kSpanItem within minSpan .. 10000; limited marks that the value had
  // to be limited, shown light red.
  const session::NumberEntry entry = session::StoreNumberField(
      services_.state, services_.dialogs, kSpanItem, spanEntry_->text().toStdString(),
      minSpanText_, std::to_string(kMaxSpan),
      "Time (s) axis width for the current zooming, Min=" + minSpanText_ + ", Max=10000");
  SetColours(spanEntry_, Qt::black, entry.limited ? kEntryLimited : kEntryAccepted);
  emit Edited();
  // While the program ends nothing more is read or drawn.
  if (services_.state.ending) return;
  // The view takes the value stored after limiting, not the raw entry text.
  const std::string stored = config::ReadItem(services_.state, services_.dialogs,
                                              services_.state.configFile, kSpanItem);
  view_ = WithSpan(view_, std::clamp<int>(SaturatingInt32(LenientNumber(stored)), geometry_.minSpan,
                                          kMaxSpan));
  DrawTraceChart();
}

void TraceWindow::SetSpanText(int span) {
  spanEntry_->setText(QString::number(span));
  ApplySpanEntry();
}

void TraceWindow::StepSpan(bool up) {
  // Steps from the entry text, not view_.span, so a typed value is stepped from.
  const int value = SaturatingInt32(LenientNumber(spanEntry_->text().toStdString()));
  SetSpanText(up ? SpanStepUp(value) : SpanStepDown(value, geometry_.minSpan));
}

void TraceWindow::ZoomAll() {
  // ZoomAllSpan can be below the page minimum; SetSpanText stores it through the entry limits and
  // ApplySpanEntry sets view_.span to the stored value before AtStart.
  view_.span = ZoomAllSpan(services_.buffer.RowCount());
  SetSpanText(view_.span);
  view_ = AtStart(view_);
  DrawTraceChart();
}

void TraceWindow::AfterLoad(int32_t rows) {
  // rows / 10, halves to even; the entry then applies its limits.
  view_.span = LoadedSpan(rows);
  view_ = AtStart(view_);
  DrawTraceChart();
  SetSpanText(view_.span);
}

void TraceWindow::StartOrStop() {
  if (services_.state.traceRunning) {
    trace::StopTrace(services_.state, services_.dialogs);
    ResetTraceIndicators();
    startStop_->setText(QStringLiteral("Start Trace"));
    return;
  }
  // A refused start leaves the chart and button as they were.
  if (!trace::StartTrace(services_.state, services_.dialogs, services_.buffer)) return;
  DrawTraceChart();
  startStop_->setText(QStringLiteral("Stop Trace"));
}

void TraceWindow::TraceStopped() {
  // Acts only once tracing has really stopped: draws the last rows, then resets the indicators.
  if (services_.state.traceRunning) return;
  RefreshTraceChart();
  ResetTraceIndicators();
  if (startStop_) startStop_->setText(QStringLiteral("Start Trace"));
}

void TraceWindow::TraceMouse(MouseKind kind, double x, double y) {
  RefreshStatus();
  // Presses outside the chart rectangle do nothing beyond the status refresh.
  if (!geometry_.Contains(x, y)) return;
  switch (kind) {
    case MouseKind::LeftDown:
      // Made relative to the chart's left edge, as CentredAt expects.
      view_ = CentredAt(view_, geometry_.w, x - geometry_.x);
      DrawTraceChart();
      break;
    // A right press only redraws, which removes a shown cursor.
    case MouseKind::RightDown: DrawTraceChart(); break;
    case MouseKind::RightDouble: ShowTraceCursor(x); break;
    case MouseKind::LeftDouble:
    case MouseKind::Move: break;
  }
}

void TraceWindow::CopyVisibleRows(ChartRows& rows) const {
  // Samples are taken for the image size in device pixels, one per image column.
  const ChartPainter painter(geometry_, surface_->Picture().size());
  CopyRows(painter.Samples(view_), static_cast<int>(names_.size()), BufferRows(services_.buffer),
           rows);
}

void TraceWindow::DrawTraceChart() {
  if (!surface_) return;
  // A full redraw wipes the cursor line, so the readout is dropped and an export then omits it.
  cursor_.reset();
  ChartRows rows;
  CopyVisibleRows(rows);
  QImage& picture = surface_->Picture();
  QPainter painter(&picture);
  ChartPainter(geometry_, picture.size()).DrawFull(painter, view_, rows);
  // The row count read at the copy's start, or the row where a lost row ended it; DrawNewRows
  // continues from here.
  drawnRows_ = rows.rowCount;
  surface_->update();
}

void TraceWindow::RefreshTraceChart() {
  if (!surface_) return;
  const BufferRows source(services_.buffer);
  const int32_t rowCount = source.RowCount();
  // An empty buffer leaves indicators and chart as they are.
  if (rowCount == 0) return;

  std::vector<int16_t> newest(names_.size());
  // If the newest row vanished this tick, nothing is updated until the next.
  if (!source.ReadRow(rowCount - 1, newest.data(), static_cast<int>(newest.size()))) return;
  for (size_t i = 0; i < newest.size(); ++i) SetIndicator(i, newest[i]);

  DrawNewRows(rowCount);
}

void TraceWindow::DrawNewRows(int32_t rowCount) {
  const BufferRows source(services_.buffer);
  // Fewer rows than drawn (a clear or load) or more than kMaxRefreshRows new ones cost a full
  // redraw instead.
  if (rowCount < drawnRows_ || rowCount - drawnRows_ > kMaxRefreshRows) {
    DrawTraceChart();
    return;
  }
  if (rowCount == drawnRows_) return;
  QImage& picture = surface_->Picture();
  const ChartPainter chart(geometry_, picture.size());
  std::vector<int64_t> samples = chart.Samples(view_);
  // Keeps only samples of the new rows, drawnRows_ .. rowCount - 1.
  samples.erase(std::remove_if(samples.begin(), samples.end(),
                               [&](int64_t s) { return s < drawnRows_ || s >= rowCount; }),
                samples.end());
  ChartRows rows;
  CopyRows(samples, static_cast<int>(names_.size()), source, rows);
  // Replaces the count CopyRows read from the buffer, which may have grown since, with the count
  // this pass draws up to.
  rows.rowCount = rowCount;
  QPainter painter(&picture);
  const QRectF drawn = chart.DrawSamples(painter, view_, rows, drawnRows_, rowCount - 1);
  // Painting ends before the widget repaints from the image.
  painter.end();
  drawnRows_ = rowCount;
  if (!drawn.isEmpty()) {
    const double ratio = surface_->Ratio();
    // The drawn rectangle is in image pixels; dividing by the ratio gives widget coordinates, and
    // toAlignedRect rounds outward so no edge pixel is missed.
    surface_->update(QRectF(drawn.topLeft() / ratio, drawn.size() / ratio).toAlignedRect());
  }
}

void TraceWindow::SetIndicator(size_t index, int16_t value) {
  if (index >= indicators_.size()) return;
  const uint16_t code = static_cast<uint16_t>(value);
  const QColor colour = ColourOf(link::LegendColour(code));
  // Unchanged colour and value skip the widget updates.
  if (legend_[index].indicator == colour && indicatorValues_[index] == value) return;
  indicatorValues_[index] = value;
  legend_[index].indicator = colour;
  // Values 0 and 1 keep the signal name; any other value shows its state name.
  legend_[index].label = (value == 0 || value == 1) ? names_[index] : link::StateName(code);
  SetColours(indicators_[index], Qt::black, colour);
  labels_[index]->setText(Q(legend_[index].label));
}

void TraceWindow::ResetTraceIndicators() {
  for (size_t i = 0; i < indicators_.size(); ++i) {
    indicatorValues_[i] = 0;
    // legend_ mirrors the widgets so exported pictures show the same legend.
    legend_[i] = {names_[i], kIndicatorResetColour};
    SetColours(indicators_[i], Qt::black, kIndicatorResetColour);
    labels_[i]->setText(Q(names_[i]));
  }
}

void TraceWindow::ShowTraceCursor(double mouseX) {
  if (!surface_) return;
  const double cx = mouseX - geometry_.x;
  const int64_t sample = SampleAt(view_, geometry_.w, cx);
  std::vector<int16_t> cells(names_.size());
  const BufferRows source(services_.buffer);
  // ReadRow is only called for a readable sample; a lost row also yields a names-only readout.
  const bool hasRow = SampleReadable(sample, source.RowCount()) &&
                      source.ReadRow(static_cast<int32_t>(sample), cells.data(),
                                     static_cast<int>(cells.size()));
  cursor_ = MakeCursorReadout(view_, geometry_.w, cx, names_, cells.data(), hasRow,
                              services_.buffer.StartTime());
  QImage& picture = surface_->Picture();
  QPainter painter(&picture);
  // The cursor is painted into the image and lasts until the next full redraw.
  ChartPainter(geometry_, picture.size()).DrawCursor(painter, *cursor_);
  painter.end();
  surface_->update();
}

ChartPicture TraceWindow::Picture() const {
  ChartPicture picture;
  picture.geometry = geometry_;
  picture.view = view_;
  // Without a surface the chart size falls back to its dialog units.
  picture.chartPixels = surface_ ? surface_->size() : QSize(geometry_.w, geometry_.h);
  picture.legendPixels = scale_.X(kLegendWidth);
  picture.legend = legend_;
  picture.cursor = cursor_;
  if (surface_) {
    picture.dpi = surface_->logicalDpiY();
    // Exported with every pixel the screen shows, not its logical size.
    ScalePictureBy(picture, surface_->Ratio());
  }
  return picture;
}

bool TraceWindow::ExportPicture(const std::string& path, std::string& error) const {
  const ChartPicture picture = Picture();
  ChartRows rows;
  // Rows are read again at the picture's pixel width, which ScalePictureBy set in device pixels,
  // so the export has one sample per exported column.
  CopyRows(ColumnSamples(view_, geometry_.w, picture.chartPixels.width()),
           static_cast<int>(names_.size()), BufferRows(services_.buffer), rows);
  return chart::ExportPicture(picture, rows, path, error);
}

namespace {
constexpr const char* kSaveVcdTitle = "Save trace as VCD";
}  // namespace

void TraceWindow::SaveTraceAsVcd() {
  const trace::VcdTrace vcd = trace::VcdTraceOf(services_.buffer);
  // An empty trace gets an error instead of a file dialog.
  if (vcd.rows == 0) {
    services_.dialogs.ShowError(kSaveVcdTitle, "The trace holds no samples.");
    return;
  }
  FileDialogRequest request;
  request.kind = FileDialogKind::Save;
  request.title = kSaveVcdTitle;
  request.filter = "Value Change Dump (*.vcd)|*.vcd";
  request.defaultExtension = "vcd";
  std::string path = "QUORT61.vcd";
  // A cancelled dialog writes nothing.
  if (!services_.dialogs.FileDialog(request, path)) return;
  std::string error;
  if (!trace::WriteVcdFile(path, trace::FormatVcd(vcd), error))
    services_.dialogs.ShowError(kSaveVcdTitle, "File " + path + " could not be written", error);
}

void TraceWindow::ExportFromMenu() {
  QMenu menu;
  QAction* save = menu.addAction(QStringLiteral("Save chart as picture..."));
  QAction* vcd = menu.addAction(QStringLiteral("Save trace as VCD..."));
  QAction* chosen = menu.exec(QCursor::pos());
  if (chosen == vcd) SaveTraceAsVcd();
  // A dismissed menu gives null, which also returns here, as does the VCD choice after saving.
  if (chosen != save) return;
  FileDialogRequest request;
  request.kind = FileDialogKind::Save;
  request.title = "Save the chart as a picture";
  request.filter = "PNG picture (*.png)|*.png|SVG picture (*.svg)|*.svg";
  request.defaultExtension = "png";
  std::string path = "QUORT61.png";
  if (!services_.dialogs.FileDialog(request, path)) return;
  std::string error;
  if (!ExportPicture(path, error))
    services_.dialogs.ShowError("Save the chart as a picture",
                                "The picture could not be written:" + std::string(1, '\r') + path,
                                error);
}

}  // namespace quort61::chart
