/*
 * Carries out page-level commands on the shared ToolState: online/offline switching, program
 * selection, loading and saving the configuration, and port choice. Most commands end in
 * ApplySettings, which stops the trace, rereads the settings, closes the link port, and reads the
 * program from the device in online mode, falling back to offline if that read fails. It then
 * clamps the parameters, sets the key prefix and resets the page state. state.ending is checked
 * after each step that may set it, and the remaining steps are skipped once it is set. Free
 * functions derive the menu state, window title and confirmation or warning dialogs from the
 * state.
 */
#include "session/session.h"

#include <chrono>
#include <thread>

#include "config/config_file.h"
#include "config/parameter_set.h"
#include "config/settings_file.h"
#include "device/page_modified.h"
#include "device/program_number.h"
#include "device/program_read.h"

namespace quort61::session {

int PageProgram(const ToolState& state) {
  return state.onlineMode ? state.deviceProgram : state.pcProgram;
}

void RefreshPageTitle(ToolState& state) {
  state.pageTitle = "Program " + std::to_string(PageProgram(state)) +
                    (state.onlineMode ? " - ONLINE" : " - OFFLINE");
  // A modified page gets device::kWriteRequested appended to its title.
  if (state.pageModified) state.pageTitle += device::kWriteRequested;
}

Session::Session(ToolState& state, UserDialogs& dialogs, link::Link& link)
    : state_(state), dialogs_(dialogs), link_(link) {}

void Session::ReadSettings() {
  config::ApplySettingsFromFile(state_, dialogs_);
  // The port override is applied after the file is read, so it wins over the port given in the
  // file.
  if (portOverride_) state_.serial.port = *portOverride_;
}

// The sampler reads the line settings while it polls: none may run while
// they are read again.
void Session::StopTrace() {
  state_.traceRunning = false;
  // Waits until the sampler clears sampleBusy. whileWaiting_, when set, runs on each pass;
  // otherwise the loop sleeps 1 ms per pass.
  while (state_.sampleBusy) {
    if (whileWaiting_) whileWaiting_();
    else std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void Session::ApplySettings() {
  StopTrace();
  ReadSettings();
  if (state_.ending) return;
  // Closing the port here makes the next link use open it with the settings just read.
  link_.CloseLinkPort();
  // A nonzero result means the device read failed: online mode is dropped and the settings are
  // read again, so the page is built from the offline program.
  if (state_.onlineMode && onlineSource_ == OnlineSource::Device &&
      device::ReadProgramFromDevice(state_, dialogs_, link_) != 0) {
    if (state_.ending) return;
    state_.onlineMode = false;
    ReadSettings();
    if (state_.ending) return;
  }
  if (device::HasParameterSet(PageProgram(state_))) config::ClampParameters(state_, dialogs_);
  if (state_.ending) return;
  // The online page always uses kOnlinePrefix; an offline page uses the prefix of pcProgram.
  state_.keyPrefix = state_.onlineMode ? std::string(kOnlinePrefix)
                                       : device::ProgramPrefix(state_.pcProgram);
  device::ClearPageModified(state_);
  RefreshPageTitle(state_);
  dialogs_.SetStatusText("");
}

bool Session::ToggleOnline() {
  state_.onlineMode = !state_.onlineMode;
  // Can return false even after switching to online, because ApplySettings leaves online mode when
  // the device read fails.
  ApplySettings();
  return state_.onlineMode;
}

void Session::SelectProgram(int program) {
  state_.onlineMode = false;
  // PROGRAM goes into the configuration file first; ApplySettings then rereads it, so the new
  // program is taken from the file.
  config::WriteItem(state_, dialogs_, state_.configFile, "PROGRAM", std::to_string(program));
  if (state_.ending) return;
  ApplySettings();
}

bool Session::ReadProgram() {
  // A failed device read returns false without reapplying the settings.
  if (device::ReadProgramFromDevice(state_, dialogs_, link_) != 0) return false;
  ApplySettings();
  return !state_.ending;
}

bool Session::Load(const std::string& chosenPath) {
  bool switched = false;
  // switched becomes true only if LoadConfiguration calls the callback, so a cancelled load
  // returns false.
  config::LoadConfiguration(
      state_, dialogs_, [&] { switched = true; ApplySettings(); }, chosenPath);
  return switched && !state_.ending;
}

bool Session::SaveAs(const std::string& chosenPath) {
  bool switched = false;
  config::SaveConfigurationAs(
      state_, dialogs_, [&] { switched = true; ApplySettings(); }, chosenPath);
  return switched && !state_.ending;
}

void Session::SelectPort(int port) {
  state_.serial.port = static_cast<int16_t>(port);
  // The port goes into the settings file, not the configuration file. Closing the link port makes
  // the next use open the new port.
  config::WriteItem(state_, dialogs_, state_.settingsPath, "SERIAL_PORT", std::to_string(port));
  link_.CloseLinkPort();
}

void Session::SetPortDevices(const std::array<std::string, 8>& devices) {
  for (int port = 1; port <= 8; ++port) {
    const std::string& device = devices[static_cast<size_t>(port - 1)];
    // Stops at the first failed write. Ports stored before it are already updated in state and
    // file, and the link port is left open in that case.
    if (!config::WriteOptionalItem(state_, dialogs_, state_.settingsPath,
                                   config::PortDeviceKey(port), device))
      return;
    state_.portDevices[static_cast<size_t>(port - 1)] = device;
  }
  link_.CloseLinkPort();
}

MenuState MenuStateOf(const ToolState& state) {
  MenuState menu;
  const bool online = state.onlineMode;
  menu.onlineItemText =
      (online ? std::to_string(state.deviceProgram) : std::string("x")) + " - &Online program\tCtrl+O";
  menu.onlineChecked = online;
  menu.programItemsEnabled = !online;
  menu.checkedProgramItem =
      !online && device::HasParameterSet(state.pcProgram) ? 2102 + state.pcProgram : 0;
  menu.comItemsEnabled = !online;
  menu.checkedComItem =
      state.serial.port >= 1 && state.serial.port <= 8 ? 3100 + state.serial.port : 0;
  menu.offlineCommandsEnabled = !online;
  return menu;
}

std::string WindowTitle(const ToolState& state) {
  return "QUORT61-Tool [" + ShortenPathForTitle(state.configFile) + "]";
}

std::string ShortenPathForTitle(const std::string& path) {
  constexpr size_t kLongest = 50;
  constexpr size_t kHead = 25;
  constexpr size_t kTail = 25;
  constexpr char kSeparator = '/';
  const size_t length = path.size();
  if (length <= kLongest) return path;
  // Positions count from 1: index = position - 1.
  const size_t i = path.find(kSeparator, kHead - 1);
  size_t j = std::string::npos;
  // Searches downward from position length - 25 (1-based) for the last separator; stopping at
  // position 3 also keeps the unsigned counter from wrapping.
  for (size_t position = length - kTail; position >= 3; --position) {
    if (path[position - 1] == kSeparator) {
      j = position;
      break;
    }
  }
  // For an 80-character path with i = 30 and a separator at index 50 (j = 51), the result is
  // path[0..30] + "..." + path[50..], 64 characters long. Without either separator, or when the
  // head and tail would overlap, the path is returned unchanged.
  if (i == std::string::npos || j == std::string::npos || i + 1 >= j) return path;
  return path.substr(0, i + 1) + "..." + path.substr(j - 1);
}

bool ConfirmLeavePage(UserDialogs& dialogs, const ToolState& state, LeavePage leaving) {
  // An unmodified page never shows a dialog.
  if (!state.pageModified) return true;
  const std::string opening =
      "The current PC program page has been modified but has not yet been written into "
      "QUORT61. ";
  switch (leaving) {
    case LeavePage::Exit:
      return !dialogs.AskYesNo("Program exit", opening + "Are you sure to exit program anyway?");
    case LeavePage::OnlineMode:
      return !dialogs.AskYesNo("Online mode exit",
                               opening + "Are you sure to exit from Online mode anyway?");
    case LeavePage::ProgramSelect:
      return !dialogs.AskYesNo("Program select",
                               opening + "Are you sure to change Offline-program anyway?");
  }
  // Reached only for a value outside the enum.
  return true;
}

bool RefusedWhileTracing(UserDialogs& dialogs, const ToolState& state, TraceGuarded command) {
  // Shows one warning and returns true whenever a trace is running; the caller then abandons the
  // command.
  if (!state.traceRunning) return false;
  const std::string stopFirst = "Before executing this function, please Stop Trace";
  switch (command) {
    case TraceGuarded::ProgramSelect:
      dialogs.ShowWarning("Program select", "Before change program, please Stop Trace");
      break;
    case TraceGuarded::Read: dialogs.ShowWarning("Program read", stopFirst); break;
    case TraceGuarded::Compare: dialogs.ShowWarning("Program compare", stopFirst); break;
    case TraceGuarded::Write: dialogs.ShowWarning("Program write", stopFirst); break;
    case TraceGuarded::Pin: dialogs.ShowWarning("PIN setting", stopFirst); break;
    case TraceGuarded::Release:
      dialogs.ShowWarning("QUORT61 firmware release read", stopFirst);
      break;
    case TraceGuarded::FirmwareUpdate: dialogs.ShowWarning("Firmware update", stopFirst); break;
    case TraceGuarded::Serial:
      dialogs.ShowWarning("Serial setup", "Before changing COM, please Stop Trace");
      break;
  }
  return true;
}

}  // namespace quort61::session
