// The yardstick: the least a Qt Widgets program does to put a window with
// a line of text on the screen, ending once it is painted (its label is
// painted in the same pass as the window) as quort61-tool does under the
// benchmark.
#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QPaintEvent>
#include <QTimer>
#include <QWidget>

namespace {

class Window : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    if (!painted_) QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    painted_ = true;
  }

 private:
  bool painted_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  Window window;
  auto* layout = new QVBoxLayout(&window);
  layout->addWidget(new QLabel(QStringLiteral("Hello, world")));
  window.resize(900, 640);
  window.show();
  return app.exec();
}
