#pragma once
// The item store: the only way anything reads or writes the configuration
// or the settings file. Files are KEY=value lines under [section] headers,
// CR LF line ends; a key is everything before the first "=", the value
// everything after it, untrimmed; the first occurrence of a key wins.
#include <functional>
#include <optional>
#include <string>

#include "common/tool_state.h"
#include "common/user_dialogs.h"

namespace quort61::config {

inline constexpr const char* kAddedByNewRelease = "[Added by new release]";
inline constexpr const char* kConfigFileName = "QUORT61-Tool.cfg";
inline constexpr const char* kSettingsFileName = "QUORT61-Tool.ini";

// Current directory + native separator + "QUORT61-Tool.cfg", recomputed at
// each call (file dialogs may change the current directory).
std::string DefaultConfigPath();
// Current directory + native separator + name.
std::string InCurrentDirectory(const std::string& name);

// Value of `key` in the file at `path`. A missing file or key is repaired
// from the default file or ends the tool (EndTool with 1, state.ending set);
// then the result is "". A missing file redirects CFG_FILE to the default
// file, or recreates the default files when that one is missing too.
std::string ReadItem(ToolState& state, UserDialogs& dialogs, const std::string& path,
                     const std::string& key);

// Value of an optional `key` that older files may lack: nothing when the
// file has no such key, and the file is then left as it is (no repair from
// the default file, no reset). A missing or unreadable file is handled as
// ReadItem handles it.
std::optional<std::string> ReadOptionalItem(ToolState& state, UserDialogs& dialogs,
                                            const std::string& path, const std::string& key);

// Sets `key` to `value`; rewrites the file (atomically, via a temporary file
// in the same folder) only when the stored text changes, and then sets
// state.itemChanged. Failures end the tool like ReadItem; a value holding a
// line break is refused with an error box. True when the file now holds
// the value.
bool WriteItem(ToolState& state, UserDialogs& dialogs, const std::string& path,
               const std::string& key, const std::string& value);

// WriteItem for an optional key: a key the file lacks is added at its end
// (never taken from the default file); an empty value for a missing key
// adds nothing.
bool WriteOptionalItem(ToolState& state, UserDialogs& dialogs, const std::string& path,
                       const std::string& key, const std::string& value);

// Writes the default settings and configuration files into the current
// directory (keeping any existing file as NAME.bak first) and tells the user
// once both are written; a failed write shows its own error instead.
void CreateDefaultFiles(ToolState& state, UserDialogs& dialogs);

// The default file contents, CR LF lines; `currentDirectory` is the folder
// they are written into.
std::string DefaultConfigText(const std::string& currentDirectory);
std::string DefaultSettingsText(const std::string& currentDirectory);

// The Load and Save As commands. `applySettings` is called at their end
// (the front end's ApplySettings). `chosenPath` non-empty skips the file
// dialog (command line). 0 when the tool switched to the chosen file; 1 on
// Cancel or failure. A refused switch leaves no copy under the chosen
// path (a replaced file gets its old content back).
int LoadConfiguration(ToolState& state, UserDialogs& dialogs,
                       const std::function<void()>& applySettings,
                       const std::string& chosenPath = std::string());
int SaveConfigurationAs(ToolState& state, UserDialogs& dialogs,
                         const std::function<void()>& applySettings,
                         const std::string& chosenPath = std::string());

}  // namespace quort61::config
