/*
 * Walks the parameters in TransferOrder for read, compare and write, calling the visitor for each
 * one. When the device release is older than MinimumReleaseForTimes, it skips the parameters that
 * need a newer release and warns once.
 */
#include "device/transfer.h"

#include "device/firmware_release.h"
#include "device/register_conversions.h"

namespace quort61::device {

bool ForEachTransferredParameter(const std::string& release, UserDialogs& dialogs,
                                 const std::function<bool(const config::Parameter&)>& visit) {
  const bool knowsNewTimes = ReleaseAtLeast(release, MinimumReleaseForTimes);
  bool warned = false;
  for (std::string_view name : TransferOrder()) {
    const config::Parameter& parameter = *config::FindParameter(name);
    if (parameter.needsNewRelease && !knowsNewTimes) {
      if (!warned) WarnUnsupportedParameters(dialogs);
      warned = true;
      continue;
    }
    if (!visit(parameter)) return false;
  }
  return true;
}

}  // namespace quort61::device
