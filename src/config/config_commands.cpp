// The Load and Save As commands of the configuration file.
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "common/text.h"
#include "config/config_file.h"
#include "config/text_file.h"
#include "platform/files.h"

namespace quort61::config {

namespace {

constexpr const char* kFilter = "Configuration file (*.cfg)|*.cfg";

// The file chosen in the dialog, or `chosenPath` when given; "" on Cancel.
std::string ChooseFile(ToolState& state, UserDialogs& dialogs, FileDialogKind kind,
                       const std::string& title, const std::string& chosenPath) {
  std::string path = chosenPath;
  if (path.empty()) {
    path = state.configFile;
    FileDialogRequest request{kind, title, platform::HomeDirectory(), kFilter, "cfg"};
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

// What stood at a path before a copy replaced it, so that a refused switch
// can take the copy back.
struct Previous {
  bool existed = false;
  bool known = true;  // its content could be read
  std::string bytes;
};

Previous Remember(const std::string& path) {
  Previous previous;
  std::string error;
  previous.existed = FileExists(path);
  if (previous.existed) previous.known = ReadWholeFile(path, previous.bytes, error);
  return previous;
}

void TakeBackCopy(ToolState& state, UserDialogs& dialogs, const std::string& caption,
                  const std::string& target, const Previous& previous) {
  // An ending tool has just written fresh default files; leave those alone.
  if (state.ending && target == DefaultConfigPath()) return;
  if (!previous.known) return;
  std::string error;
  if (previous.existed) {
    if (!WriteFileAtomically(target, previous.bytes, error))
      dialogs.ShowError(caption, "File " + target + " could not be restored", error);
  } else if (::unlink(target.c_str()) != 0 && errno != ENOENT) {
    dialogs.ShowError(caption, "File " + target + " could not be removed", std::strerror(errno));
  }
}

// Makes `path` the current configuration file: CFG_FILE first, then the
// memory copy and ApplySettings. False when CFG_FILE was not written (the
// item store has said why).
bool SwitchTo(ToolState& state, UserDialogs& dialogs, const std::string& path,
              const std::function<void()>& applySettings) {
  if (!WriteItem(state, dialogs, state.settingsPath, "CFG_FILE", path)) return false;
  state.configFile = path;
  if (applySettings) applySettings();
  return true;
}

}  // namespace

int LoadConfiguration(ToolState& state, UserDialogs& dialogs,
                      const std::function<void()>& applySettings,
                      const std::string& chosenPath) {
  constexpr const char* kCaption = "Load configuration file";
  const std::string path = ChooseFile(state, dialogs, FileDialogKind::Open,
                                      "Load configuration from a .CFG file", chosenPath);
  if (path.empty()) return 1;
  bool copied = false;
  if (!FileExists(path)) {
    if (dialogs.AskOkCancel(kCaption, "File not found." + kCr2 +
                                          "Create a new configuration file from this?" + kCr1 +
                                          state.configFile))
      return 1;
    if (!CopyConfiguration(state, dialogs, kCaption, path)) return 1;
    copied = true;
  }
  if (SwitchTo(state, dialogs, path, applySettings)) return 0;
  if (copied) TakeBackCopy(state, dialogs, kCaption, path, Previous{});
  return 1;
}

int SaveConfigurationAs(ToolState& state, UserDialogs& dialogs,
                        const std::function<void()>& applySettings,
                        const std::string& chosenPath) {
  constexpr const char* kCaption = "Save as configuration file";
  const std::string path = ChooseFile(state, dialogs, FileDialogKind::Save,
                                      "Save current configuration to a new .CFG file", chosenPath);
  if (path.empty()) return 1;
  if (FileExists(path) &&
      dialogs.AskOkCancel(kCaption, "File already exist." + kCr2 +
                                        "Replace existing copy of this file?" + kCr1 + path))
    return 1;
  // Saving onto the current file changes nothing that needs taking back.
  const bool ontoCurrent = path == state.configFile;
  const Previous previous = Remember(path);
  if (!CopyConfiguration(state, dialogs, kCaption, path)) return 1;
  if (SwitchTo(state, dialogs, path, applySettings)) return 0;
  if (!ontoCurrent) TakeBackCopy(state, dialogs, kCaption, path, previous);
  return 1;
}

}  // namespace quort61::config
