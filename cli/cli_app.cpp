#include "cli_app.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>

#include "access/access_password.h"
#include "config/config_file.h"
#include "config/parameter_set.h"
#include "config/settings_file.h"
#include "device/firmware_release.h"
#include "device/program_number.h"
#include "device/program_read.h"
#include "device/program_write.h"
#include "link/link.h"
#include "session/page_entry.h"
#include "session/session.h"
#include "terminal_dialogs.h"

namespace quort61::cli {

namespace {

struct Arguments {
  bool yes = false;
  bool online = false;
  std::optional<int> port;
  int program = 0;
  std::string prefix;
  std::string key;
  std::string value;
  std::string file;
};

// One run of the tool: its state, dialogs, link and mode.
class Session {
 public:
  Session(const Arguments& args, TerminalOptions options)
      : args_(args),
        dialogs_(std::cout, std::cerr, std::move(options)),
        link_(state_, dialogs_),
        mode_(state_, dialogs_, link_) {
    state_.endToolHook = [](int code) {
      std::cout.flush();
      std::cerr.flush();
      std::exit(code);
    };
    if (args_.port) mode_.SetPortOverride(static_cast<int16_t>(*args_.port));
  }

  // Access password, settings, then the page the desktop tool would open with.
  int Start() {
    if (access::CheckAccessPassword(dialogs_, 0) != 0) return kExitFailed;
    config::StartSettings(state_, dialogs_);
    state_.onlineMode = args_.online;
    mode_.ApplySettings();
    // The Online values are only meaningful fresh from the device.
    if (args_.online && !state_.onlineMode) return kExitFailed;
    return kExitOk;
  }

  // Asks for the current password itself.
  int SetPassword() {
    return access::ChangeAccessPassword(dialogs_, 0) == 0 ? kExitOk : kExitFailed;
  }

  int Release() { return device::ShowFirmwareRelease(state_, dialogs_, link_); }

  int Read() {
    if (state_.onlineMode)
      return device::ReadProgramFromDevice(state_, dialogs_, link_) == 0 ? kExitOk : kExitFailed;
    return mode_.ReadProgram() ? kExitOk : kExitFailed;
  }

  int Compare() {
    return device::CompareProgramWithDevice(state_, dialogs_, link_) ==
                   device::CompareResult::Equal
               ? kExitOk
               : kExitFailed;
  }

  int Write() { return device::WriteProgramToDevice(state_, dialogs_, link_); }
  int SetPin() { return device::WriteDevicePin(state_, dialogs_, link_); }

  int SelectProgram(int program) {
    mode_.SelectProgram(program);
    return kExitOk;
  }

  int Show(const std::string& requested) {
    std::string prefix = requested;
    if (prefix.empty()) {
      if (!device::HasParameterSet(PageProgram())) {
        std::cerr << "Program " << PageProgram() << " (test program) has no parameters\n";
        return kExitFailed;
      }
      prefix = state_.keyPrefix;
    }
    for (const auto& parameter : config::Parameters()) {
      const std::string key = prefix + std::string(parameter.name);
      const std::string value = config::ReadItem(state_, dialogs_, state_.configFile, key);
      std::cout << key << '=' << value << '\n';
    }
    std::cout.flush();
    return kExitOk;
  }

  int Set(const std::string& key, const std::string& typed) {
    std::string name = key;
    if (name.rfind(state_.keyPrefix, 0) == 0) name.erase(0, state_.keyPrefix.size());
    if (!config::FindParameter(name)) {
      std::cerr << "Unknown parameter " << key << "\n";
      return kExitUsage;
    }
    const int program = PageProgram();
    const session::PageEntry entry =
        session::StorePageEntry(state_, dialogs_, state_.keyPrefix, program, name, typed, "");
    switch (entry.outcome) {
      case session::PageEntry::Outcome::NotOnPage:
        std::cerr << name << " is not a field of the program " << program << " page\n";
        return kExitFailed;
      case session::PageEntry::Outcome::NotAllowed:
        std::cerr << typed << " is not a value of " << name << AllowedValues(name, program)
                  << "\n";
        return kExitUsage;
      case session::PageEntry::Outcome::Limited:
        std::cerr << name << ": " << typed << " is outside the field's limits; stored "
                  << entry.value << "\n";
        break;
      case session::PageEntry::Outcome::Accepted:
        break;
    }
    std::cout << state_.keyPrefix << name << '=' << entry.value << '\n' << std::flush;
    return kExitOk;
  }

  int Load(const std::string& file) { return mode_.Load(file) ? kExitOk : kExitFailed; }
  int SaveAs(const std::string& file) { return mode_.SaveAs(file) ? kExitOk : kExitFailed; }

 private:
  int PageProgram() const { return session::PageProgram(state_); }

