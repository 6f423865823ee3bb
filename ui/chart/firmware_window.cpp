/*
 * Builds the firmware update progress dialog at fixed dialog-unit sizes through UnitScale, centres
 * it on the owner's screen or else the primary one, and passes the A and T keys to the callback
 * set by SetKeySink. The user cannot close it: window-manager closes while visible are ignored and
 * reject does nothing, so only a close from code ends it.
 */
#include "firmware_window.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <algorithm>

namespace quort61::chart {

char UpdateKeyOf(int qtKey) {
  if (qtKey == Qt::Key_A) return 'A';
  if (qtKey == Qt::Key_T) return 'T';
  return 0;
}

FirmwareProgressWindow::FirmwareProgressWindow(const UnitScale& scale, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setObjectName(QStringLiteral("firmwareProgress"));
  setWindowTitle(QStringLiteral("Firmware update"));
  // Non-modal: the window does not block input to other windows.
  setModal(false);
  setFont(ChartFont());
  setFixedSize(scale.X(300), scale.Y(60));

  bar_ = new QProgressBar(this);
  bar_->setObjectName(QStringLiteral("c103"));
  bar_->setRange(0, 100);
  bar_->setValue(0);
  bar_->setTextVisible(false);
  bar_->setGeometry(scale.Rect(10, 10, 280, 25));

  text_ = new QLabel(this);
  text_->setObjectName(QStringLiteral("c104"));
  const QRect line = scale.Rect(10, 45, 280, 10);
  // Never shorter than the font, so the line is never cut.
  text_->setGeometry(line.x(), line.y(), line.width(),
                     std::max(line.height(), text_->fontMetrics().height()));

  // Falls back to the primary screen when there is no owner or the owner has no screen.
  const QScreen* screen = owner && owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
  // Centred after setFixedSize, so rect() is already the final size.
  if (screen) move(screen->availableGeometry().center() - rect().center());
}

void FirmwareProgressWindow::SetText(const QString& text) { text_->setText(text); }
void FirmwareProgressWindow::SetValue(int percent) { bar_->setValue(std::clamp(percent, 0, 100)); }
QString FirmwareProgressWindow::Text() const { return text_->text(); }
int FirmwareProgressWindow::Value() const { return bar_->value(); }

void FirmwareProgressWindow::keyPressEvent(QKeyEvent* event) {
  // Other keys, or A and T with no sink set, get the dialog's default handling.
  if (const char key = UpdateKeyOf(event->key()); key != 0 && keySink_) {
    keySink_(key);
    return;
  }
  QDialog::keyPressEvent(event);
}

// Only the procedure ends the window: not Escape, not the window manager.
void FirmwareProgressWindow::closeEvent(QCloseEvent* event) {
  // Closes from code are not spontaneous and go through; a close while hidden is accepted too.
  if (isVisible() && event->spontaneous()) event->ignore();
}
// Escape calls reject; doing nothing keeps the dialog open.
void FirmwareProgressWindow::reject() {}

}  // namespace quort61::chart
