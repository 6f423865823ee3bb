/*
 * Implements the item store over KEY=value files. Reads go through the shared text cache; edits
 * split the text into lines, change or append one line, and write the whole file back atomically.
 * A key missing from a file is repaired by copying its line from the default configuration file,
 * below a single "[Added by new release]" marker. An unrecoverable failure goes through
 * FailAndReset, and since each public call returns at once while state.ending is set, one failure
 * stops every later read and write.
 */
#include "config/config_file.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "common/text.h"
#include "config/parameter_set.h"
#include "config/text_cache.h"
#include "config/text_file.h"

namespace quort61::config {

namespace {

constexpr const char* kRead = "Configuration read";
constexpr const char* kWrite = "Configuration write";

std::string CurrentDirectory() {
  std::error_code ec;
  auto dir = std::filesystem::current_path(ec);
  // Falls back to "." when the working directory cannot be found, so default paths then become
  // relative.
  return ec ? std::string(".") : dir.string();
}

// The value of an item line with `key`; nullopt for any other line.
std::optional<std::string_view> ValueIfKey(std::string_view line, std::string_view key) {
  const auto item = AsItemLine(line);
  if (!item || item->key != key) return std::nullopt;
  return item->value;
}

// Everything after the first "=", untrimmed: "A=b=c" gives "b=c".
std::string ValueOf(const std::string& line) { return line.substr(line.find('=') + 1); }

struct Lookup {
  std::optional<size_t> line;  // index of the first item line with the key
  bool sawAddedMark = false;   // "[Added by new release]" met before it
};

// Stops at the first match, so the first occurrence is the one read and replaced; sawAddedMark
// then covers only the lines before it, or the whole file when the key is absent.
Lookup FindKey(const std::vector<std::string>& lines, const std::string& key) {
  Lookup result;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] == kAddedByNewRelease) result.sawAddedMark = true;
    if (ValueIfKey(lines[i], key)) {
      result.line = i;
      return result;
    }
  }
  return result;
}

std::optional<std::string> FindValue(const ItemText& items, const std::string& key) {
  if (const auto value = items.Find(key)) return std::string(*value);
  return std::nullopt;
}

// Shows the stop message, recreates the default files and ends the tool.
void FailAndReset(ToolState& state, UserDialogs& dialogs, const char* caption,
                  const std::string& text, const std::string& detail = std::string()) {
  dialogs.ShowError(caption, text, detail);
  // The order is message, fresh default files, then EndTool, so the next start finds readable
  // defaults and every later store call returns at once.
  CreateDefaultFiles(state, dialogs);
  EndTool(state, 1);
}

// The text of a file found there (text_cache.h), or null after a failure
// to read it has been handled.
std::shared_ptr<const ItemText> LoadText(ToolState& state, UserDialogs& dialogs,
                                         const char* caption, const std::string& path,
                                         const FileText& file) {
  if (file.status == TextStatus::Ok) return file.items;
  FailAndReset(state, dialogs, caption, "File " + path + " could not be read", file.error);
  return nullptr;
}

// Lines of an existing file, or nullopt after the failure has been handled.
std::optional<std::vector<std::string>> LoadLines(ToolState& state, UserDialogs& dialogs,
                                                  const char* caption, const std::string& path) {
  std::string bytes, error;
  // Reads straight from disk with ReadWholeFile, not through the text cache.
  if (!ReadWholeFile(path, bytes, error)) {
    FailAndReset(state, dialogs, caption, "File " + path + " could not be read", error);
    return std::nullopt;
  }
  return SplitLines(bytes);
}

bool Store(ToolState& state, UserDialogs& dialogs, const std::string& path,
           const std::vector<std::string>& lines) {
  std::string error;
  // Every edit rewrites the whole joined file; a failed write resets and ends the tool, so callers
  // only need to return.
  if (WriteFileAtomically(path, JoinLines(lines), error)) return true;
  FailAndReset(state, dialogs, kWrite, "File " + path + " could not be written", error);
  return false;
}

// The default file's line for `key`, if the default file has it.
std::optional<std::string> DefaultLine(ToolState& state, UserDialogs& dialogs,
                                       const char* caption, const std::string& key) {
  // A read failure here has already reset and ended the tool; callers tell it apart from an absent
  // key by checking state.ending.
  auto lines = LoadLines(state, dialogs, caption, DefaultConfigPath());
  if (!lines) return std::nullopt;
  const Lookup found = FindKey(*lines, key);
  if (!found.line) return std::nullopt;
  return (*lines)[*found.line];
}

