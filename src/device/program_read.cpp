/*
 * Copies a program's parameters from the device into the config file, or compares them with it.
 * Both start by reading the release, which is then passed to ForEachTransferredParameter. Next
 * they read the program register and check that it is 0..4 before it becomes part of a key. Read
 * stores each register under keyPrefix plus the name, converted by RegisterToStored. Compare
 * converts the same way, checks with StoredEqualsConverted and stops at the first difference.
 * Online keys use "ONLINE_" with deviceProgram; offline keys use "PROG<n>_".
 */
#include "device/program_read.h"

#include <string>

#include "common/lenient_number.h"
#include "common/text.h"
#include "config/config_file.h"
#include "config/parameter_set.h"
#include "device/firmware_release.h"
#include "device/page_modified.h"
#include "device/program_number.h"
#include "device/register_conversions.h"
#include "device/transfer.h"

namespace quort61::device {

namespace {

constexpr const char* kReadCaption = "Program read";
constexpr const char* kCompareCaption = "Program compare";
constexpr const char* kOnlinePrefix = "ONLINE_";

}  // namespace

int ReadProgramFromDevice(ToolState& state, UserDialogs& dialogs, link::Link& link) {
  // Online there is no question. Offline, a true answer from AskOkCancel ends the read with 1
  // before anything is sent.
  if (!state.onlineMode &&
      dialogs.AskOkCancel(kReadCaption, "Current QUORT61 setup will be copied to PC program page." +
                                            kCr2 + "Are you sure about this?")) {
    return 1;
  }
  std::string release;
  if (link.ReadDeviceIdentity(link::kBothProcessors, release) != 0) return 1;
  std::string programText;
  if (link.ReadHoldingRegister(link::kBothProcessors, kProgramRegister, programText) != 0) return 1;

  // The number becomes part of item keys: only 0..4 may go on.
  const long program = LeadingDigits(programText);
  // Example: "3" gives 3 and goes on; "7" gives 7 and stops here before PROGRAM or keyPrefix
  // change.
  if (!IsProgramNumber(program)) {
    ShowInvalidProgram(dialogs, kReadCaption, "QUORT61", programText);
    return 1;
  }
  const std::string found = "Found program " + programText + " (" + release +
                            ") currently configured in QUORT61." + kCr2;
  // Online, the device's program goes into deviceProgram and the config file's PROGRAM stays as it
  // was. Offline, PROGRAM is written first, so even the test program 0 is recorded before the
  // early return.
  if (state.onlineMode) {
    state.deviceProgram = static_cast<int16_t>(program);
    state.keyPrefix = kOnlinePrefix;
  } else {
    config::WriteItem(state, dialogs, state.configFile, "PROGRAM", programText);
    // If writing PROGRAM ended the tool, the read stops before keyPrefix changes.
    if (state.ending) return 1;
    state.keyPrefix = ProgramPrefix(program);
    if (!HasParameterSet(program)) {
      dialogs.ShowMessage(kReadCaption,
                          found + "The test program has no parameters to copy to a PC page.");
      ClearPageModified(state);
      return 0;
    }
  }

  // Returns false on a link failure or once the tool is ending, which ends the read with 1. Values
  // already written for earlier parameters stay in the file.
  const auto store = [&](const config::Parameter& parameter) {
    std::string value;
    if (link.ReadHoldingRegister(link::kBothProcessors, std::to_string(parameter.deviceRegister),
                                 value) != 0) {
      return false;
    }
    config::WriteItem(state, dialogs, state.configFile,
                      state.keyPrefix + std::string(parameter.name),
                      RegisterToStored(parameter, value));
    return !state.ending;
  };
  if (!ForEachTransferredParameter(release, dialogs, store)) return 1;

  // Online, the page is cleared of its modified mark without a message.
  if (!state.onlineMode) {
    dialogs.ShowMessage(kReadCaption,
                        found + "All values of PC program page are now synchronized with QUORT61.");
  }
  ClearPageModified(state);
  return 0;
}

CompareResult CompareProgramWithDevice(ToolState& state, UserDialogs& dialogs, link::Link& link) {
  // As with read, a true answer from AskOkCancel ends the compare as Failed before the link is
  // used.
  if (dialogs.AskOkCancel(kCompareCaption,
                          "Current QUORT61 setup will be compared to PC program page." + kCr2 +
                              "Are you sure about this?")) {
    return CompareResult::Failed;
  }
  std::string release;
  if (link.ReadDeviceIdentity(link::kBothProcessors, release) != 0) return CompareResult::Failed;

  // Online, the value is compared against the program recorded by the last read; offline, against
  // the PC page's program.
  const long program = state.onlineMode ? state.deviceProgram : state.pcProgram;
  const std::string expected = std::to_string(program);
  if (!IsProgramNumber(program)) {
    ShowInvalidProgram(dialogs, kCompareCaption, state.onlineMode ? "QUORT61" : "PC page",
                       expected);
    return CompareResult::Failed;
  }
  // keyPrefix changes before the device is asked, so it stays changed even when a later step
  // fails.
  state.keyPrefix = state.onlineMode ? std::string(kOnlinePrefix) : ProgramPrefix(program);

  const auto different = [&dialogs] {
    dialogs.ShowMessage(kCompareCaption,
                        "DIFFERENT !!!" + kCr2 +
                            "The values of PC program page are not synchronized with those "
                            "programmed in the QUORT61.");
    return CompareResult::Different;
  };

  std::string programText;
  if (link.ReadHoldingRegister(link::kBothProcessors, kProgramRegister, programText) != 0)
    return CompareResult::Failed;
  // The check is on text, so a device reply of "03" against an expected "3" counts as different.
  if (programText != expected) return different();

  // The offline test program page has no stored values to compare.
  if (state.onlineMode || HasParameterSet(program)) {
    CompareResult outcome = CompareResult::Equal;
    // The walk's return value is not used; outcome starts at Equal and keeps the first failure or
    // difference. If no parameter is visited, the result stays Equal.
    ForEachTransferredParameter(release, dialogs, [&](const config::Parameter& parameter) {
      std::string value;
      if (link.ReadHoldingRegister(link::kBothProcessors, std::to_string(parameter.deviceRegister),
                                   value) != 0) {
        outcome = CompareResult::Failed;
        return false;
      }
      const std::string stored = config::ReadItem(state, dialogs, state.configFile,
                                                  state.keyPrefix + std::string(parameter.name));
      if (state.ending) {
        outcome = CompareResult::Failed;
        return false;
      }
      // Both sides go through the same conversion, so for example a Tenths register value is
      // compared in its stored "0.0" form.
      if (!StoredEqualsConverted(parameter, stored, RegisterToStored(parameter, value))) {
        outcome = CompareResult::Different;
        return false;
      }
      return true;
    });
    if (outcome == CompareResult::Failed) return outcome;
    if (outcome == CompareResult::Different) return different();
  }

  dialogs.ShowMessage(kCompareCaption,
                      "EQUAL - OK" + kCr2 +
                          "The values of PC program page are synchronized with those programmed "
                          "in the QUORT61.");
  // The modified mark is cleared only on an equal result; Different and Failed leave it set.
  ClearPageModified(state);
  return CompareResult::Equal;
}

}  // namespace quort61::device
