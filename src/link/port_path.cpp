/*
 * Finds the device path behind a COMn port number by trying an environment variable, then the
 * configured device, then the platform default. The two ResolvePortPath forms return only that
 * path.
 */
#include <cstdlib>
#include <string>

#include "link/link.h"
#include "platform/serial.h"

namespace quort61::link {

PortDevice ResolvePortDevice(int port, const std::string& configured) {
  const std::string variable = "QUORT61_COM" + std::to_string(port);
  // A variable set to empty text counts as unset.
  if (const char* path = std::getenv(variable.c_str()); path != nullptr && *path != '\0')
    return {path, PortSource::Environment};
  if (!configured.empty()) return {configured, PortSource::Settings};
  return {platform::DefaultPortPath(port), PortSource::Default};
}

std::string ResolvePortPath(int port, const std::string& configured) {
  return ResolvePortDevice(port, configured).path;
}

std::string ResolvePortPath(int port, const ToolState& state) {
  // Ports with no entry in state.portDevices resolve with no configured device.
  if (port < 1 || port > static_cast<int>(state.portDevices.size())) return ResolvePortPath(port);
  return ResolvePortPath(port, state.portDevices[static_cast<size_t>(port - 1)]);
}

}  // namespace quort61::link
