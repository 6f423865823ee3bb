#pragma once
// The device's firmware release: showing it, and the rule that decides
// whether the device knows END_BY_ESPE_HOLD and BELT_STOP_TIME (registers
// 29 and 30).
#include <string>
#include <string_view>

#include "common/tool_state.h"
#include "common/user_dialogs.h"
#include "link/link.h"

namespace quort61::device {

// First release that has registers 29 and 30.
inline constexpr std::string_view MinimumReleaseForTimes = "r.01.004";

// Release texts are "r.MM.mmm": major in characters 3-4, minor in 6-8, each
// read as its leading digits (none = 0). True when `release` is the same as
// or later than `minimum`. Texts of another form are not rejected; their
// parts usually read as 0 and so as older.
bool ReleaseAtLeast(std::string_view release, std::string_view minimum);

// The "QUORT61 firmware not updated" warning, shown by read, compare and
// write when they skip registers 29 and 30.
void WarnUnsupportedParameters(UserDialogs& dialogs);

// Reads the release of both processors and shows it; `release`, when given,
// receives it. 0, or 1 when the link failed (already reported by the link).
int ShowFirmwareRelease(ToolState& state, UserDialogs& dialogs, link::Link& link,
                        std::string* release = nullptr);

}  // namespace quort61::device
