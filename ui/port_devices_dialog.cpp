/*
 * Builds a dialog with one editable drop-down per COM port 1 to 8 and reads the eight chosen texts
 * back. Each drop-down holds an empty entry, then the path of every device found, with a tooltip
 * from Description where there is anything to add. The stored value becomes the field's text, and
 * the placeholder says what an empty field falls back to. That is either the environment variable
 * that overrides the choice, or the platform's default path. fields_ is filled in port order, so
 * index i is COM(i + 1), which both Field and Devices rely on.
 */
#include "port_devices_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "link/link.h"
#include "platform/serial.h"

namespace quort61::ui {
namespace {

// Joins, with ", ", only what the path itself does not already say: the device name when it
// differs from the path, the maker, the model and the serial number. Empty parts are skipped, so a
// device with nothing extra gives an empty string and no tooltip.
QString Description(const platform::SerialDeviceInfo& info) {
  QStringList parts;
  if (info.device != info.path) parts << QString::fromStdString(info.device);
  for (const std::string* text : {&info.maker, &info.model})
    if (!text->empty()) parts << QString::fromStdString(*text);
  if (!info.serialNumber.empty())
    parts << QStringLiteral("serial %1").arg(QString::fromStdString(info.serialNumber));
  return parts.join(QStringLiteral(", "));
}

}  // namespace

PortDevicesDialog::PortDevicesDialog(const std::array<std::string, 8>& current,
                                     const std::vector<platform::SerialDeviceInfo>& found,
                                     QWidget* parent)
    : QDialog(parent) {
  setWindowTitle(QStringLiteral("Port devices"));
  auto* layout = new QVBoxLayout(this);
  auto* intro = new QLabel(
      QStringLiteral("The device each COM port means on this computer. Empty: the default. "
                     "An adapter's /dev/serial/by-id name stays the same when it is "
                     "plugged in elsewhere."),
      this);
  intro->setWordWrap(true);
  layout->addWidget(intro);
  auto* form = new QFormLayout;
  for (int port = 1; port <= 8; ++port) {
    auto* field = new QComboBox(this);
    field->setObjectName(QStringLiteral("COM%1").arg(port));
    field->setEditable(true);
    // Typed text stays in the edit field only; it is never added to the list as a new entry.
    field->setInsertPolicy(QComboBox::NoInsert);
    field->setMinimumContentsLength(64);
    // The empty first entry lets "default" be picked from the list like any device.
    field->addItem(QString());
    for (const platform::SerialDeviceInfo& info : found) {
      field->addItem(QString::fromStdString(info.path));
      const QString about = Description(info);
      if (!about.isEmpty())
        field->setItemData(field->count() - 1, about, Qt::ToolTipRole);
    }
    // On an editable combo this sets the edit text even when the stored path is not among the
    // devices found.
    field->setCurrentText(QString::fromStdString(current[static_cast<size_t>(port - 1)]));
    // Shows the start of a long path rather than its end.
    field->lineEdit()->setCursorPosition(0);
    // An empty setting is passed, so the result is what the port resolves to when the field is
    // left empty.
    const link::PortDevice now = link::ResolvePortDevice(port, std::string());
    // The variable wins over whatever is chosen here: say so where it shows.
    const QString empty =
        now.source == link::PortSource::Environment
            ? QStringLiteral("QUORT61_COM%1 is set and wins: %2")
                  .arg(port)
                  .arg(QString::fromStdString(now.path))
            : QStringLiteral("default: %1")
                  .arg(QString::fromStdString(platform::DefaultPortPath(port)));
    field->lineEdit()->setPlaceholderText(empty);
    field->setToolTip(empty);
    form->addRow(QStringLiteral("COM%1").arg(port), field);
    fields_[static_cast<size_t>(port - 1)] = field;
  }
  layout->addLayout(form);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}

std::array<std::string, 8> PortDevicesDialog::Devices() const {
  std::array<std::string, 8> devices;
  for (size_t i = 0; i < devices.size(); ++i)
    devices[i] = fields_[i]->currentText().trimmed().toStdString();
  return devices;
}

}  // namespace quort61::ui
