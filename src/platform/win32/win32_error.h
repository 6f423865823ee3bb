#pragma once
// Win32 error codes in the errno terms the core reports them with, and the
// system's own sentence for a failed call.
#include <string>

namespace quort61::platform {

// errno value for a GetLastError() code (EIO for the ones without a match).
int ErrnoFromWin32(unsigned long code);

// The system's message for `code`, without the trailing line end.
std::string Win32Reason(unsigned long code);

}  // namespace quort61::platform
