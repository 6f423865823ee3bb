/*
 * Writes the page's parameter set into the device, and sets the device PIN. WriteProgramToDevice
 * picks the program and key prefix from the mode. It checks every stored text with
 * StoredTextsKnown before any question or link traffic. It then asks for confirmation, reads the
 * device identity, passes the PIN gate, asks about a disabled EDM check, writes the program
 * register, clamps the parameters and sends each one through ForEachTransferredParameter. The send
 * step builds the register-4 mask as the four muting sensor selections go by, so MUTING_TEST has
 * to come after them in TransferOrder. Both writers share pinAccepted: once a PIN question has
 * been passed, later writes skip the gate until WriteDevicePin clears it.
 */
#include "device/program_write.h"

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

constexpr const char* kWriteCaption = "Program write";
constexpr const char* kPinRequestCaption = "PIN request";
constexpr const char* kPinSettingCaption = "PIN setting";

// These are the four selections whose stored values feed MuteTestMask while the write walks the
// registers.
bool IsMutingSensor(std::string_view name) {
  return name == "SEL_INPUT_A1" || name == "SEL_INPUT_A2" || name == "SEL_INPUT_B1" ||
         name == "SEL_INPUT_B2";
}

// Reads register 2 and, when the device is protected, asks for its PIN.
// False when the link failed or the entry was wrong ("Bad PIN number" shown).
bool PassPinGate(UserDialogs& dialogs, link::Link& link, bool& asked) {
  // `asked` stays false for an unprotected device, so the caller can tell that no PIN was entered.
  asked = false;
  std::string pin;
  if (link.ReadHoldingRegister(link::kBothProcessors, kPinRegister, pin) != 0) return false;
  if (LenientNumber(pin) == 0) return true;
  asked = true;
  const std::string entry = dialogs.InputBox(kPinRequestPrompt, kPinRequestCaption, "", true);
  // The entry and the register are compared as numbers, not as text.
  if (LenientNumber(entry) != LenientNumber(pin)) {
    dialogs.ShowError(kPinRequestCaption, "Bad PIN number");
    return false;
  }
  return true;
}

// The two-state registers (4, 26, 28) know only the texts "0" and "1", the
// others only a text that is wholly a number; anything else would be left
// out of the transfer, or sent as some other number, while the write still
// looked complete. False, after naming every such key, when one is found.
bool StoredTextsKnown(ToolState& state, UserDialogs& dialogs) {
  // Offending keys are gathered in two lists by kind, so that one message names all of them.
  std::string notTwoState, notNumber;
  for (const auto& parameter : config::Parameters()) {
    const std::string key = state.keyPrefix + std::string(parameter.name);
    const std::string stored = config::ReadItem(state, dialogs, state.configFile, key);
    // A set ending flag stops the check at once with false, and no list is shown.
    if (state.ending) return false;
    // Only whether the text converts matters here; the mask argument has no effect on that.
    if (StoredToRegister(parameter, stored, 0x0F)) continue;
    // Flag-kind parameters are the two-state ones; every other kind is listed under "not numbers".
    std::string& list = parameter.kind == config::ParameterKind::Flag ? notTwoState : notNumber;
    list += kCr1 + key + " = \"" + stored + "\"";
  }
  if (notTwoState.empty() && notNumber.empty()) return true;
  std::string text;
  if (!notTwoState.empty()) text += "These values are neither 0 nor 1:" + kCr1 + notTwoState + kCr2;
  if (!notNumber.empty()) text += "These values are not numbers:" + kCr1 + notNumber + kCr2;
  dialogs.ShowError(kWriteCaption, text + "Nothing has been transferred.");
  return false;
}

}  // namespace

// Trims blanks, takes at most one sign, then requires every remaining character to be a digit. For
// example, " -0 " gives 0, while "-5" builds the value 5 and is then refused as negative.
std::optional<int> ParseNewPin(std::string_view entry) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  size_t at = 0, end = entry.size();
  while (at < end && blank(entry[at])) ++at;
  while (end > at && blank(entry[end - 1])) --end;
  bool negative = false;
  if (at < end && (entry[at] == '+' || entry[at] == '-')) negative = entry[at++] == '-';
  if (at == end) return std::nullopt;
  long value = 0;
  for (; at < end; ++at) {
    if (entry[at] < '0' || entry[at] > '9') return std::nullopt;
    value = value * 10 + (entry[at] - '0');
    // Past the range already; stop before the number can overflow.
    if (value > kMaxPin) return std::nullopt;
  }
  // Only zero may carry a minus sign.
  if (negative && value != 0) return std::nullopt;
  return static_cast<int>(value);
}

uint8_t MuteTestMask(uint8_t mask, std::string_view sensorSelection) {
  const double selection = LenientNumber(sensorSelection);
  // Bits s + 3 for s = 1..4 are the only ones inside the 8-bit mask.
  for (int s = 1; s <= 4; ++s) {
    if (selection == s) return static_cast<uint8_t>(mask | (1u << (s + 3)));
  }
  return mask;
}