// Keeps a copy of an existing file before the defaults replace it. A file
// that already holds the defaults needs none (and must not overwrite an
// older backup that holds the user's data). False (after its error box)
// when either write failed.
bool BackUpAndWrite(UserDialogs& dialogs, const std::string& path, const std::string& content) {
  std::string old, error;
  // No backup is made when the file is missing, unreadable or already equal to the defaults; the
  // file is written below in every case.
  if (FileExists(path) && ReadWholeFile(path, old, error) && old != content) {
    if (!WriteFileAtomically(path + ".bak", old, error)) {
      dialogs.ShowError("Configuration file verify", "File " + path + ".bak could not be written", error);
      return false;
    }
  }
  if (!WriteFileAtomically(path, content, error)) {
    dialogs.ShowError("Configuration file verify", "File " + path + " could not be written", error);
    return false;
  }
  return true;
}

bool IsDefaultConfigPath(const std::string& path) {
  std::error_code ec;
  // Both sides are normalised lexically, without resolving links, so "./QUORT61-Tool.cfg" matches
  // the default path; an error from absolute() counts as not the default.
  const auto given = std::filesystem::absolute(path, ec).lexically_normal();
  return !ec && given == std::filesystem::path(DefaultConfigPath()).lexically_normal();
}

}  // namespace

std::string InCurrentDirectory(const std::string& name) {
  return (std::filesystem::path(CurrentDirectory()) / name).string();
}

std::string DefaultConfigPath() { return InCurrentDirectory(kConfigFileName); }

std::string ReadItem(ToolState& state, UserDialogs& dialogs, const std::string& path,
                     const std::string& key) {
  // Once the tool is ending, every read yields "" without touching files or dialogs.
  if (state.ending) return {};
  const FileText file = ReadFileText(path);
  if (file.status == TextStatus::Missing) {
    // Pointing CFG_FILE at the default file only helps when that file is
    // there; otherwise every start would end here again.
    if (IsDefaultConfigPath(path) || !FileExists(DefaultConfigPath())) {
      FailAndReset(state, dialogs, kRead, "File " + path + " not found");
      return {};
    }
    dialogs.ShowError(kRead, "File " + path + " not found");
    // CFG_FILE is written before EndTool because WriteItem returns false once state.ending is set;
    // the next start then opens the default file.
    WriteItem(state, dialogs, state.settingsPath, "CFG_FILE", DefaultConfigPath());
    EndTool(state, 1);
    return {};
  }
  const auto items = LoadText(state, dialogs, kRead, path, file);
  if (!items) return {};
  if (auto value = FindValue(*items, key)) return std::move(*value);
  auto lines = SplitLines(items->Text());
  const Lookup found = FindKey(lines, key);

  // A file from an older release: take the key from the default file.
  if (!FileExists(DefaultConfigPath())) {
    FailAndReset(state, dialogs, kRead, std::string("File ") + kConfigFileName + " not found");
    return {};
  }
  const auto defaultLine = DefaultLine(state, dialogs, kRead, key);
  // DefaultLine may have ended the tool on a failed read; only when it has not does an absent line
  // mean the key is unknown.
  if (state.ending) return {};
  if (!defaultLine) {
    FailAndReset(state, dialogs, kRead, "Item " + key + " not found");
    return {};
  }
  // One marker per file: a file lacking TRACE_FILE gains the marker and the default TRACE_FILE
  // line at its end, and a key missing later adds only its line.
  if (!found.sawAddedMark) lines.push_back(kAddedByNewRelease);
  lines.push_back(*defaultLine);
  if (!Store(state, dialogs, path, lines)) return {};
  return ValueOf(*defaultLine);
}

std::optional<std::string> ReadOptionalItem(ToolState& state, UserDialogs& dialogs,
                                            const std::string& path, const std::string& key) {
  if (state.ending) return std::nullopt;
  const FileText file = ReadFileText(path);
  if (file.status == TextStatus::Missing) {
    // Called only for its missing-file handling (redirect or reset); its result is discarded.
    ReadItem(state, dialogs, path, key);
    return std::nullopt;
  }
  const auto items = LoadText(state, dialogs, kRead, path, file);
  if (!items) return std::nullopt;
  return FindValue(*items, key);
}

