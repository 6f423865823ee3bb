/*
 * Parses the quort61 command line with CLI11, maps each command to a method of Run together with
 * the way it takes --online, and runs it. RunCommand builds the parser, answers an unknown command
 * with close matches, refuses Offline commands under --online, and sets up the terminal dialogs
 * (prompts on the terminal, messages recorded for --json). It then builds a Run, which checks the
 * access password and loads the settings in Start before the chosen method runs. Run owns the tool
 * state, dialogs, link and session, and keeps an Online record file between runs, so later
 * --online commands work on the values stored by an earlier `--online read`.
 */
#include "cli_app.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "access/access_password.h"
#include "common/lenient_number.h"
#include "common/text.h"
#include "config/config_file.h"
#include "config/parameter_set.h"
#include "config/settings_file.h"
#include "device/firmware_release.h"
#include "device/program_number.h"
#include "device/program_read.h"
#include "device/program_write.h"
#include "command_output.h"
#include "firmware_command.h"
#include "link/link.h"
#include "platform/serial.h"
#include "platform/terminal.h"
#include "ports_command.h"
#include "online_record.h"
#include "quort61_version.h"
#include "session/page_entry.h"
#include "session/session.h"
#include "set_value.h"
#include "terminal_dialogs.h"
#include "trace_command.h"
#include "trace_export.h"
#ifdef QUORT61_TRACE_PLOT
#include "trace_plot.h"
#endif

namespace quort61::cli {

namespace {

// Filled in by the parser's flags and options; each command's runner reads the fields it needs
// once parsing is done, and the fields of other commands keep their defaults.
struct Arguments {
  bool yes = false;
  bool json = false;
  bool online = false;
  std::optional<int> port;
  int program = 0;
  std::string prefix;
  std::string key;
  std::string value;
  std::string file;
  // Stays Ask unless --restore-defaults or --keep-parameters sets it; the parser lets only one of
  // the two be given.
  RestoreDefaults restoreDefaults = RestoreDefaults::Ask;
  TraceArguments trace;
  TraceExportArguments traceExport;
};

// How a command takes --online.
enum class OnlineUse {
  None,     // runs before the access password and the settings (set-password)
  Enters,   // reads the device's program into the Online values (read)
  Works,    // works on the Online values stored by an earlier `--online read`
  Offline,  // an Offline command; the window disables it in Online mode
};

constexpr const char* kReadFirst = "Run `quort61 --online read` first.";

// One run of the tool: its state, dialogs, link and mode.
class Run {
 public:
  // Members are set up in the order they are declared, so state_ and dialogs_ already exist when
  // link_ and mode_ are given references to them.
  Run(const Arguments& args, TerminalOptions options, CommandOutput& out)
      : args_(args),
        out_(out),
        dialogs_(std::cout, std::cerr, std::move(options)),
        link_(state_, dialogs_),
        mode_(state_, dialogs_, link_),
        recordPath_(OnlineRecordPath()) {
    // std::exit does not return to RunQuort61, so its Finish would never run; the hook finishes
    // the document and flushes both streams itself before exiting.
    state_.endToolHook = [&out](int code) {
      out.Finish();
      std::cout.flush();
      std::cerr.flush();
      std::exit(code);
    };
    // The session is told about the port chosen with --port, so it is used only for this run.
    if (args_.port) mode_.SetPortOverride(static_cast<int16_t>(*args_.port));
  }

  // Access password, settings, then the page the desktop tool would show:
  // the PC page, or with --online the Online page, fresh from the device
  // (read) or as stored by an earlier read.
  int Start(OnlineUse use) {
    // A refused access password ends the run before any settings file is read or the device is
    // touched.
    if (access::CheckAccessPassword(dialogs_, 0) != 0) return kExitFailed;
    config::StartSettings(state_, dialogs_);
    mode_.ApplySettings();
    // Without --online the PC page is the page, and nothing more is needed.
    if (!args_.online) return kExitOk;
    if (use == OnlineUse::Enters) return EnterOnline();
    // A command that works on stored Online values needs a record that matches this run; a missing
    // or mismatched record is refused and the user is pointed to `--online read`.
    if (const std::string why = OnlineMismatch(); !why.empty()) {
      out_.Refuse(why + "\n" + kReadFirst);
      return kExitFailed;
    }
    // The Online mode is built from the record without reading the device: its program becomes the
    // device program, the session's source is Stored, and the settings are applied again for the
    // Online page.
    state_.onlineMode = true;
    state_.deviceProgram = static_cast<int16_t>(record_->program);
    mode_.SetOnlineSource(session::OnlineSource::Stored);
    mode_.ApplySettings();
    return kExitOk;
  }

