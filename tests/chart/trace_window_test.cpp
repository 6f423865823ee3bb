/*
 * Tests the trace chart window built straight onto a bare QWidget page, with no main window, and
 * the CLI's trace-plot command, which must draw the same picture. Each test builds a window for
 * one program with Build, which clears the shared TraceBuffer and takes that program's signals. It
 * then loads synthetic rows with Fill and drives the window through TraceCommand ids, TraceMouse
 * or simulated clicks. Results are read from control geometry, the View span and centre, the
 * TRACE_X_SPAN item and the drawn pictures. The AppFirst member makes sure a QApplication exists
 * before page is constructed.
 */
#include "trace_window.h"

#include <QApplication>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "config/config_file.h"
#include "support/run_process.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"
#include "trace/signal_sets.h"

namespace quort61::chart {
namespace {

using test::CallKind;

// One QApplication serves the whole process; it is created on first use and never deleted. argc
// and argv are static because QApplication keeps referring to them for its lifetime.
QApplication& App() {
  static int argc = 1;
  static char name[] = "trace_window_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

class TraceWindowTest : public ::testing::Test {
 protected:
  // The ini and configuration files live in the temporary folder, which cwd_ has made current.
  // Calls recorded while the defaults are created are cleared, so LastStatus and Boxes start
  // empty.
  TraceWindowTest() : cwd_(dir_.Path()) {
    state.settingsPath = dir_.File("QUORT61-Tool.ini");
    state.configFile = dir_.File("QUORT61-Tool.cfg");
    config::CreateDefaultFiles(state, dialogs);
    dialogs.calls.clear();
    page.resize(1000, 700);
    page.show();
  }

  // One pixel per dialog unit unless a test asks for another scale.
  std::unique_ptr<TraceWindow> Build(int program, UnitScale scale = {4, 8}) {
    // The window takes this program's signal names and page geometry. Destroying the returned
    // pointer removes its controls from page again.
    const trace::TraceSignals set = trace::TraceSignalsOf(program);
    return std::make_unique<TraceWindow>(&page, TraceWindow::Services{state, dialogs, buffer},
                                         scale, program, PageChartGeometry(program),
                                         set.names);
  }

  // `rows` rows; column c of row r holds values[c] (or 0).
  // The last row holds `lastRow` when given.
  void Fill(int32_t rows, std::vector<int16_t> values, std::vector<int16_t> lastRow = {}) {
    // For example, with 10 signals Fill(3, {1}, {0, 1}) loads [1,0,…], [1,0,…], [0,1,0,…]. values
    // and lastRow are padded or cut to the signal count, and lastRow is ignored when rows is 0.
    // Each load carries the start time 14:05:33 that the clock and VCD checks build on.
    const int columns = buffer.SignalCount();
    std::vector<int16_t> cells(static_cast<size_t>(rows) * columns, 0);
    values.resize(static_cast<size_t>(columns), 0);
    for (int32_t r = 0; r < rows; ++r)
      std::copy(values.begin(), values.end(), cells.begin() + static_cast<ptrdiff_t>(r) * columns);
    if (!lastRow.empty() && rows > 0) {
      lastRow.resize(static_cast<size_t>(columns), 0);
      std::copy(lastRow.begin(), lastRow.end(),
                cells.begin() + static_cast<ptrdiff_t>(rows - 1) * columns);
    }
    buffer.Load(cells, rows, columns, "14:05:33");
  }

  template <typename T>
  T* Find(int id) {
    return page.findChild<T*>(QStringLiteral("c%1").arg(id));
  }

  // Reads the stored span, which zoom all and the step buttons write.
  std::string SpanItem() {
    return config::ReadItem(state, dialogs, state.configFile, "TRACE_X_SPAN");
  }

  // Declared first, so App() runs before any other member, above all before the QWidget page,
  // which cannot exist without a QApplication.
  struct AppFirst {
    AppFirst() { App(); }
  } appFirst_;
  test::TempDir dir_;
  test::CurrentDir cwd_;
  ToolState state;
  test::ScriptedDialogs dialogs;
  trace::TraceBuffer buffer;
  QWidget page;
};

TEST_F(TraceWindowTest, ControlsStandWhereThePageTablePutsThem) {
  for (int program = 0; program <= 4; ++program) {
    SCOPED_TRACE(program);
    auto window = Build(program);
    const ChartGeometry g = PageChartGeometry(program);
    const int x = g.x, y = g.y, rows = g.RowHeight();
    EXPECT_EQ(Find<QWidget>(9101)->geometry(), QRect(x, y, g.w, g.h));
    int labels = 0;
    // Signal i has its box at 9111 + 10 * (i - 1) and its name at 9112 + 10 * (i - 1), each
    // RowHeight() lower than the one before. The lookup after the loop shows there is no label
    // past the last signal.
    for (int i = 1; i <= g.signalCount; ++i, ++labels) {
      EXPECT_EQ(Find<QLabel>(9111 + 10 * (i - 1))->geometry(),
                QRect(x - 10, y + 3 + rows * (i - 1), 8, 8));
      QLabel* name = Find<QLabel>(9112 + 10 * (i - 1));
      EXPECT_EQ(name->geometry(), QRect(x - 50, y + 3 + rows * (i - 1), 35, 9));
      EXPECT_EQ(name->text().toStdString(), buffer.Signals().names[static_cast<size_t>(i - 1)]);
      EXPECT_EQ(name->palette().color(QPalette::Window), QColor(240, 240, 240));
    }
    EXPECT_EQ(labels, g.signalCount);
    EXPECT_EQ(Find<QLabel>(9112 + 10 * g.signalCount), nullptr);
    EXPECT_EQ(Find<QGroupBox>(9501)->geometry(), QRect(x - 110, y - 1, 55, 130));
    EXPECT_EQ(Find<QGroupBox>(9501)->title(), "Signals trace");
    EXPECT_EQ(Find<QLineEdit>(9502)->geometry().topLeft(), QPoint(x - 105, y + 24));
    EXPECT_EQ(Find<QLineEdit>(9502)->width(), 40);
    EXPECT_EQ(Find<QWidget>(9504)->geometry(), QRect(x - 105, y + 41, 15, 10));
    EXPECT_EQ(Find<QWidget>(9505)->geometry(), QRect(x - 75, y + 41, 15, 10));
    struct Button {
      int id;
      const char* text;
      int left, top, width;
    };
    // Each button is placed by left, its distance back from the surface's left edge x, and by top,
    // its distance down from y.
    for (const Button& b : {Button{9506, "Zoom all", 105, 54, 45}, Button{9507, "CLR", 105, 74, 22},
                            Button{9508, "END", 82, 74, 22}, Button{9509, "Save", 105, 89, 22},
                            Button{9510, "Load", 82, 89, 22},
                            Button{9511, "Start Trace", 105, 109, 45}}) {
      QPushButton* button = Find<QPushButton>(b.id);
      ASSERT_NE(button, nullptr) << b.id;
      EXPECT_EQ(button->text(), b.text);
      EXPECT_EQ(button->geometry().topLeft(), QPoint(x - b.left, y + b.top));
      EXPECT_EQ(button->width(), b.width);
    }
    // Building clears the buffer and takes the page's signals.
    EXPECT_EQ(buffer.RowCount(), 0);
    EXPECT_EQ(buffer.SignalCount(), g.signalCount);
    // A new window starts at span 100 and centre 500. Destroying it must leave no buttons or
    // labels on page and no status text.
    EXPECT_EQ(window->View().span, 100);
    EXPECT_EQ(window->View().centre, 500);
    window.reset();
    EXPECT_TRUE(page.findChildren<QPushButton*>().isEmpty());
    EXPECT_TRUE(page.findChildren<QLabel*>().isEmpty());
    EXPECT_EQ(dialogs.LastStatus(), "");
  }
}

TEST_F(TraceWindowTest, ClickEndAndZoomAllMoveTheView) {
  // At 6 x 13 pixels per 4 x 8 units a click at the right quarter of the
  // surface is still 25 s later.
  auto window = Build(3, {6, 13});
  Fill(300, {1});
  QWidget* surface = Find<QWidget>(9101);
  QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(surface->width() * 3 / 4, 20));
  EXPECT_EQ(window->View().centre, 750);
  // At span 100 the view covers 1000 rows (300 rows are 30 s), so centre 500 puts its left edge at
  // row 0. No click moves it further left than that.
  QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(0, 20));
  EXPECT_EQ(window->View().centre, 500);  // never before the start

