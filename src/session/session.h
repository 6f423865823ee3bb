#pragma once
// The tool's two modes and its page, without any widget: one copy of the
// main window's mode logic for the desktop tool and the command line.
//
// Offline the page shows a PC program ("PROG1_" .. "PROG4_" keys of the
// configuration file, program = item PROGRAM); Online it shows the device's
// program through the "ONLINE_" keys. ApplySettings refreshes the state after
// every mode or program change and after Load and Save As; a front end then
// redraws its page, menus and title from the state (MenuStateOf, WindowTitle).
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "common/tool_state.h"
#include "common/user_dialogs.h"
#include "link/link.h"

namespace quort61::session {

inline constexpr const char* kOnlinePrefix = "ONLINE_";

// Program of the page on display: deviceProgram Online, pcProgram Offline.
int PageProgram(const ToolState& state);

// "Program 3 - OFFLINE", "Program 1 - ONLINE", with " - WRITE REQUESTED"
// appended while pageModified is set. Stored in state.pageTitle.
void RefreshPageTitle(ToolState& state);

// Where an Online refresh takes the device's program from.
enum class OnlineSource {
  Device,  // read it from the device (the window: every entry into Online mode)
  Stored,  // the ONLINE_ keys and state.deviceProgram as they are (a command
           // line session that read them in an earlier run)
};

class Session {
 public:
  Session(ToolState& state, UserDialogs& dialogs, link::Link& link);

  // COM port used instead of SERIAL_PORT by every refresh; the settings
  // file keeps its own (command line --port).
  void SetPortOverride(std::optional<int16_t> port) { portOverride_ = port; }
  void SetOnlineSource(OnlineSource source) { onlineSource_ = source; }
  // Called over and over while ApplySettings waits for a trace poll under
  // way to end (a window keeps answering the poller's dialogs meanwhile);
  // without it the wait sleeps.
  void SetWhileWaitingForPoll(std::function<void()> call) { whileWaiting_ = std::move(call); }

  // Trace stopped and its poll under way finished, then settings from file,
  // port closed; Online: the device's
  // program into the ONLINE_ keys (a failed read falls back to Offline);
  // Offline: pcProgram from item PROGRAM. Then the page's parameters made
  // consistent (ClampParameters), keyPrefix and pageTitle set, pageModified
  // cleared, the status text cleared. Stops early when the tool is ending.
  void ApplySettings();

  // The Online command (guards are the caller's): inverts onlineMode and
  // refreshes. Returns the mode reached (false after a failed Online read).
  bool ToggleOnline();
  // A program command or the test page's exit: Offline, PROGRAM = program
  // (0..4), refresh.
  void SelectProgram(int program);
  // The read command: ReadProgramFromDevice and, when it succeeded, a
  // refresh. True on success.
  bool ReadProgram();
  // Load / Save As with the refresh at their end; `chosenPath` non-empty
  // skips the file dialog. True when the tool switched to the file.
  bool Load(const std::string& chosenPath = std::string());
  bool SaveAs(const std::string& chosenPath = std::string());
  // A COM command: port 1 .. 8 into the state and SERIAL_PORT, port closed
  // so the next transaction opens the new one.
  void SelectPort(int port);
  // "Port devices...": stores each COMn's device as COMn_DEVICE (an empty
  // one means the default; a key the file lacks is added only for a
  // device), takes them into the state and closes the port, so the next
  // operation opens the device now named.
  void SetPortDevices(const std::array<std::string, 8>& devices);

 private:
  void ReadSettings();
  void StopTrace();

  ToolState& state_;
  UserDialogs& dialogs_;
  link::Link& link_;
  std::optional<int16_t> portOverride_;
  OnlineSource onlineSource_ = OnlineSource::Device;
  std::function<void()> whileWaiting_;
};

// Enabling and checks of the menu items, as ApplySettings leaves them.
struct MenuState {
  // "x - &Online program\tCtrl+O" Offline, "2 - &Online program\tCtrl+O" Online.
  std::string onlineItemText;
  bool onlineChecked = false;
  // Items 2103 .. 2106 (programs 1 .. 4).
  bool programItemsEnabled = true;
  int checkedProgramItem = 0;  // 2103 .. 2106; 0: none (Online, or the test program)
  // Items 3101 .. 3108.
  bool comItemsEnabled = true;
  int checkedComItem = 0;  // 3100 + port; 0 when the port is outside 1 .. 8
  // Items 2201 (read), 2301 (compare), 1101 (load), 1201 (save as).
  bool offlineCommandsEnabled = true;
};
MenuState MenuStateOf(const ToolState& state);

// "QUORT61-Tool [" + ShortenPathForTitle(configFile) + "]".
std::string WindowTitle(const ToolState& state);

// A path of at most 50 characters as it is; a longer one as its head up to
// and including the first separator at or after position 25, "...", and its
// tail from the last separator at or before length - 25 (positions from 1).
// Unchanged when no such pair of separators exists.
std::string ShortenPathForTitle(const std::string& path);

// Commands that would drop unsaved page edits.
enum class LeavePage { Exit, OnlineMode, ProgramSelect };
// True when the command may go on: the page is not modified, or the user
// answered Yes to the question of `leaving`.
bool ConfirmLeavePage(UserDialogs& dialogs, const ToolState& state, LeavePage leaving);

// Commands refused while the trace runs.
enum class TraceGuarded { ProgramSelect, Read, Compare, Write, Pin, Release, FirmwareUpdate, Serial };
// True when the command must not run: the trace runs and the warning was shown.
bool RefusedWhileTracing(UserDialogs& dialogs, const ToolState& state, TraceGuarded command);

}  // namespace quort61::session