  // With a PROGRAM value that names no program, the page is only the one a
  // window would still show: a script must not show, change, compare or
  // write it as if the file had chosen it.
  bool PageNotChosen() const {
    // This only refuses on the PC page, and only when loading refused the stored PROGRAM value; in
    // Online mode the device's program decides the page.
    if (state_.onlineMode || !state_.storedProgramRefused) return false;
    out_.Refuse("The configuration file names no program: choose one with `quort61 program N`.");
    return true;
  }

  // Asks for the current password itself.
  int SetPassword() {
    return access::ChangeAccessPassword(dialogs_, 0) == 0 ? kExitOk : kExitFailed;
  }

  int Release() {
    std::string release;
    // The release goes into the document only when the read succeeded; the result code is passed
    // on either way.
    const int result = device::ShowFirmwareRelease(state_, dialogs_, link_, &release);
    if (result == 0) out_.Document()["release"] = release;
    return result;
  }

  int Read() {
    // The Online values were read when the Online mode was entered.
    if (state_.onlineMode) return kExitOk;
    // Without --online the device's program is read into the PC page; its values are printed only
    // for a program that has a parameter set, since a test program has none.
    if (!mode_.ReadProgram()) return kExitFailed;
    const int program = state_.pcProgram;
    out_.Document()["program"] = program;
    if (device::HasParameterSet(program)) AddValues(device::ProgramPrefix(program));
    return kExitOk;
  }

  int Compare() {
    if (PageNotChosen()) return kExitFailed;
    // The number of messages before the compare is taken so that "text" is copied only from a
    // message this compare added: with 2 before and 3 after, it takes the third.
    const size_t shown = out_.Document()["messages"].size();
    const device::CompareResult result = device::CompareProgramWithDevice(state_, dialogs_, link_);
    const bool equal = result == device::CompareResult::Equal;
    // A failed compare leaves out "result" and exits as failed, like DIFFERENT.
    if (result != device::CompareResult::Failed) {
      out_.Document()["result"] = equal ? "EQUAL" : "DIFFERENT";
      const auto& messages = out_.Document()["messages"];
      if (messages.size() > shown) out_.Document()["text"] = messages.back()["text"];
    }
    // An equal Online compare means the stored edits are now in the device, so the record is no
    // longer marked modified.
    if (equal && state_.onlineMode) MarkOnlineWritten();
    return equal ? kExitOk : kExitFailed;
  }

  int Write() {
    if (PageNotChosen()) return kExitFailed;
    // Online values go back only into the device they were read from,
    // still running their program: register 3 would switch it silently.
    if (state_.onlineMode) {
      DeviceIdentity device;
      if (!ReadDeviceIdentity(link_, state_, device)) return kExitFailed;
      if (const std::string why = DeviceMismatch(*record_, device, link_.PortName());
          !why.empty()) {
        out_.Refuse(why);
        return kExitFailed;
      }
    }
    const int result = device::WriteProgramToDevice(state_, dialogs_, link_);
    if (result == 0 && state_.onlineMode) MarkOnlineWritten();
    // The device now holds the PC page: Online values read before no longer
    // describe it.
    if (result == 0 && !state_.onlineMode) RemoveOnlineRecord(recordPath_);
    return result == 0 ? kExitOk : kExitFailed;
  }

  int SetPin() { return device::WriteDevicePin(state_, dialogs_, link_); }
  int FirmwareUpdate(RestoreDefaults restore) {
    return RunFirmwareUpdateCommand(state_, dialogs_, link_, restore);
  }

  int SelectProgram(int program) {
    mode_.SelectProgram(program);
    return kExitOk;
  }

  int Show(const std::string& requested) {
    std::string prefix = requested;
    // Only the current page depends on the chosen program; an explicit PREFIX shows that page
    // whatever the file chose.
    if (prefix.empty() && PageNotChosen()) return kExitFailed;
    if (prefix.empty()) {
      // A program without a parameter set (the test program) has no fields to print, so it is
      // refused.
      if (!device::HasParameterSet(session::PageProgram(state_))) {
        out_.Refuse("Program " + std::to_string(session::PageProgram(state_)) +
                    " (test program) has no parameters");
        return kExitFailed;
      }
      prefix = state_.keyPrefix;
    }
    // The values are always printed as KEY=value, and with --json they are also added to the
    // document.
    PrintValues(prefix);
    AddValues(prefix);
    return kExitOk;
  }

