#pragma once
// The walk every program transfer (read, compare, write) makes over the
// parameter registers.
#include <functional>
#include <string>

#include "common/user_dialogs.h"
#include "config/parameter_set.h"

namespace quort61::device {

// Calls `visit` for each parameter in transfer order. A device older than
// r.01.004 does not know registers 29 and 30: they are skipped and the
// warning is shown once, where they would have been. Stops at the first
// `visit` that returns false and then returns false.
bool ForEachTransferredParameter(const std::string& release, UserDialogs& dialogs,
                                 const std::function<bool(const config::Parameter&)>& visit);

}  // namespace quort61::device
