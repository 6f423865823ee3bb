#pragma once
// The "modified" mark of the page title.
#include <string_view>

#include "common/tool_state.h"

namespace quort61::device {

inline constexpr std::string_view kWriteRequested = " - WRITE REQUESTED";

// Clears pageModified and removes every " - WRITE REQUESTED" from
// pageTitle; the front end draws the title in black again.
void ClearPageModified(ToolState& state);

}  // namespace quort61::device
