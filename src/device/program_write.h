#pragma once
// Writing the page's program into the device, and the device PIN.
#include <cstdint>
#include <optional>
#include <string_view>

#include "common/tool_state.h"
#include "common/user_dialogs.h"
#include "link/link.h"

namespace quort61::device {

// Input box prompts; the command line answers them from its environment.
inline constexpr const char* kPinRequestPrompt = "QUORT61 is currently protected. Please enter PIN";
inline constexpr const char* kNewPinPrompt =
    "Enter new PIN number to be transferred into QUORT61 (0=disabled)";

// Highest device PIN; 0 means not protected.
inline constexpr int kMaxPin = 9999;

// A new PIN as typed: a plain decimal integer 0..9999, with an optional sign
// and blanks around it ("  42 ", "+7", "-0"). Anything else ("abc", "1e4",
// "12x", "10000", "-1", "") gives nothing.
std::optional<int> ParseNewPin(std::string_view entry);

// Register 4 value for MUTING_TEST "1": starts at 0x0F; a muting sensor
// selection s of 1..4 (M1..M4) sets bit s + 3. Inverted inputs (5..8) and
// "Not used" add nothing. A1=1, A2=2, B1=4, B2=3 -> 0xFF; A1=1, A2=2 -> 0x3F.
uint8_t MuteTestMask(uint8_t mask, std::string_view sensorSelection);

// Transfers the page's parameter set (Offline: "PROGn_" of pcProgram;
// Online: "ONLINE_" with deviceProgram) into the device, register 3 first and
// register 4 last, behind the PIN gate and the EDM question. Offline program
// 0 writes register 3 only. A two-state value other than "0"/"1" stops the
// write before anything is asked or sent. 0 after a complete transfer, else 1 (a link
// failure has been reported and leaves the registers written so far).
int WriteProgramToDevice(ToolState& state, UserDialogs& dialogs, link::Link& link);

// Asks for the current PIN when the device is protected, then for the new
// one (ParseNewPin; 0 = unprotected) and writes it. Clears pinAccepted first.
// 0 when written, else 1 (cancel, bad or out-of-range PIN, link failure).
int WriteDevicePin(ToolState& state, UserDialogs& dialogs, link::Link& link);

}  // namespace quort61::device