  int Set(const std::string& key, const std::string& typed) {
    // A key whose name is not a parameter is a usage error (exit 2), not a failure.
    const auto parts = SplitKey(key);
    if (!parts) {
      out_.Refuse("Unknown parameter " + key);
      return kExitUsage;
    }
    if (parts->prefix.empty() && PageNotChosen()) return kExitFailed;
    const std::string& name = parts->name;
    // A key without a prefix goes to the current page, for example PROG2_ when program 2 is
    // chosen.
    std::string prefix = parts->prefix.empty() ? state_.keyPrefix : parts->prefix;
    int program = session::PageProgram(state_);
    const bool online = prefix == session::kOnlinePrefix;
    // An ONLINE_ key without --online still needs a matching record, and the field's limits then
    // come from the record's program, not from the page.
    if (online && !state_.onlineMode) {
      // The Online page's fields are those of the device's program.
      if (const std::string why = OnlineMismatch(); !why.empty()) {
        out_.Refuse(why + "\n" + kReadFirst);
        return kExitFailed;
      }
      program = record_->program;
    } else if (!online) {
      // For a PROGn_ prefix the program is the digits after "PROG": "PROG3_" gives "3_", which
      // gives 3.
      program = static_cast<int>(LeadingDigits(prefix.substr(4)));
    }

    const config::Parameter& parameter = *config::FindParameter(name);
    const bool number = parameter.kind == config::ParameterKind::Time ||
                        parameter.kind == config::ParameterKind::Integer;
    // A name that is not shown on this program's page is refused before anything is stored.
    const session::FieldLimits limits = session::PageFieldLimits(program, name);
    if (!limits.shown) {
      out_.Refuse(name + " is not a field of the program " + std::to_string(program) + " page");
      return kExitUsage;
    }
    // Numbers are checked first as typed (plain decimal, no finer than the field's resolution),
    // and a number that fails is not stored.
    if (number) {
      if (const std::string why = NumberRefusal(parameter, typed); !why.empty()) {
        out_.Refuse(why);
        return kExitUsage;
      }
    }
    // Cleared here so that afterwards it tells whether this entry changed the stored value; the
    // Online record is rewritten only in that case.
    state_.itemChanged = false;
    const session::PageEntry entry =
        session::StorePageEntry(state_, dialogs_, prefix, program, name, typed, "");
    using Outcome = session::PageEntry::Outcome;
    // A value outside the list, or not on this program's page, is a usage error, and the message
    // names the allowed values.
    if (entry.outcome == Outcome::NotAllowed || entry.outcome == Outcome::NotOnPage) {
      out_.Refuse(typed + " is not a value of " + name + AllowedValues(name, program));
      return kExitUsage;
    }
    // A number outside the field's limits is stored at the limit and only warned about on stderr
    // and in the document; the exit is still OK.
    if (entry.outcome == Outcome::Limited) {
      const std::string limited = name + ": " + typed + " is outside the field's limits (" +
                                  limits.minText + " ... " + limits.maxText + "); stored " +
                                  entry.value;
      std::cerr << limited << "\n";
      out_.Warning("quort61 set", limited);
    }
    // The record gets a fresh print of the Online values and is marked modified, so a later
    // `--online read` or trace asks before these edits are lost.
    if (online && state_.itemChanged) {
      record_->values = OnlineValuesPrint(state_, dialogs_);
      record_->modified = true;
      if (!SaveRecord()) return kExitFailed;
    }
    // For example PROG2_ plus the name, '=', then the value as it was actually stored, which may
    // be the limited one.
    out_.Text() << prefix << name << '=' << entry.value << '\n' << std::flush;
    out_.Document()["key"] = prefix + name;
    out_.Document()["value"] = entry.value;
    return kExitOk;
  }

  int Load(const std::string& file) { return mode_.Load(file) ? kExitOk : kExitFailed; }
  int SaveAs(const std::string& file) { return mode_.SaveAs(file) ? kExitOk : kExitFailed; }

  int Trace(bool canConfirm) {
    // Online edits stored by `--online set` and not yet written are the
    // window's modified page: starting a trace asks about them.
    if (state_.onlineMode) state_.pageModified = record_ && record_->modified;
    return RunTrace(state_, dialogs_, link_, session::PageProgram(state_), args_.trace,
                    canConfirm, out_);
  }
  int TraceShow() {
    return RunTraceShow(dialogs_, session::PageProgram(state_), args_.trace, out_);
  }

  int Ports() { return RunPorts(state_, out_); }

  int TraceExport() {
    TraceExportResult result;
    const int code = RunTraceExport(dialogs_, args_.traceExport, result);
    if (code != kExitOk) return code;
    // Rows are ten a second: a firstRow of 50 with 100 rows gives "5.0 s to 14.9 s".
    char range[64];
    std::snprintf(range, sizeof range, "%.1f s to %.1f s", result.firstRow / 10.0,
                  (result.firstRow + result.rows - 1) / 10.0);
    out_.Text() << "Saved " << result.rows << " samples of program " << result.program << " ("
                << range << ") to " << result.path << '\n'
                << std::flush;
    out_.Document()["file"] = result.path;
    out_.Document()["program"] = result.program;
    out_.Document()["samples"] = result.rows;
    out_.Document()["from"] = result.firstRow / 10.0;
    out_.Document()["to"] = (result.firstRow + result.rows - 1) / 10.0;
    return kExitOk;
  }

