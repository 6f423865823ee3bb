/*
 * Lists COM1 to COM8 with the device path each resolves to, where that path came from, and whether
 * the device exists and who holds it. It then lists the serial devices found on the system. Each
 * step writes both a text line through out.Text() and a JSON entry. The two arrays go into the
 * document at the end, and the result is always kExitOk.
 */
#include "ports_command.h"

#include <algorithm>
#include <cstdio>

#include "cli_app.h"
#include "config/settings_file.h"
#include "link/link.h"
#include "platform/serial_devices.h"

namespace quort61::cli {
namespace {

// These are the JSON names of the sources; SourceText instead names the variable or settings key
// that gave the path. The return after the switch covers values outside the listed enumerators.
const char* SourceName(link::PortSource source) {
  switch (source) {
    case link::PortSource::Environment: return "environment";
    case link::PortSource::Settings: return "settings";
    case link::PortSource::Default: return "default";
  }
  return "default";
}

std::string SourceText(link::PortSource source, int port) {
  switch (source) {
    case link::PortSource::Environment: return "QUORT61_COM" + std::to_string(port);
    case link::PortSource::Settings: return config::PortDeviceKey(port);
    case link::PortSource::Default: return "default";
  }
  return "default";
}

// The separator goes only between parts: {"a", "b"} with ", " gives "a, b".
std::string Joined(const std::vector<std::string>& parts, const char* between) {
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : between) + part;
  return text;
}

}  // namespace

int RunPorts(const ToolState& state, CommandOutput& out) {
  nlohmann::ordered_json ports = nlohmann::ordered_json::array();
  for (int port = 1; port <= 8; ++port) {
    const link::PortDevice device =
        link::ResolvePortDevice(port, state.portDevices[static_cast<size_t>(port - 1)]);
    const platform::DeviceUse use = platform::SerialDeviceUse(device.path);
    const bool selected = state.serial.port == port;
    // A missing device is reported as missing before its holders are looked at.
    std::string status = !use.exists            ? "missing"
                         : use.holders.empty() ? "free"
                                               : "in use by " + Joined(use.holders, ", ");
    char line[64];
    // Example: the selected COM3 gives "*COM3  " and any other port gives " COM3  ".
    std::snprintf(line, sizeof line, "%cCOM%d  ", selected ? '*' : ' ', port);
    out.Text() << line << device.path << "  (" << SourceText(device.source, port) << ")  "
               << status << '\n';
    ports.push_back({{"name", "COM" + std::to_string(port)},
                     {"device", device.path},
                     {"source", SourceName(device.source)},
                     {"selected", selected},
                     {"exists", use.exists},
                     {"inUse", !use.holders.empty()},
                     {"holders", use.holders}});
  }
  out.Text() << "(* the port selected in the settings)\n\nSerial devices found:\n";

  nlohmann::ordered_json devices = nlohmann::ordered_json::array();
  const auto found = platform::FindSerialDevices();
  if (found.empty()) out.Text() << "  none\n";
  for (const platform::SerialDeviceInfo& info : found) {
    out.Text() << "  " << info.path;
    // The arrow adds info.device only when it differs from the listed path.
    if (info.device != info.path) out.Text() << " -> " << info.device;
    std::vector<std::string> about;
    if (!info.maker.empty()) about.push_back(info.maker);
    if (!info.model.empty()) about.push_back(info.model);
    if (!info.serialNumber.empty()) about.push_back("serial " + info.serialNumber);
    if (!about.empty()) out.Text() << "  " << Joined(about, ", ");
    out.Text() << '\n';
    devices.push_back({{"path", info.path},
                       {"device", info.device},
                       {"maker", info.maker},
                       {"model", info.model},
                       {"serialNumber", info.serialNumber}});
  }
  out.Text() << std::flush;
  out.Document()["ports"] = std::move(ports);
  out.Document()["devices"] = std::move(devices);
  return kExitOk;
}

}  // namespace quort61::cli
