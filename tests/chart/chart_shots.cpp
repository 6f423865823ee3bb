// Pictures of the trace window for the README, taken by scripts/screenshots
// under Xvfb against the simulator (QUORT61_COM1 points at it):
//
//   chart_shots OUTPUT_DIR [SUFFIX]
//
// trace-test-page: the test page with a live trace; trace-cursor: the same
// with the cursor readout; trace-program3: the program 3 page online with a
// live trace; trace-program3-chart: the chart region of that page, next to
// trace-program3.csv, the trace saved at that moment (for trace-plot).
#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QTest>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "common/tool_state.h"
#include "config/config_file.h"
#include "main_window.h"
#include "program_page.h"
#include "qt_dialogs.h"
#include "start_up.h"
#include "trace/trace_file.h"

namespace {

using namespace quort61;

template <class T>
T* Control(ui::MainWindow& window, int id) {
  return window.Page()->findChild<T*>(QStringLiteral("c%1").arg(id));
}

void WaitIdle(ui::MainWindow& window) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (window.Busy() && std::chrono::steady_clock::now() < end) QTest::qWait(20);
}

// The window's picture, and its title beside it for the frame the script
// draws around it.
bool Save(QWidget& window, const QString& path) {
  QFile title(QString(path).replace(QStringLiteral(".png"), QStringLiteral(".title")));
  if (title.open(QIODevice::WriteOnly)) title.write(window.windowTitle().toUtf8());
  const bool saved = window.grab().save(path);
  std::printf("%s %s\n", saved ? "saved" : "FAILED", qPrintable(path));
  return saved;
}

// Start, `seconds` of samples.
void RunTrace(ui::MainWindow& window, int seconds) {
  QTest::mouseClick(Control<QPushButton>(window, 9511), Qt::LeftButton);
  QTest::qWait(seconds * 1000);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: chart_shots OUTPUT_DIR [SUFFIX]\n");
    return 2;
  }
  const QString out = QString::fromLocal8Bit(argv[1]);
  const QString suffix = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
  auto name = [&](const char* base, const char* ext = "png") {
    return QStringLiteral("%1/%2%3.%4").arg(out, QLatin1String(base), suffix, QLatin1String(ext));
  };

  ToolState state;
  ui::QtDialogs dialogs;
  if (ui::StartTool(state, dialogs)) return 1;
  // 10 s across, so a few seconds of trace fill the chart.
  config::WriteItem(state, dialogs, config::DefaultConfigPath(), "TRACE_X_SPAN", "10");
  ui::MainWindow window(state, dialogs);
  window.move(10, 10);
  window.show();
  if (!QTest::qWaitForWindowExposed(&window)) return 1;
  bool ok = true;

  window.Dispatch(2102);  // the test page
  RunTrace(window, 8);
  ok &= Save(window, name("trace-test-page"));
  chart::TraceWindow* trace = window.Page()->Trace();
  const chart::ChartGeometry& g = trace->Geometry();
  trace->TraceMouse(chart::MouseKind::RightDouble, g.x + g.w * 0.55, g.y + 20);
  QTest::qWait(200);
  ok &= Save(window, name("trace-cursor"));
  QTest::mouseClick(Control<QPushButton>(window, 9511), Qt::LeftButton);

  window.Dispatch(2105);  // program 3, then Online: the simulator runs program 3
  window.Dispatch(2101);
  WaitIdle(window);
  RunTrace(window, 8);
  ok &= Save(window, name("trace-program3"));
  QTest::mouseClick(Control<QPushButton>(window, 9511), Qt::LeftButton);
  QTest::qWait(300);
  trace = window.Page()->Trace();
  const QRect chart = trace->Surface()->geometry();
  ok &= trace->Surface()->grab().save(name("trace-program3-chart"));
  std::printf("chart %dx%d, view %d..%d s\n", chart.width(), chart.height(),
              trace->View().FirstSample() / 10, trace->View().LastSample() / 10);
  const trace::TraceFileResult saved = trace::SaveTrace(
      state, dialogs, window.TraceBuffer(), name("trace-program3", "csv").toStdString());
  ok &= saved.done;
  window.close();
  return ok ? 0 : 1;
}
