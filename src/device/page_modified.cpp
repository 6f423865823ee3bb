/*
 * Clears the page-modified flag and strips each write-requested mark from the title.
 */
#include "device/page_modified.h"

namespace quort61::device {

void ClearPageModified(ToolState& state) {
  state.pageModified = false;
  // The search resumes where a mark was erased, so back-to-back marks are all removed.
  for (auto at = state.pageTitle.find(kWriteRequested); at != std::string::npos;
       at = state.pageTitle.find(kWriteRequested, at)) {
    state.pageTitle.erase(at, kWriteRequested.size());
  }
}

}  // namespace quort61::device