  static std::string AllowedValues(const std::string& name, int program) {
    const config::Parameter* parameter = config::FindParameter(name);
    if (parameter->kind == config::ParameterKind::Flag) return " (0 or 1)";
    const auto& list = config::OptionList(parameter->optionList);
    const auto last = static_cast<size_t>(config::PageEntryLimits(program, name).high);
    std::string text = " (";
    for (size_t i = 0; i <= last && i < list.size(); ++i)
      text += (i ? ", " : "") + std::to_string(i) + " \"" + list[i] + "\"";
    return text + ")";
  }

  const Arguments& args_;
  ToolState state_;
  TerminalDialogs dialogs_;
  link::Link link_;
  session::Session mode_;
};

std::optional<std::string> Environment(const std::string& name) {
  if (const char* value = std::getenv(name.c_str())) return std::string(value);
  return std::nullopt;
}

// "online", "PROG2" and "prog2_" name the same prefix; "" when none.
std::string NormalisePrefix(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (!text.empty() && text.back() != '_') text += '_';
  if (text == session::kOnlinePrefix) return text;
  for (int program = 1; program <= device::kLastProgram; ++program)
    if (text == device::ProgramPrefix(program)) return text;
  return {};
}

}  // namespace

int RunQuort61(int argc, char** argv) {
  Arguments args;
  CLI::App app{"QUORT61-Tool command line: the device and configuration commands of the "
               "desktop tool, run in the current directory.",
               "quort61"};
  app.require_subcommand(1);
  app.fallthrough();
  app.add_flag("-y,--yes", args.yes, "Answer OK / Yes to every confirmation");
  app.add_flag("--online", args.online,
               "Work on the Online values (the device's program) instead of the PC page");
  app.add_option_function<int>(
         "--port", [&](const int& port) { args.port = port; }, "Use COMn for this run only")
      ->type_name("N")
      ->check(CLI::Range(1, 8));
  app.footer(
      "PINs never go on the command line: they are read from the terminal without echo, or\n"
      "from QUORT61_PIN (current PIN) and QUORT61_NEW_PIN (new PIN) in scripts; the access\n"
      "password likewise, or from QUORT61_PASSWORD and QUORT61_NEW_PASSWORD.\n"
      "Exit status: 0 done (compare: EQUAL), 1 failed, refused, cancelled or DIFFERENT,\n"
      "2 usage error.");

  auto* setPassword = app.add_subcommand(
      "set-password", "Set a new password to access QUORT61-Tool (empty: no password)");
  auto* release = app.add_subcommand("release", "Read the device's firmware release");
  auto* read = app.add_subcommand(
      "read", "Read the device's program into the PC page (--online: into the Online values)");
  auto* compare = app.add_subcommand(
      "compare", "Compare the PC page (--online: the Online values) with the device");
  auto* write = app.add_subcommand(
      "write", "Write the PC page (--online: the Online values) into the device");
  auto* setPin = app.add_subcommand("set-pin", "Write a new device PIN");
  auto* program = app.add_subcommand("program", "Select the offline program N (0 = test program)");
  program->add_option("N", args.program, "Program 0 .. 4")->required()->check(CLI::Range(0, 4));
  auto* show = app.add_subcommand(
      "show", "Print the 28 parameters of the current page, or of PREFIX, as KEY=value");
  show->add_option("PREFIX", args.prefix, "ONLINE_ or PROG1_ .. PROG4_")
      ->check([](const std::string& text) {
        return NormalisePrefix(text).empty() ? "PREFIX must be ONLINE_ or PROG1_ .. PROG4_"
                                             : std::string();
      });
  auto* set = app.add_subcommand(
      "set", "Store a value of the current page, checked as the page's field checks it");
  set->add_option("KEY", args.key, "Parameter name, with or without the page's prefix")
      ->required();
  set->add_option("VALUE", args.value, "Value as typed into the field (lists: index or text)")
      ->required();
  auto* load = app.add_subcommand("load", "Load another configuration file (no dialog)");
  load->add_option("FILE", args.file, "Configuration file")->required();
  auto* saveAs = app.add_subcommand("save-as", "Save the configuration under a new name");
  saveAs->add_option("FILE", args.file, "Configuration file")->required();

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int code = app.exit(e, std::cout, std::cerr);
    return code == 0 ? kExitOk : kExitUsage;
  }

  TerminalOptions options;
  options.assumeYes = args.yes;
  options.interactive = isatty(STDIN_FILENO) != 0;
  options.environment = Environment;
  options.readLine = ReadTerminalLine;

  Session session(args, std::move(options));
  if (setPassword->parsed()) return session.SetPassword();
  if (const int started = session.Start(); started != kExitOk) return started;

  if (release->parsed()) return session.Release();
  if (read->parsed()) return session.Read();
  if (compare->parsed()) return session.Compare();
  if (write->parsed()) return session.Write();
  if (setPin->parsed()) return session.SetPin();
  if (program->parsed()) return session.SelectProgram(args.program);
  if (show->parsed()) return session.Show(NormalisePrefix(args.prefix));
  if (set->parsed()) return session.Set(args.key, args.value);
  if (load->parsed()) return session.Load(args.file);
  if (saveAs->parsed()) return session.SaveAs(args.file);
  return kExitUsage;
}

}  // namespace quort61::cli