 private:
  // The Online mode from the device: its program into the ONLINE_ keys, a
  // record of them for later runs, and what was read on stdout.
  int EnterOnline() {
    // The record is loaded first so that unwritten edits can be offered before the device's values
    // replace them.
    record_ = LoadOnlineRecord(recordPath_);
    // Edits stored by `--online set` and not yet written would be lost.
    state_.pageModified = record_ && record_->modified && record_->configFile == state_.configFile;
    if (!session::ConfirmLeavePage(dialogs_, state_, session::LeavePage::OnlineMode))
      return kExitFailed;
    state_.onlineMode = true;
    mode_.SetOnlineSource(session::OnlineSource::Device);
    mode_.ApplySettings();
    // Applying the settings can leave the Online mode again, for example when the device could not
    // be read; that counts as a failure.
    if (!state_.onlineMode) return kExitFailed;

    const int program = state_.deviceProgram;
    // A test program leaves no Online values, so any earlier record is removed instead of being
    // kept for later runs.
    if (!device::HasParameterSet(program)) {
      RemoveOnlineRecord(recordPath_);
      out_.Document()["program"] = program;
      dialogs_.ShowMessage("Program read",
                           "Found program " + std::to_string(program) +
                               " (test program) currently configured in QUORT61: it has no "
                               "parameters, so there are no Online values.");
      return kExitOk;
    }
    DeviceIdentity device;
    if (!ReadDeviceIdentity(link_, state_, device)) return kExitFailed;
    // The record keeps the configuration file, program, port, a print of the values, no pending
    // edits, and the device identity that a later `--online write` checks against.
    record_ = OnlineRecord{state_.configFile, program, state_.serial.port,
                           OnlineValuesPrint(state_, dialogs_), false, device.identity1,
                           device.identity2};
    if (!SaveRecord()) return kExitFailed;
    dialogs_.ShowMessage("Program read", "Found program " + std::to_string(program) +
                                             " currently configured in QUORT61; its values are "
                                             "now the Online values of " +
                                             state_.configFile + ":");
    PrintValues(session::kOnlinePrefix);
    out_.Document()["program"] = program;
    AddValues(session::kOnlinePrefix);
    return kExitOk;
  }

  // Loads the record; "" when it describes the ONLINE_ keys of this run.
  std::string OnlineMismatch() {
    // The record is read from the file again on each call, replacing whatever record_ held before.
    record_ = LoadOnlineRecord(recordPath_);
    return OnlineRecordMismatch(record_, state_, dialogs_, state_.serial.port);
  }

  void MarkOnlineWritten() {
    // Nothing is saved without a modified record; a save that fails has already shown its error
    // and is not treated as a failure here.
    if (!record_ || !record_->modified) return;
    record_->modified = false;
    SaveRecord();
  }

  bool SaveRecord() {
    std::string error;
    if (SaveOnlineRecord(recordPath_, *record_, error)) return true;
    dialogs_.ShowError("Online mode", "File " + recordPath_ + " could not be written", error);
    return false;
  }

  // Each parameter is read from the configuration file under the given prefix, in the order of
  // config::Parameters().
  void PrintValues(const std::string& prefix) {
    for (const auto& parameter : config::Parameters()) {
      const std::string key = prefix + std::string(parameter.name);
      const std::string value = config::ReadItem(state_, dialogs_, state_.configFile, key);
      out_.Text() << key << '=' << value << '\n';
    }
    out_.Text().flush();
  }

  // "prefix" and "values": {KEY: value} as the file holds them (--json).
  void AddValues(const std::string& prefix) {
    // Without --json nothing is added; ordered_json keeps the keys in parameter order.
    if (!out_.Json()) return;
    nlohmann::ordered_json values = nlohmann::ordered_json::object();
    for (const auto& parameter : config::Parameters()) {
      const std::string key = prefix + std::string(parameter.name);
      values[key] = config::ReadItem(state_, dialogs_, state_.configFile, key);
    }
    out_.Document()["prefix"] = prefix;
    out_.Document()["values"] = std::move(values);
  }

  static std::string AllowedValues(const std::string& name, int program) {
    const config::Parameter* parameter = config::FindParameter(name);
    if (parameter->kind == config::ParameterKind::Flag) return " (0 or 1)";
    const auto& list = config::OptionList(parameter->optionList);
    // The list stops at the page's high limit and at the end of the list: a high of 2 lists only
    // entries 0, 1 and 2, each as its index and quoted text.
    const auto last = static_cast<size_t>(config::PageEntryLimits(program, name).high);
    std::string text = " (";
    for (size_t i = 0; i <= last && i < list.size(); ++i)
      text += (i ? ", " : "") + std::to_string(i) + " \"" + list[i] + "\"";
    return text + ")";
  }