  window->TraceCommand(9508);  // 30 s at span 100
  EXPECT_EQ(window->View().centre, 500);
  Fill(1234, {1});
  // With 300 rows END keeps the centre at 500; with 1234 rows it moves the centre to row 1234.
  window->TraceCommand(9508);
  EXPECT_EQ(window->View().centre, 1234);
}

TEST_F(TraceWindowTest, AStoredSpanBelowThePageMinimumTakesTheMinimum) {
  // Zero, negative, non-numeric and too-small values all end at program 3's minimum span of 10,
  // with centre 5 × 10 = 50.
  for (const char* stored : {"0", "-5", "abc", "3"}) {
    SCOPED_TRACE(stored);
    config::WriteItem(state, dialogs, state.configFile, "TRACE_X_SPAN", stored);
    auto window = Build(3);
    EXPECT_EQ(window->View().span, 10);
    EXPECT_EQ(window->View().centre, 50);
    EXPECT_EQ(Find<QLineEdit>(9502)->text(), "10");
  }
}

TEST_F(TraceWindowTest, ZoomAllHalvesToEvenThroughTheSpanEntry) {
  auto window = Build(0);
  struct Case {
    int32_t rows;
    int span;
  };
  // The expected span is the row count divided by ten, rounded half to even: 15 rows give 1.5 → 2,
  // 25 give 2.5 → 2, and 300 give 30. Each result is also stored as TRACE_X_SPAN.
  for (const Case& c : {Case{10, 1}, Case{15, 2}, Case{25, 2}, Case{300, 30}}) {
    SCOPED_TRACE(c.rows);
    Fill(c.rows, {1});
    window->TraceCommand(9506);
    EXPECT_EQ(window->View().span, c.span);
    EXPECT_EQ(window->View().centre, 5 * c.span);
    EXPECT_EQ(Find<QLineEdit>(9502)->text().toInt(), c.span);
    EXPECT_EQ(SpanItem(), std::to_string(c.span));
  }
  // A program page's minimum of 10 replaces a smaller span, shown light red.
  window.reset();
  // On program 3 the 15 rows, which gave span 2 on page 0, give the minimum of 10. The entry is
  // marked and the page is flagged as modified.
  window = Build(3);
  Fill(15, {1});
  window->TraceCommand(9506);
  EXPECT_EQ(window->View().span, 10);
  EXPECT_EQ(Find<QLineEdit>(9502)->palette().color(QPalette::Base), QColor(255, 150, 150));
  EXPECT_TRUE(state.pageModified);
}

TEST_F(TraceWindowTest, StepButtonsWalkAndStopAtTheLimits) {
  auto window = Build(3);
  QLineEdit* entry = Find<QLineEdit>(9502);
  std::vector<int> seen;
  // Each click on 9504 raises the span by 100 from the starting 100.
  for (int i = 0; i < 3; ++i) {
    Find<QWidget>(9504)->setFocus();
    QTest::mouseClick(Find<QWidget>(9504), Qt::LeftButton);
    seen.push_back(entry->text().toInt());
  }
  EXPECT_EQ(seen, (std::vector<int>{200, 300, 400}));
  EXPECT_EQ(window->View().span, 400);
  EXPECT_EQ(SpanItem(), "400");
  entry->setText("20");
  // 9502 applies the typed 20. The two steps down then stop at 10, the minimum, rather than going
  // below it.
  window->TraceCommand(9502);
  window->TraceCommand(9505);
  window->TraceCommand(9505);
  EXPECT_EQ(entry->text(), "10");
  EXPECT_EQ(window->View().span, 10);
  entry->setText("9000");
  // Two steps up from 9000 stop at 10000, the maximum.
  window->TraceCommand(9504);
  window->TraceCommand(9504);
  EXPECT_EQ(entry->text(), "10000");
  // Typing applies the entry with its limits.
  QTest::keyClicks(entry, "0");
  EXPECT_EQ(window->View().span, 10000);
  EXPECT_EQ(SpanItem(), "10000");
}

TEST_F(TraceWindowTest, SaveAndLoadAreIgnoredWhileATraceRuns) {
  auto window = Build(4);
  state.traceRunning = true;
  window->TraceCommand(9509);
  window->TraceCommand(9510);
  EXPECT_TRUE(dialogs.fileRequests.empty());
  EXPECT_EQ(dialogs.LastStatus(), "Trace running...");
  state.traceRunning = false;
  // An empty answer cancels the file dialog, and the Start Trace caption stays unchanged.
  dialogs.fileAnswers.push_back("");  // cancelled
  window->TraceCommand(9509);
  EXPECT_EQ(dialogs.fileRequests.size(), 1u);
  EXPECT_EQ(Find<QPushButton>(9511)->text(), "Start Trace");
}

TEST_F(TraceWindowTest, IndicatorsFollowTheNewestRow) {
  auto window = Build(3);
  // The tenth value, 130, names the status label Muting. Column 2 holds the only set bit, so boxes
  // 1 and 2 show the colours for 0 and 1.
  Fill(5, {0, 1, 0, 0, 0, 0, 0, 0, 0, 130});
  state.traceRunning = true;
  window->RefreshTraceChart();
  auto box = [&](int i) { return Find<QLabel>(9111 + 10 * (i - 1))->palette().color(QPalette::Window); };
  auto name = [&](int i) { return Find<QLabel>(9112 + 10 * (i - 1))->text(); };
  EXPECT_EQ(box(1), QColor(47, 79, 79));
  EXPECT_EQ(box(2), QColor(255, 0, 0));
  EXPECT_EQ(box(10), QColor(255, 215, 0));
  EXPECT_EQ(name(1), "A1");
  EXPECT_EQ(name(2), "A2");
  EXPECT_EQ(name(10), "Muting");
  // Reset greys every box and gives the status label its name Status back.
  window->ResetTraceIndicators();
  EXPECT_EQ(box(2), QColor(192, 192, 192));
  EXPECT_EQ(box(10), QColor(192, 192, 192));
  EXPECT_EQ(name(10), "Status");
}

TEST_F(TraceWindowTest, RightDoubleClickShowsTheCursorReadout) {
  auto window = Build(4);
  Fill(600, {1, 0, 0, 0, 1, 110});
  // The readout lists the values of the row under the cursor. Its clock, 14:06:23.00, is 50 s
  // after Fill's start time of 14:05:33.
  window->TraceMouse(MouseKind::RightDouble, 115 + 240, 250);
  ChartPicture picture = window->Picture();
  ASSERT_TRUE(picture.cursor.has_value());
  EXPECT_EQ(picture.cursor->lines,
            (std::vector<std::string>{"ESPE = 1", "OSSD = 0", "ARES = 0", "RES = 0", "RRO = 1",
                                      "Status = Clear"}));
  EXPECT_EQ(picture.cursor->clock, " 14:06:23.00 ");
  const QImage& drawn = window->Surface()->Picture();
  EXPECT_EQ(drawn.pixelColor(240, 2), QColor(255, 0, 0));

  // Far beyond the rows filled: names only.
  window->TraceMouse(MouseKind::LeftDown, 115 + 479, 250);
  window->TraceMouse(MouseKind::LeftDown, 115 + 479, 250);
  window->TraceMouse(MouseKind::RightDouble, 115 + 240, 250);
  picture = window->Picture();
  EXPECT_EQ(picture.cursor->lines.front(), "ESPE");
  // A right click redraws without it.
  window->TraceMouse(MouseKind::RightDown, 115 + 240, 250);
  EXPECT_FALSE(window->Picture().cursor.has_value());
  // Outside the chart only the button and status are refreshed.
  window->TraceMouse(MouseKind::RightDouble, 20, 250);
  EXPECT_FALSE(window->Picture().cursor.has_value());
}

TEST_F(TraceWindowTest, LiveRefreshDrawsTheNewRowsAsAFullRedrawWould) {
  auto window = Build(4);
  window->TraceCommand(9506);  // span 10 (the page minimum), 100 samples
  Fill(40, {1, 0, 0, 0, 1, 110});
  window->DrawTraceChart();
  // The 41st row differs from the 40 before it, so the refresh has new values to draw. The live
  // picture must equal a full redraw pixel for pixel.
  Fill(41, {1, 0, 0, 0, 1, 110}, {0, 1, 0, 0, 1, 130});
  state.traceRunning = true;
  window->RefreshTraceChart();
  const QImage live = window->Surface()->Picture().copy();
  window->DrawTraceChart();
  EXPECT_EQ(live, window->Surface()->Picture());

  test::TempDir out;
  std::string error;
  ASSERT_TRUE(window->ExportPicture(out.File("chart.png"), error)) << error;
  // At the default scale the export is 530 × 100 pixels.
  EXPECT_EQ(QImage(QString::fromStdString(out.File("chart.png"))).size(), QSize(530, 100));
}

TEST_F(TraceWindowTest, ContextMenuSavesTheTraceAsVcdBesideThePicture) {
  auto window = Build(4);
  Fill(30, {1, 0, 0, 0, 1, 110}, {0, 1, 0, 0, 1, 130});
  const std::string vcd = dir_.File("trace.vcd");
  dialogs.fileAnswers.push_back(vcd);
  QStringList items;
  // The menu runs its own loop: pick the second item with the keys.
  QTimer::singleShot(0, [&] {
    QWidget* popup = QApplication::activePopupWidget();
    if (!popup) return;
    for (QAction* action : popup->actions()) items << action->text();
    QTest::keyClick(popup, Qt::Key_Down);
    QTest::keyClick(popup, Qt::Key_Down);
    QTest::keyClick(popup, Qt::Key_Return);
  });
  emit Find<QGroupBox>(9501)->customContextMenuRequested(QPoint(5, 5));
  EXPECT_EQ(items, QStringList({"Save chart as picture...", "Save trace as VCD..."}));
  ASSERT_EQ(dialogs.fileRequests.size(), 1u);
  EXPECT_EQ(dialogs.fileRequests[0].title, "Save trace as VCD");
  EXPECT_EQ(dialogs.fileRequests[0].filter, "Value Change Dump (*.vcd)|*.vcd");
  const std::string text = test::ReadFileBytes(vcd);
  // The date holds Fill's start time, and Status is dumped as a 16-bit vector: 110 is
  // b0000000001101110 at #0. At #29, the last row, only the changed signals a, b and f appear,
  // with 130 as b0000000010000010, followed by #30.
  EXPECT_NE(text.find("$date\n\t14:05:33\n$end\n"), std::string::npos) << text;
  EXPECT_NE(text.find("$var wire 16 f Status $end\n"), std::string::npos);
  EXPECT_NE(text.find("#0\n$dumpvars\n1a\n0b\n0c\n0d\n1e\nb0000000001101110 f\n$end\n"
                      "#29\n0a\n1b\nb0000000010000010 f\n#30\n"),
            std::string::npos)
      << text;

  // Nothing recorded: said so, no dialog.
  buffer.Clear();
  // An empty buffer gets a box and no file dialog.
  window->SaveTraceAsVcd();
  EXPECT_EQ(dialogs.fileRequests.size(), 1u);
  ASSERT_FALSE(dialogs.Boxes().empty());
  EXPECT_EQ(dialogs.Boxes().back().text, "The trace holds no samples.");
}

// A program 3 trace of 90 s: bits switching at their own pace, the status
// walking through its states.
std::string Program3Csv(int rows) {
  // For example, row 5 has the time "0000.5". Bit column c flips every 30 + 7c rows, so column 0
  // flips every 30 rows and column 8 every 86. The status steps through its seven values every 120
  // rows and repeats after 840. 900 rows give 90 s.
  std::string text = "Start Time: 14:05:33\r\nTIME(s);A1;A2;B1;B2;C1;ESPE;OSSD;RES;RRO;Status\r\n";
  const int states[] = {20, 100, 110, 130, 150, 160, 205};
  for (int r = 0; r < rows; ++r) {
    char time[16];
    std::snprintf(time, sizeof time, "%06.1f", r / 10.0);
    text += time;
    for (int c = 0; c < 9; ++c) text += ";" + std::to_string((r / (30 + 7 * c)) % 2);
    text += ";" + std::to_string(states[(r / 120) % 7]) + "\r\n";
  }
  return text;
}

// Runs the CLI's trace-plot in dir, with the password folder set to dir.
test::ProcessResult TracePlot(const std::string& dir, std::vector<std::string> args) {
  test::ProcessRequest request;
  request.argv = {QUORT61_CLI_PATH, "trace-plot"};
  request.argv.insert(request.argv.end(), args.begin(), args.end());
  request.workingDirectory = dir;
  request.environment = {{"QUORT61_PASSWORD_DIR", dir}};
  return test::RunProcess(request);
}

TEST_F(TraceWindowTest, TracePlotDrawsAFileAsTheWindowShowsIt) {
  const std::string csv = dir_.File("run.csv");
  {
    std::ofstream(csv, std::ios::binary) << Program3Csv(900);
  }
  const std::string dir = dir_.Path().string();
  const test::ProcessResult plotted = TracePlot(dir, {"run.csv", "plot.png"});
  ASSERT_EQ(plotted.exitCode, 0) << plotted.err;

  // The window is built at DialogFontScale so that its export can be compared pixel for pixel with
  // the CLI's plot.png.
  auto window = Build(3, DialogFontScale());
  dialogs.fileAnswers.push_back(csv);
  window->TraceCommand(9510);
  ASSERT_EQ(buffer.RowCount(), 900);
  // Loading the 900 rows, 90 s of trace, sets the span to 90.
  EXPECT_EQ(window->View().span, 90);
  std::string error;
  ASSERT_TRUE(window->ExportPicture(dir_.File("window.png"), error)) << error;
  const QImage plot(QString::fromStdString(dir_.File("plot.png")));
  ASSERT_FALSE(plot.isNull());
  EXPECT_EQ(plot, QImage(QString::fromStdString(dir_.File("window.png"))));

  // At 144 DPI: the same drawing as the window's on a screen of device
  // pixel ratio 1.5.
  ASSERT_EQ(TracePlot(dir, {"run.csv", "plot144.png", "--dpi", "144"}).exitCode, 0);
  // The 144-DPI expectation is rebuilt from the window's picture scaled by 1.5, with rows
  // resampled for the wider chart, and must match the CLI's file exactly.
  ChartPicture sharp = window->Picture();
  ScalePictureBy(sharp, 1.5);
  ChartRows rows;
  CopyRows(ColumnSamples(sharp.view, sharp.geometry.w, sharp.chartPixels.width()), 10,
           BufferRows(buffer), rows);
  const QImage plot144(QString::fromStdString(dir_.File("plot144.png")));
  EXPECT_EQ(plot144.height(), plot.height() * 3 / 2);
  EXPECT_NEAR(plot144.width(), plot.width() * 1.5, 1.0);  // legend and chart rounded apart
  EXPECT_EQ(plot144, RenderPicture(sharp, rows));

  // A time range, SVG, another page's names.
  EXPECT_EQ(TracePlot(dir, {"run.csv", "part.svg", "--from", "10", "--to", "40"}).exitCode, 0);
  EXPECT_TRUE(std::filesystem::file_size(dir_.File("part.svg")) > 0);
  EXPECT_EQ(TracePlot(dir, {"run.csv", "p4.png", "--program", "4"}).exitCode, 0);
  // With --program 4 the height is program 4's chart height, 100 dialog units.
  EXPECT_EQ(QImage(QString::fromStdString(dir_.File("p4.png"))).height(),
            DialogFontScale().Y(100));

  struct Bad {
    std::vector<std::string> args;
    int exitCode;
    const char* says;
  };
  // Exit 1 marks a file or time range that cannot be used, and exit 2 a bad output type or option
  // value. Each case also checks the message.
  for (const Bad& bad : {Bad{{"missing.csv", "x.png"}, 1, "cannot read missing.csv"},
                         Bad{{"run.csv", "x.bmp"}, 2, ".png or .svg"},
                         Bad{{"run.csv", "x.png", "--from", "40", "--to", "10"}, 1, "--to"},
                         Bad{{"run.csv", "x.png", "--dpi", "0"}, 2, "--dpi"},
                         Bad{{"run.csv", "nowhere/x.png"}, 1, "cannot write nowhere/x.png"}}) {
    SCOPED_TRACE(bad.args.front() + " " + bad.args[1]);
    const test::ProcessResult result = TracePlot(dir, bad.args);
    EXPECT_EQ(result.exitCode, bad.exitCode);
    EXPECT_NE(result.err.find(bad.says), std::string::npos) << result.err;
  }
  // A header whose names match no page leaves the CLI asking for --program.
  std::ofstream(dir_.File("odd.csv"), std::ios::binary) << "Start Time: \r\nTIME(s);X;Y\r\n";
  EXPECT_NE(TracePlot(dir, {"odd.csv", "x.png"}).err.find("--program"), std::string::npos);
}

}  // namespace
}  // namespace quort61::chart
