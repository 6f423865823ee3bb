/*
 * Lists the serial devices of this computer by scanning /dev and /dev/serial/by-id, and finds
 * which processes hold one open by scanning /proc. FindSerialDevices collects names per prefix
 * through Matching, which sorts each group naturally. Describe then resolves each path to its
 * device node, and AddUsbStrings reads the USB descriptor strings from the sysfs folders above it.
 * SerialDeviceUse compares the device numbers of the path and of every open descriptor it may see,
 * so the device itself is never opened. Filesystem calls take an error_code, so a missing folder
 * or file yields fewer results rather than an exception.
 */
#include "platform/serial_devices.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace quort61::platform {
namespace {

namespace fs = std::filesystem;

// An unreadable or missing file gives an empty string. Only the trailing CR, LF and spaces are
// stripped.
std::string FirstLine(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' '))
    line.pop_back();
  return line;
}

// "ttyUSB10" after "ttyUSB9": by name, then by the number at its end.
bool NaturalLess(const std::string& a, const std::string& b) {
  // Splits off the trailing digits, so "ttyUSB10" becomes ("ttyUSB", 10). A name with no trailing
  // digits gets -1, which sorts it before any numbered name with the same stem.
  const auto split = [](const std::string& text) {
    size_t digits = text.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(text[digits - 1]))) --digits;
    const std::string number = text.substr(digits);
    return std::make_pair(text.substr(0, digits),
                          number.empty() ? -1L : std::strtol(number.c_str(), nullptr, 10));
  };
  // Pairs compare the stem first and the number second, so ttyS2 < ttyS10 < ttyUSB0.
  return split(a) < split(b);
}

std::vector<std::string> Matching(const fs::path& folder, const std::string& prefix) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    // rfind at position 0 is a prefix test. An empty prefix matches every name, which is how every
    // by-id entry is taken.
    if (name.rfind(prefix, 0) == 0) names.push_back(name);
  }
  std::sort(names.begin(), names.end(), NaturalLess);
  return names;
}

// Maker, model and serial number of the USB device a tty belongs to: the
// first folder above its sysfs device that holds a vendor id.
void AddUsbStrings(SerialDeviceInfo& info) {
  const std::string name = fs::path(info.device).filename().string();
  std::error_code ec;
  fs::path folder = fs::canonical(fs::path("/sys/class/tty") / name / "device", ec);
  // Climbs at most six levels. It stops at the root, where has_relative_path is false, or on the
  // first error.
  for (int depth = 0; !ec && depth < 6 && folder.has_relative_path(); ++depth) {
    if (fs::exists(folder / "idVendor", ec)) {
      info.maker = FirstLine(folder / "manufacturer");
      info.model = FirstLine(folder / "product");
      // A descriptor file that is absent leaves its field empty.
      info.serialNumber = FirstLine(folder / "serial");
      return;
    }
    folder = folder.parent_path();
  }
}

// A ttyS device node exists whether or not a UART answers behind it; the
// kernel's UART type 0 means none.
bool UartPresent(const std::string& name) {
  const std::string type = FirstLine(fs::path("/sys/class/tty") / name / "type");
  return !type.empty() && type != "0";
}

SerialDeviceInfo Describe(const std::string& path) {
  SerialDeviceInfo info;
  info.path = path;
  std::error_code ec;
  const fs::path target = fs::canonical(path, ec);
  // A path that cannot be resolved stands as its own device.
  info.device = ec ? path : target.string();
  AddUsbStrings(info);
  return info;
}

}  // namespace

// An adapter may appear twice, once by its by-id link and once as ttyUSB or ttyACM. Both entries
// then have the same device field.
std::vector<SerialDeviceInfo> FindSerialDevices() {
  std::vector<SerialDeviceInfo> found;
  for (const std::string& name : Matching("/dev/serial/by-id", ""))
    found.push_back(Describe("/dev/serial/by-id/" + name));
  for (const char* prefix : {"ttyUSB", "ttyACM"})
    for (const std::string& name : Matching("/dev", prefix)) found.push_back(Describe("/dev/" + name));
  for (const std::string& name : Matching("/dev", "ttyS"))
    if (UartPresent(name)) found.push_back(Describe("/dev/" + name));
  return found;
}

DeviceUse SerialDeviceUse(const std::string& path) {
  DeviceUse use;
  struct stat device {};
  // A path that cannot be stat'ed gives exists false and no holders.
  if (::stat(path.c_str(), &device) != 0) return use;
  use.exists = true;
  // Only a character device has a device number worth comparing. Anything else is reported as
  // existing with no holders.
  if (!S_ISCHR(device.st_mode)) return use;
  // Every descriptor of every process this user may look at.
  const std::string self = std::to_string(::getpid());
  std::error_code ec;
  for (const auto& process : fs::directory_iterator("/proc", ec)) {
    const std::string pid = process.path().filename().string();
    // Only numeric entries are processes. This process is skipped so that its own descriptor is
    // not reported.
    if (pid.find_first_not_of("0123456789") != std::string::npos || pid == self) continue;
    // A process whose fd folder this user cannot read sets fdError and is passed over.
    std::error_code fdError;
    for (const auto& fd : fs::directory_iterator(process.path() / "fd", fdError)) {
      struct stat held {};
      // stat follows the fd link to the opened file, so an equal st_rdev means the same device
      // under any name.
      if (::stat(fd.path().c_str(), &held) == 0 && S_ISCHR(held.st_mode) &&
          held.st_rdev == device.st_rdev) {
        use.holders.push_back(FirstLine(process.path() / "comm") + " (pid " + pid + ")");
        // Gives one entry per process, however many descriptors that process has on the device.
        break;
      }
    }
  }
  return use;
}

}  // namespace quort61::platform
