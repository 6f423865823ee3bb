// Pictures of the trace window for the README, taken by scripts/screenshots
// under Xvfb against the simulator (QUORT61_COM1 points at it):
//
//   chart_shots OUTPUT_DIR [SUFFIX]
//
// trace-test-page: the test page with a live trace; trace-cursor: the same
// with the cursor readout; trace-program3: the program 3 page online with a
// live trace; trace-program3-chart: the chart region of that page, next to
// trace-program3.csv, the trace saved at that moment (for trace-plot);
// firmware-update: the progress window part-way through an update (the
// simulator's process id in QUORT61_SIM_PID, to power-cycle it).
#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QTimer>
#include <signal.h>
#include <QPushButton>
#include <QTest>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "common/tool_state.h"
#include "config/config_file.h"
#include "firmware_window.h"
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

// Answers the boxes of the firmware update as a person would: OK to the
// instructions and the outcome, No to restoring the defaults.
void AnswerBoxes() {
  auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
  if (!box) return;
  if (QAbstractButton* no = box->button(QMessageBox::No)) no->click();
  else if (QAbstractButton* ok = box->button(QMessageBox::Ok)) ok->click();
}

std::string Image(int seed) {
  std::string image(16384, '\0');
  for (size_t i = 0; i < image.size(); ++i)
    image[i] = static_cast<char>((i * 7 + static_cast<size_t>(seed)) % 253);
  return image;
}

bool ShootFirmwareUpdate(ui::MainWindow& window, const QString& path) {
  const QByteArray pid = qgetenv("QUORT61_SIM_PID");
  if (pid.isEmpty()) return true;
  for (int p : {1, 2}) {
    QFile image(QStringLiteral("FU%1").arg(p));
    if (!image.open(QIODevice::WriteOnly)) return false;
    const std::string bytes = Image(p);
    image.write(bytes.data(), static_cast<qint64>(bytes.size()));
  }
  QFile code(QStringLiteral("CW_SOM_Cveu.fqm"));
  if (!code.open(QIODevice::WriteOnly)) return false;
  code.write("52907384\r\n");
  code.close();

  QTimer answers;
  QObject::connect(&answers, &QTimer::timeout, &AnswerBoxes);
  answers.start(300);
  window.Dispatch(2901);
  chart::FirmwareProgressWindow* progress = nullptr;
  bool cycled = false, shot = false;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (window.Busy() && std::chrono::steady_clock::now() < end) {
    QTest::qWait(50);
    progress = window.findChild<chart::FirmwareProgressWindow*>();
    if (!progress) continue;
    if (!cycled && progress->Text().startsWith(QStringLiteral("Please restart"))) {
      ::kill(static_cast<pid_t>(pid.toInt()), SIGUSR1);
      cycled = true;
    }
    if (!shot && progress->Text().startsWith(QStringLiteral("Program")) && progress->Value() >= 40) {
      shot = Save(*progress, path);
    }
  }
  return shot && !window.Busy();
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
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
  if (const auto ended = ui::StartTool(state, dialogs)) {
    std::fprintf(stderr, "chart_shots: the tool ended at start with %d\n", *ended);
    return 1;
  }
  // 10 s across, so a few seconds of trace fill the chart.
  config::WriteItem(state, dialogs, config::DefaultConfigPath(), "TRACE_X_SPAN", "10");
  ui::MainWindow window(state, dialogs);
  dialogs.SetParent(&window);
  window.move(10, 10);
  window.show();
  if (!QTest::qWaitForWindowExposed(&window)) {
    std::fprintf(stderr, "chart_shots: the window did not show\n");
    return 1;
  }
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
  ok &= ShootFirmwareUpdate(window, name("firmware-update"));
  window.close();
  return ok ? 0 : 1;
}