bool WriteItem(ToolState& state, UserDialogs& dialogs, const std::string& path,
               const std::string& key, const std::string& value) {
  if (state.ending) return false;
  const FileText file = ReadFileText(path);
  // Unlike ReadItem, a missing file is never redirected to the default file; it always resets.
  if (file.status == TextStatus::Missing) {
    FailAndReset(state, dialogs, kWrite, "File " + path + " not found");
    return false;
  }
  // A line break in a value would split it into lines of its own.
  if (value.find_first_of("\r\n") != std::string::npos) {
    dialogs.ShowError(kWrite, "Item " + key + " not written: the value holds a line break");
    return false;
  }
  const auto items = LoadText(state, dialogs, kWrite, path, file);
  if (!items) return false;
  // An unchanged value returns true without rewriting, so itemChanged stays as the caller left it;
  // an absent key compares unequal and goes on.
  if (FindValue(*items, key) == value) return true;
  std::vector<std::string> lines = SplitLines(items->Text());
  const Lookup found = FindKey(lines, key);
  if (found.line) {
    // Only the first occurrence changes; later duplicates stay but are never read.
    lines[*found.line] = key + "=" + value;
  } else {
    if (!FileExists(DefaultConfigPath())) {
      FailAndReset(state, dialogs, kWrite, std::string("File ") + kConfigFileName + " not found");
      return false;
    }
    // The default file must know the key, which keeps unknown keys out; its default value is not
    // used, and the caller's value is appended instead.
    const auto defaultLine = DefaultLine(state, dialogs, kWrite, key);
    if (state.ending) return false;
    if (!defaultLine) {
      FailAndReset(state, dialogs, kWrite, "Item " + key + " not found");
      return false;
    }
    if (!found.sawAddedMark) lines.push_back(kAddedByNewRelease);
    lines.push_back(key + "=" + value);
  }
  if (!Store(state, dialogs, path, lines)) return false;
  // Set only after a successful write and never cleared here.
  state.itemChanged = true;
  return true;
}

std::string DefaultSettingsText(const std::string& currentDirectory) {
  // CFG_FILE points at the configuration file in the same directory the settings file is written
  // into.
  const std::string cfg = (std::filesystem::path(currentDirectory) / kConfigFileName).string();
  return JoinLines({"[General configuration]", "MAIN_POS_X=0", "MAIN_POS_Y=0", "CFG_FILE=" + cfg,
                    "SERIAL_PORT=1", "SERIAL_BAUD=115200", "SERIAL_PARITY=2",
                    "SERIAL_TIMEOUT=1.0", ""});
}

std::string DefaultConfigText(const std::string& currentDirectory) {
  const std::string trace = (std::filesystem::path(currentDirectory) / "QUORT61.csv").string();
  std::vector<std::string> lines{"[General configuration]", "TRACE_X_SPAN=100",
                                 "TRACE_FILE=" + trace, "PROGRAM=3", ""};
  const char* sections[] = {"[Online]", "[Program 1]", "[Program 2]", "[Program 3]", "[Program 4]"};
  for (int set = 0; set < 5; ++set) {
    lines.push_back(sections[set]);
    // Set 0 is the Online section under program number kOnline, and sets 1..4 use their own
    // number; each takes the defaults column of its set index, so set 2 writes ParameterKey(2,
    // name)=defaults[2].
    const int program = set == 0 ? kOnline : set;
    for (const auto& p : Parameters())
      lines.push_back(ParameterKey(program, p.name) + "=" + std::string(p.defaults[set]));
    lines.push_back("");
  }
  return JoinLines(lines);
}

void CreateDefaultFiles(ToolState& /*state*/, UserDialogs& dialogs) {
  const std::string dir = CurrentDirectory();
  const std::string settings = InCurrentDirectory(kSettingsFileName);
  // Both files are attempted even when the first write fails, and each failure shows its own box;
  // the warning below needs both to succeed.
  const bool settingsWritten = BackUpAndWrite(dialogs, settings, DefaultSettingsText(dir));
  const bool configWritten = BackUpAndWrite(dialogs, DefaultConfigPath(), DefaultConfigText(dir));
  if (!settingsWritten || !configWritten) return;
  dialogs.ShowWarning("Configuration file verify",
                      "Ini file not found or not updated:" + kCr2 + settings + kCr2 +
                          "Default .INI and .CFG files have been created...");
}

}  // namespace quort61::config