int WriteProgramToDevice(ToolState& state, UserDialogs& dialogs, link::Link& link) {
  // Online writes the device's own program back under the ONLINE_ keys; offline writes the PC
  // page's program.
  const long program = state.onlineMode ? state.deviceProgram : state.pcProgram;
  const std::string programText = std::to_string(program);
  if (!IsProgramNumber(program)) {
    ShowInvalidProgram(dialogs, kWriteCaption, state.onlineMode ? "QUORT61" : "PC page",
                       programText);
    return 1;
  }
  // StoredTextsKnown and the send step build their keys from state.keyPrefix, so it is set before
  // either of them runs.
  state.keyPrefix = state.onlineMode ? std::string("ONLINE_") : ProgramPrefix(program);
  // Offline program 0 has no parameter set, so its texts are not checked.
  const bool parametersGo = state.onlineMode || program != 0;
  if (parametersGo && !StoredTextsKnown(state, dialogs)) return 1;

  // A true answer from AskOkCancel ends the write with 1, as a cancel.
  if (dialogs.AskOkCancel(kWriteCaption, "Current PC program page will be copied to QUORT61." +
                                             kCr2 + "Are you sure about this?")) {
    return 1;
  }
  std::string release;
  // The release text read here later decides whether registers 29 and 30 are sent.
  if (link.ReadDeviceIdentity(link::kBothProcessors, release) != 0) return 1;

  if (!state.pinAccepted) {
    bool asked = false;
    if (!PassPinGate(dialogs, link, asked)) return 1;
    // A device without PIN is checked again at every write.
    if (asked) state.pinAccepted = true;
  }

  // Offline program 0 skips the EDM question; online program 0 still asks it.
  if (program != 0) {
    const std::string edm =
        config::ReadItem(state, dialogs, state.configFile, state.keyPrefix + "OSSD_EDM_CHECK");
    if (state.ending) return 1;
    // Only the exact text "0" counts as a disabled EDM check.
    if (edm == "0" &&
        dialogs.AskOkCancel(kWriteCaption,
                            "The EDM check parameter is disabled. This requires the connection of "
                            "the OSSD outputs to a safety PLC." +
                                kCr2 + "Are you sure about this?")) {
      return 1;
    }
  }

  // Register 3 goes first; offline program 0 ends right after it.
  if (link.WriteRegister(link::kBothProcessors, kProgramRegister, programText) != 0) return 1;
  if (!state.onlineMode && program == 0) {
    dialogs.ShowMessage(kWriteCaption, "Transferred test program 0");
    return 0;
  }

  config::ClampParameters(state, dialogs);
  if (state.ending) return 1;

  // Starts at 0x0F and gains a bit for each muting sensor visited; MUTING_TEST, last in
  // TransferOrder, receives the result.
  uint8_t mask = 0x0F;
  const auto send = [&](const config::Parameter& parameter) {
    const std::string stored = config::ReadItem(state, dialogs, state.configFile,
                                                state.keyPrefix + std::string(parameter.name));
    if (state.ending) return false;
    // A refused text gives no value, and that register is skipped without failing the write.
    const auto value = StoredToRegister(parameter, stored, mask);
    if (value && link.WriteRegister(link::kBothProcessors,
                                    std::to_string(parameter.deviceRegister), *value) != 0) {
      return false;
    }
    // The mask is updated after the register is sent, from the same stored text.
    if (IsMutingSensor(parameter.name)) mask = MuteTestMask(mask, stored);
    return true;
  };
  if (!ForEachTransferredParameter(release, dialogs, send)) return 1;

  dialogs.ShowMessage(kWriteCaption, "Transferred current PC program page to QUORT61." + kCr2 +
                                         "All values of QUORT61 are now synchronized with PC "
                                         "program page.");
  ClearPageModified(state);
  return 0;
}

// Cleared before anything else, so even a failed attempt makes the next program write pass the PIN
// gate again.
int WriteDevicePin(ToolState& state, UserDialogs& dialogs, link::Link& link) {
  state.pinAccepted = false;
  std::string release;
  if (link.ReadDeviceIdentity(link::kBothProcessors, release) != 0) return 1;
  bool asked = false;
  if (!PassPinGate(dialogs, link, asked)) return 1;

  const std::string entry = dialogs.InputBox(kNewPinPrompt, kPinSettingCaption, "", true);
  // An empty entry is taken as a cancel: it returns 1 with no message.
  if (entry.empty()) return 1;
  // Only a plain number: a lenient reading would turn "abc" into 0, which
  // unprotects the device, and "1e4" into 1.
  const std::optional<int> pin = ParseNewPin(entry);
  if (!pin) {
    dialogs.ShowError(kPinSettingCaption, "PIN number out of range (0÷9999)");
    return 1;
  }
  if (link.WriteRegister(link::kBothProcessors, kPinRegister, std::to_string(*pin)) != 0) return 1;
  dialogs.ShowMessage(kPinSettingCaption, "PIN transferred into QUORT61.");
  return 0;
}

}  // namespace quort61::device