  const Arguments& args_;
  CommandOutput& out_;
  ToolState state_;
  TerminalDialogs dialogs_;
  link::Link link_;
  session::Session mode_;
  const std::string recordPath_;
  std::optional<OnlineRecord> record_;
};

// An unset variable gives nullopt while a variable set to empty gives "", which the set-password
// check below tells apart (empty removes the password).
std::optional<std::string> Environment(const std::string& name) {
  if (const char* value = std::getenv(name.c_str())) return std::string(value);
  return std::nullopt;
}

// "online", "PROG2" and "prog2_" name the same prefix; "" when none.
std::string NormalisePrefix(std::string text) {
  // Upper-cased, then a trailing '_' is added when it is missing: "prog2" becomes "PROG2_" and
  // "online" becomes "ONLINE_".
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (!text.empty() && text.back() != '_') text += '_';
  if (text == session::kOnlinePrefix) return text;
  // Only programs 1 to kLastProgram have a prefix, so "PROG0" gives "".
  for (int program = 1; program <= device::kLastProgram; ++program)
    if (text == device::ProgramPrefix(program)) return text;
  return {};
}

std::string NotEmpty(const std::string& text) {
  // A CLI11 check: an empty string accepts the value, and any other text is the error shown.
  return text.empty() ? "FILE must not be empty" : std::string();
}

std::string EnvironmentHelp() {
  std::string text =
      "Environment:\n"
      "  QUORT61_COMn       device path of COMn (n = 1 .. 8); unset: the settings'\n"
      "                     COMn_DEVICE, else " +
      platform::DefaultPortPath(1) + " … " + platform::DefaultPortPath(8) +
      "\n                     (`quort61 ports` shows both). Now, settings aside:\n";
  // For each of COM1 to COM8 this shows the path it resolves to now, naming the variable only when
  // it is set and not empty.
  for (int port = 1; port <= 8; ++port) {
    const std::string variable = "QUORT61_COM" + std::to_string(port);
    const char* set = std::getenv(variable.c_str());
    text += "                       COM" + std::to_string(port) + " = " +
            link::ResolvePortPath(port) + (set && *set ? " (" + variable + ")" : "") + "\n";
  }
  text +=
      "  QUORT61_FRAME_LOG  file that receives every frame on the line, for a link that\n"
      "                     misbehaves (PIN values masked)\n"
      "  QUORT61_PIN        answer to \"" + std::string(device::kPinRequestPrompt) + "\"\n"
      "  QUORT61_NEW_PIN    the new PIN for set-pin (taken once; typed on a terminal it is\n"
      "                     asked twice)\n"
      "  QUORT61_PASSWORD   the access password\n"
      "  QUORT61_NEW_PASSWORD  the new access password for set-password; empty removes the\n"
      "                     password (typed on a terminal it is asked twice)\n"
      "  QUORT61_AUTH_CODE  the manufacturer authorization code for firmware-update when\n"
      "                     CW_SOM_Cveu.fqm is not there\n";
  return text;
}

// The first word of the command line that is neither an option nor an
// option's value: the command as the user typed it.
std::string CommandWord(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    // --port takes the next word as its value, so "--port 2 relaese" gives "relaese", not "2"; any
    // other word starting with '-' is skipped on its own.
    if (word == "--port") {
      ++i;
      continue;
    }
    if (!word.empty() && word[0] == '-') continue;
    return word;
  }
  return {};
}

// Command help: the command's usage, arguments and options, then the
// options that go before the command. The tool's long footer (Online mode,
// environment, exit status) stays on `quort61 --help`.
class HelpFormatter : public CLI::Formatter {
 public:
  std::string make_usage(const CLI::App* app, std::string name) const override {
    // The top-level usage stays as CLI11 makes it; a command gets "quort61 [GLOBAL OPTIONS] name",
    // then [OPTIONS] if it has any, then its positionals.
    if (app->get_parent() == nullptr) return CLI::Formatter::make_usage(app, name);
    std::string usage = "Usage: quort61 [GLOBAL OPTIONS] " + app->get_name();
    if (!app->get_options([](const CLI::Option* o) { return o->nonpositional(); }).empty())
      usage += " [OPTIONS]";
    for (const CLI::Option* o : app->get_options([](const CLI::Option* o) { return o->get_positional(); }))
      usage += " " + make_option_usage(o);
    return usage + "\n";
  }

