/*
 * Compares firmware release texts, shows the warning about the unhandled registers 29 and 30, and
 * reads the device's release over the link and shows it.
 */
#include "device/firmware_release.h"

#include <string>

#include "common/lenient_number.h"
#include "common/text.h"

namespace quort61::device {

namespace {

// Characters `first` .. `first + count - 1` (1-based); missing ones are empty.
std::string_view Part(std::string_view text, size_t first, size_t count) {
  // When the text is shorter than the 1-based `first`, the part is empty. substr also clips
  // `count` at the end, so a short tail gives fewer characters.
  if (text.size() < first) return {};
  return text.substr(first - 1, count);
}

}  // namespace

// Example: "r.01.004" against "r.01.004" has equal majors 1 and minors 4 >= 4, so true. "r.01.003"
// gives 3 < 4, so false. "r.02.000" gives major 2 > 1, so true.
bool ReleaseAtLeast(std::string_view release, std::string_view minimum) {
  const long major = LeadingDigits(Part(release, 3, 2));
  const long minimumMajor = LeadingDigits(Part(minimum, 3, 2));
  if (major > minimumMajor) return true;
  if (major != minimumMajor) return false;
  return LeadingDigits(Part(release, 6, 3)) >= LeadingDigits(Part(minimum, 6, 3));
}

void WarnUnsupportedParameters(UserDialogs& dialogs) {
  dialogs.ShowWarning("QUORT61 firmware not updated",
                      "The following parameters are not handled inside QUORT61:" + kCr2 +
                          "- END_BY_ESPE_HOLD (muting end by ESPE hold time)" + kCr2 +
                          "- BELT_STOP_TIME (additional time for belt stop)" + kCr2 +
                          "The requested firmware release starts from r.01.004" + kCr1 +
                          "These parameters should be ignored on the configuration screen");
}

int ShowFirmwareRelease(ToolState& /*state*/, UserDialogs& dialogs, link::Link& link,
                        std::string* releaseOut) {
  std::string release;
  // On a nonzero link result it returns 1 before touching releaseOut or showing any dialog.
  if (link.ReadDeviceIdentity(link::kBothProcessors, release) != 0) return 1;
  if (releaseOut) *releaseOut = release;
  dialogs.ShowMessage("QUORT61 firmware release read",
                      "Found firmware release " + release + " currently programmed into QUORT61.");
  return 0;
}

}  // namespace quort61::device
