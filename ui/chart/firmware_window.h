#pragma once
// The progress window of the firmware update: caption "Firmware update",
// 300 x 60 dialog units centred on the screen, a caption bar without a
// system menu, a smooth bar (control 103, 0 .. 100) and one text line
// (control 104). A and T pressed while it has the focus go to the update
// procedure; it cannot be closed by the user, the procedure closes it.
#include <QDialog>
#include <functional>

#include "chart_painter.h"

class QLabel;
class QProgressBar;

namespace quort61::chart {

class FirmwareProgressWindow : public QDialog {
  Q_OBJECT

 public:
  FirmwareProgressWindow(const UnitScale& scale, QWidget* owner);

  void SetText(const QString& text);
  void SetValue(int percent);
  QString Text() const;
  int Value() const;
  // Where the A and T keys go (upper case).
  void SetKeySink(std::function<void(char)> sink) { keySink_ = std::move(sink); }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  QProgressBar* bar_;
  QLabel* text_;
  std::function<void(char)> keySink_;
};

// 'A' or 'T' for those keys, else 0.
char UpdateKeyOf(int qtKey);

}  // namespace quort61::chart