  std::string make_help(const CLI::App* app, std::string name,
                        CLI::AppFormatMode mode) const override {
    const CLI::App* parent = app->get_parent();
    // Only the normal help of a command is changed; the top level and other modes keep CLI11's
    // layout.
    if (parent == nullptr || mode != CLI::AppFormatMode::Normal)
      return CLI::Formatter::make_help(app, name, mode);
    // The global options are the parent's named options, without help and --version.
    const auto global = parent->get_options([parent](const CLI::Option* o) {
      return o->nonpositional() && o != parent->get_help_ptr() && o->get_name() != "--version";
    });
    std::string footer = make_footer(app);
    if (!footer.empty() && footer.back() != '\n') footer += '\n';
    return make_description(app) + make_usage(app, name) + make_positionals(app) +
           make_groups(app, mode) + make_group("Global options (before the command)", false, global) +
           (footer.empty() ? "" : "\n" + footer);
  }
};

// Edit distance with adjacent swaps counted once ("relaese" is 1 from
// "release").
size_t Distance(const std::string& a, const std::string& b) {
  // d[i][j] is the distance between the first i characters of a and the first j characters of b;
  // row 0 and column 0 count pure insertions and deletions.
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    for (size_t j = 1; j <= b.size(); ++j) {
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1,
                          d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
      // Two adjacent characters in swapped order cost 1 instead of 2: "relaese" against "release"
      // swaps "ae" for "ea".
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[a.size()][b.size()];
}

}  // namespace

std::vector<std::string> SimilarCommands(const std::string& word,
                                         const std::vector<std::string>& names) {
  std::string typed = word;
  for (char& c : typed) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // A slip of a key or two, or the start of a longer name ("firmware").
  const size_t allowed = std::max<size_t>(1, typed.size() / 3);
  size_t best = allowed + 1;
  std::vector<std::string> similar;
  for (const std::string& name : names) {
    size_t distance = Distance(typed, name);
    // A typed start of three or more letters counts as distance 1: "firm" is 1 from
    // "firmware-update".
    if (typed.size() >= 3 && name.rfind(typed, 0) == 0) distance = std::min<size_t>(distance, 1);
    // A smaller distance empties the list, so it holds the names at the smallest distance found so
    // far, in the order they were given.
    if (distance < best) {
      best = distance;
      similar.clear();
    }
    if (distance == best) similar.push_back(name);
  }
  return similar;
}

namespace {

// Whether --json is given: known before the parse, so a usage error is a
// JSON document too.
bool JsonAsked(int argc, char** argv) {
  // Any argument equal to "--json" counts, wherever it stands on the line.
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]) == "--json") return true;
  return false;
}

