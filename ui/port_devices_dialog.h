#pragma once
// "Port devices...": COM1 … COM8, each with an editable list of the serial
// devices found on this computer, for the settings' COMn_DEVICE keys.
#include <QDialog>
#include <array>
#include <string>
#include <vector>

#include "platform/serial_devices.h"

class QComboBox;

namespace quort61::ui {

class PortDevicesDialog : public QDialog {
  Q_OBJECT

 public:
  // `current`: COM1_DEVICE … COM8_DEVICE as stored ("" none).
  PortDevicesDialog(const std::array<std::string, 8>& current,
                    const std::vector<platform::SerialDeviceInfo>& found, QWidget* parent);

  // The texts of the eight fields, blanks around them dropped ("" = default).
  std::array<std::string, 8> Devices() const;
  QComboBox* Field(int port) const { return fields_[static_cast<size_t>(port - 1)]; }

 private:
  std::array<QComboBox*, 8> fields_{};
};

}  // namespace quort61::ui
