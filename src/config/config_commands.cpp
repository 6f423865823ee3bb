// The Load and Save As commands of the configuration file.
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "common/text.h"
#include "config/config_file.h"
#include "config/text_file.h"

namespace quort61::config {

namespace {

constexpr const char* kFilter = "Configuration file (*.cfg)|*.cfg";

std::string HomeDirectory() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return {};
}

// The file chosen in the dialog, or `chosenPath` when given; "" on Cancel.
std::string ChooseFile(ToolState& state, UserDialogs& dialogs, FileDialogKind kind,
                       const std::string& title, const std::string& chosenPath) {
  std::string path = chosenPath;
  if (path.empty()) {
    path = state.configFile;
    FileDialogRequest request{kind, title, HomeDirectory(), kFilter, "cfg"};
    if (!dialogs.FileDialog(request, path)) return {};
  }
  if (path.empty()) return {};
  std::error_code ec;
  auto absolute = std::filesystem::absolute(path, ec);
  return ec ? path : absolute.lexically_normal().string();
}

// Copies the current configuration file to `target` (replacing it whole or
// not at all). Reports a failure itself.
bool CopyConfiguration(ToolState& state, UserDialogs& dialogs, const std::string& caption,
                       const std::string& target) {
  std::string bytes, error;
  if (!ReadWholeFile(state.configFile, bytes, error)) {
    dialogs.ShowError(caption, "File " + state.configFile + " could not be read", error);
    return false;
  }
  if (!WriteFileAtomically(target, bytes, error)) {
    dialogs.ShowError(caption, "File " + target + " could not be written", error);
    return false;
  }
  return true;
}

void SwitchTo(ToolState& state, UserDialogs& dialogs, const std::string& path,
              const std::function<void()>& applySettings) {
  state.configFile = path;
  WriteItem(state, dialogs, state.settingsPath, "CFG_FILE", path);
  if (state.ending) return;
  if (applySettings) applySettings();
}

}  // namespace

void LoadConfiguration(ToolState& state, UserDialogs& dialogs,
                       const std::function<void()>& applySettings,
                       const std::string& chosenPath) {
  const std::string path = ChooseFile(state, dialogs, FileDialogKind::Open,
                                      "Load configuration from a .CFG file", chosenPath);
  if (path.empty()) return;
  if (!FileExists(path)) {
    if (dialogs.AskOkCancel("Load configuration file",
                            "File not found." + kCr2 + "Create a new configuration file from this?" +
                                kCr1 + state.configFile))
      return;
    if (!CopyConfiguration(state, dialogs, "Load configuration file", path)) return;
  }
  SwitchTo(state, dialogs, path, applySettings);
}

void SaveConfigurationAs(ToolState& state, UserDialogs& dialogs,
                         const std::function<void()>& applySettings,
                         const std::string& chosenPath) {
  const std::string path = ChooseFile(state, dialogs, FileDialogKind::Save,
                                      "Save current configuration to a new .CFG file", chosenPath);
  if (path.empty()) return;
  if (FileExists(path) &&
      dialogs.AskOkCancel("Save as configuration file",
                          "File already exist." + kCr2 + "Replace existing copy of this file?" +
                              kCr1 + path))
    return;
  if (!CopyConfiguration(state, dialogs, "Save as configuration file", path)) return;
  SwitchTo(state, dialogs, path, applySettings);
}

}  // namespace quort61::config
