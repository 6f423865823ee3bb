/*
 * Finds the tool's settings file at start and loads its values into ToolState. StartSettings must
 * run first: it fixes settingsPath, creates the default files when nothing is there, and reads the
 * main window position. ApplySettingsFromFile then reads the config file name, serial settings and
 * per-port devices, and offline also takes the program number from the config file's PROGRAM item.
 */
#include "config/settings_file.h"

#include "common/file_size_signal.h"
#include "common/lenient_number.h"
#include "common/text.h"
#include "config/config_file.h"
#include "config/parameter_set.h"
#include "config/text_file.h"

namespace quort61::config {

namespace {

// Programs 1..4 and the test program 0.
constexpr int kLastProgramNumber = 4;

}  // namespace

// Builds the key for a port, e.g. 3 gives "COM3_DEVICE".
std::string PortDeviceKey(int port) { return "COM" + std::to_string(port) + "_DEVICE"; }

std::string SettingsPathAtStart() { return InCurrentDirectory(kSettingsFileName); }

void StartSettings(ToolState& state, UserDialogs& dialogs) {
  IgnoreFileSizeSignal();
  state.settingsPath = SettingsPathAtStart();
  if (!FileExists(state.settingsPath)) CreateDefaultFiles(state, dialogs);
  state.mainPosX = SaturatingInt32(LenientNumber(ReadItem(state, dialogs, state.settingsPath, "MAIN_POS_X")));
  state.mainPosY = SaturatingInt32(LenientNumber(ReadItem(state, dialogs, state.settingsPath, "MAIN_POS_Y")));
}

void ApplySettingsFromFile(ToolState& state, UserDialogs& dialogs) {
  // Every setting is read before state changes, so if the tool starts ending during these reads,
  // the early return below leaves the old settings whole.
  auto setting = [&](const char* key) { return ReadItem(state, dialogs, state.settingsPath, key); };
  const std::string configFile = setting("CFG_FILE");
  const auto port = SaturatingInt16(LenientNumber(setting("SERIAL_PORT")));
  const auto baud = SaturatingInt32(LenientNumber(setting("SERIAL_BAUD")));
  const auto parity = SaturatingInt16(LenientNumber(setting("SERIAL_PARITY")));
  const auto timeout = static_cast<float>(LenientNumber(setting("SERIAL_TIMEOUT")));
  std::array<std::string, 8> devices;
  for (int n = 1; n <= 8; ++n)
    devices[static_cast<size_t>(n - 1)] =
        ReadOptionalItem(state, dialogs, state.settingsPath, PortDeviceKey(n)).value_or("");
  if (state.ending) return;
  state.configFile = configFile;
  state.serial = {port, baud, parity, timeout};
  state.portDevices = devices;
  state.traceRunning = false;
  if (!state.onlineMode) {
    const std::string stored = ReadItem(state, dialogs, state.configFile, "PROGRAM");
    if (state.ending) return;
    const int program = SaturatingInt32(LenientNumber(stored));
    // A stored value of, say, 7 or -1 is refused; pcProgram, previousProgram and keyPrefix then
    // keep their earlier values.
    state.storedProgramRefused = program < 0 || program > kLastProgramNumber;
    if (state.storedProgramRefused) {
      // Keep the page shown so far; choosing a program stores a valid number.
      dialogs.ShowError("Configuration read",
                        "The PROGRAM value \"" + stored + "\" of file " + state.configFile +
                            " is not a program number (0 … 4)." + kCr2 + "Program " +
                            std::to_string(state.pcProgram) + " is shown instead.");
      return;
    }
    // previousProgram changes only when a valid program is accepted, and always before pcProgram
    // is overwritten.
    state.previousProgram = state.pcProgram;
    state.pcProgram = program;
    state.keyPrefix = KeyPrefix(program);
  }
}

}  // namespace quort61::config