int RunCommand(int argc, char** argv, CommandOutput& out) {
  Arguments args;
  CLI::App app{"QUORT61-Tool command line: the device and configuration commands of the "
               "desktop tool, run in the current directory.",
               "quort61"};
  // Exactly one command is required, and fallthrough lets global options written after the command
  // still reach the top-level parser.
  app.require_subcommand(1);
  app.fallthrough();
  const auto formatter = std::make_shared<HelpFormatter>();
  app.formatter(formatter);
  app.set_version_flag("--version", std::string("quort61 ") + kVersion, "Print the version and exit");
  app.add_flag("-y,--yes", args.yes, "Answer OK / Yes to every confirmation");
  app.add_flag("--json", args.json,
               "Write the outcome as one JSON document on stdout (members: see the README)");
  app.add_flag("--online", args.online,
               "Work on the Online values (the device's program), read by `--online read`");
  // The option sets the optional only when --port is given, so without it args.port stays empty
  // and the settings' port is used.
  app.add_option_function<int>(
         "--port", [&](const int& port) { args.port = port; }, "Use COMn for this run only")
      ->type_name("N")
      ->check(CLI::Range(1, 8));

  // The commands: one line each, with how they take --online and what runs.
  struct Command {
    CLI::App* parser;
    OnlineUse online;
    std::function<int(Run&)> run;
  };
  std::vector<Command> commands;
  // This registers the command with CLI11, records how it takes --online and its runner, and
  // returns the parser so options can be added to it.
  const auto add = [&](const char* name, const char* help, OnlineUse online,
                       std::function<int(Run&)> run) {
    CLI::App* parser = app.add_subcommand(name, help);
    commands.push_back({parser, online, std::move(run)});
    return parser;
  };

  add("set-password", "Set a new password to access QUORT61-Tool (empty: no password)",
      OnlineUse::None, [](Run& r) { return r.SetPassword(); });
  add("release", "Read the device's firmware release", OnlineUse::Works,
      [](Run& r) { return r.Release(); });
  add("read",
      "Read the device's program into the PC page (--online: into the Online values, "
      "entering the Online mode)",
      OnlineUse::Enters, [](Run& r) { return r.Read(); });
  add("compare", "Compare the PC page (--online: the Online values) with the device",
      OnlineUse::Works, [](Run& r) { return r.Compare(); });
  add("write", "Write the PC page (--online: the Online values) into the device",
      OnlineUse::Works, [](Run& r) { return r.Write(); });
  add("set-pin", "Write a new device PIN", OnlineUse::Works, [](Run& r) { return r.SetPin(); });
  // The runners capture args by reference, so they see the values parsed later, not those present
  // when the runner was made.
  add("program", "Select the offline program N (0 = test program)", OnlineUse::Offline,
      [&](Run& r) { return r.SelectProgram(args.program); })
      ->add_option("N", args.program, "Program 0 .. 4")
      ->required()
      ->check(CLI::Range(0, 4));
  // The PREFIX check has already refused any text that normalises to "", so an empty result here
  // means no PREFIX was given.
  add("show", "Print the 28 parameters of the current page, or of PREFIX, as KEY=value",
      OnlineUse::Works, [&](Run& r) { return r.Show(NormalisePrefix(args.prefix)); })
      ->add_option("PREFIX", args.prefix, "ONLINE_ or PROG1_ .. PROG4_")
      ->check([](const std::string& text) {
        return NormalisePrefix(text).empty() ? "PREFIX must be ONLINE_ or PROG1_ .. PROG4_"
                                             : std::string();
      });
  auto* set = add("set",
                  "Store a value of a page field, checked as the page's field checks it; a "
                  "number must be plain decimal and no finer than the field's resolution",
                  OnlineUse::Works,
                  [&](Run& r) { return r.Set(args.key, args.value); });
  set->add_option("KEY",
                  args.key,
                  "Parameter name (any case), with or without a prefix: the current page, "
                  "or PROG1_ .. PROG4_ / ONLINE_ for another page")
      ->required();
  set->add_option("VALUE", args.value,
                  "Number as typed into the field; list: index (or entry text); flag: 0 or 1")
      ->required();
  add("load", "Load another configuration file (no dialog)", OnlineUse::Offline,
      [&](Run& r) { return r.Load(args.file); })
      ->add_option("FILE", args.file, "Configuration file")
      ->required()
      ->check(NotEmpty);
  add("save-as", "Save the configuration under a new name", OnlineUse::Offline,
      [&](Run& r) { return r.SaveAs(args.file); })
      ->add_option("FILE", args.file, "Configuration file")
      ->required()
      ->check(NotEmpty);
  // The trace commands come from their own helper and are entered into the command table directly.
  const TraceCommands trace = AddTraceCommands(app, args.trace);
  commands.push_back({trace.trace, OnlineUse::Works, [&](Run& r) {
                        // A trace can ask its confirmation when --yes answers it or when stdin is
                        // a terminal.
                        return r.Trace(args.yes || platform::StdinIsTerminal());
                      }});
  commands.push_back({trace.show, OnlineUse::Works, [](Run& r) { return r.TraceShow(); }});
  add("ports", kPortsHelp, OnlineUse::Works, [](Run& r) { return r.Ports(); });
  commands.push_back({AddTraceExportCommand(app, args.traceExport), OnlineUse::Offline,
                      [](Run& r) { return r.TraceExport(); }});
#ifdef QUORT61_TRACE_PLOT
  chart::TracePlotOptions plot;
  chart::AddTracePlotOptions(
      *add("trace-plot", chart::kTracePlotHelp, OnlineUse::Offline,
           [&](Run&) {
             std::ostringstream why;
             if (chart::RunTracePlot(plot, why) == 0) return kExitOk;
             // Trailing newlines are cut from the reason; a reason made only of newlines becomes
             // empty, since npos + 1 is 0.
             out.Refuse(why.str().substr(0, why.str().find_last_not_of('\n') + 1));
             return kExitFailed;
           }),
      plot);
#endif

  auto* firmwareUpdate = add(
      "firmware-update",
      "Update the firmware of both processors from FU1 and FU2 (keys: a aborts the wait for the "
      "power cycle, t repeats the sequence as a test)",
      OnlineUse::Works, [&](Run& r) { return r.FirmwareUpdate(args.restoreDefaults); });
  // --restore-defaults and --keep-parameters exclude each other; without either one the defaults
  // question is asked.
  auto* restore = firmwareUpdate->add_flag_callback(
      "--restore-defaults", [&] { args.restoreDefaults = RestoreDefaults::Yes; },
      "Restore all operating parameters to their defaults afterwards");
  firmwareUpdate
      ->add_flag_callback("--keep-parameters", [&] { args.restoreDefaults = RestoreDefaults::No; },
                          "Keep the operating parameters")
      ->excludes(restore);
  firmwareUpdate->footer(
      "The authorization code comes from CW_SOM_Cveu.fqm in the current directory, else from\n"
      "QUORT61_AUTH_CODE, else it is asked for without echo. Without a flag the defaults question\n"
      "is asked on the terminal (No when there is none).");

  // Set after the commands, which would otherwise each inherit it.
  app.footer(
      "Online mode lasts across runs: `quort61 --online read` reads the device's program into\n"
      "the Online values; `--online show/set/write/compare` then work on them as stored.\n"
      "PINs never go on the command line: they are read from the terminal without echo, or\n"
      "from QUORT61_PIN (current PIN) and QUORT61_NEW_PIN (new PIN) in scripts; the access\n"
      "password likewise, or from QUORT61_PASSWORD and QUORT61_NEW_PASSWORD.\n\n" +
      EnvironmentHelp() + "\n" +
      "Exit status: 0 done (compare: EQUAL), 1 failed, refused, cancelled or DIFFERENT,\n"
      "2 usage error.\n");

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // An empty command word counts as known, so a missing command gets CLI11's own message rather
    // than a suggestion.
    const std::string word = CommandWord(argc, argv);
    const bool known = word.empty() || std::any_of(commands.begin(), commands.end(),
                                                   [&](const Command& c) {
                                                     return c.parser->check_name(word);
                                                   });
    // --help and --version also arrive as parse errors, with exit code 0, and go to app.exit
    // below, never to the unknown-command text.
    if (!known && e.get_exit_code() != 0) {
      std::vector<std::string> names;
      for (const Command& c : commands) names.push_back(c.parser->get_name());
      std::cerr << "unknown command: " << word << "\n";
      const std::vector<std::string> similar = SimilarCommands(word, names);
      for (size_t i = 0; i < similar.size(); ++i)
        std::cerr << (i == 0 ? "Did you mean " : " or ") << similar[i];
      if (!similar.empty()) std::cerr << "?\n";
      std::cerr << '\n' << formatter->make_usage(&app, "quort61")
                << formatter->make_subcommands(&app, CLI::AppFormatMode::Normal)
                << "\nRun `quort61 --help` for the options, the environment and the exit status, "
                   "`quort61 COMMAND --help` for a command.\n";
      out.Error("quort61", "unknown command: " + word, "");
      return kExitUsage;
    }
    // A real parse error is recorded in the JSON document; help output is meant for a person, so
    // its document is dropped.
    if (e.get_exit_code() != 0) out.Error("quort61", e.what(), "");
    // --help is for a person: its text, and no document.
    else out.Discard();
    const int code = app.exit(e, std::cout, std::cerr);
    // Any nonzero CLI11 code becomes the usage exit code 2.
    return code == 0 ? kExitOk : kExitUsage;
  }

  // The command that was parsed is looked up in the table; not finding one is a usage error.
  const auto chosen = std::find_if(commands.begin(), commands.end(),
                                   [](const Command& c) { return c.parser->parsed(); });
  if (chosen == commands.end()) return kExitUsage;
  out.SetCommand(chosen->parser->get_name());
  // Commands that run before the settings or only offline cannot take --online, and using it is a
  // usage error.
  if (args.online && (chosen->online == OnlineUse::Offline || chosen->online == OnlineUse::None)) {
    out.Refuse(chosen->parser->get_name() +
               " is an Offline command: it is not available in Online mode");
    return kExitUsage;
  }

  // Questions go to the terminal itself, so they show when stderr is a file.
  std::ofstream terminal;
  TerminalOptions options;
  options.assumeYes = args.yes;
  // Prompts go to the terminal device only when stdin is a terminal and the device opens; the
  // stream lives in this scope, so it stays open as long as the Run made below.
  options.interactive = platform::StdinIsTerminal();
  options.environment = Environment;
  options.readLine = ReadTerminalLine;
  if (options.interactive) {
    terminal.open(platform::TerminalOutputName());
    if (terminal.is_open()) options.prompt = &terminal;
  }
  // With --json every message, warning, error and answered question is also recorded in the
  // document.
  if (out.Json()) {
    options.record = [&out](IconKind kind, const std::string& caption, const std::string& text,
                            const std::string& detail) {
      if (kind == IconKind::Error) out.Error(caption, text, detail);
      else if (kind == IconKind::Warning) out.Warning(caption, text);
      else out.Message(caption, text);
    };
    options.recordQuestion = [&out](const std::string& caption, const std::string& text,
                                    const std::string& answer) {
      out.Question(caption, text, answer);
    };
  }

  // Nobody could answer the new password's question: that is not the
  // Cancel which removes the password.
  if (chosen->parser->get_name() == "set-password" && !options.interactive &&
      !Environment(kNewPasswordVariable)) {
    // Without a terminal and without the new-password variable, the question would come back as a
    // Cancel that removes the password, so the command is refused.
    out.Refuse(std::string("set-password: there is no terminal to ask for the new password.\n"
                           "In a script, set ") +
               kNewPasswordVariable +
               " to the new password, or to an empty value to remove the password\n(and " +
               kPasswordVariable + " to the current one).");
    return kExitUsage;
  }

  Run run(args, std::move(options), out);
  // set-password skips Start: it checks the current password itself and needs no settings.
  if (chosen->online == OnlineUse::None) return chosen->run(run);
  // A failure in Start is returned as it is, and the command does not run.
  if (const int started = run.Start(chosen->online); started != kExitOk) return started;
  return chosen->run(run);
}

}  // namespace

int RunQuort61(int argc, char** argv) {
  // Whether the output is JSON is decided before parsing, so even a usage error produces a
  // document.
  CommandOutput out(JsonAsked(argc, argv));
  const int code = RunCommand(argc, argv, out);
  // Finished after every normal return; exits that go through endToolHook finish it there instead.
  out.Finish();
  return code;
}

}  // namespace quort61::cli
