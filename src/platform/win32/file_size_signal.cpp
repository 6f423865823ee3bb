#include "common/file_size_signal.h"

namespace quort61 {

// Windows has no file-size signal: a write over a quota simply fails.
void IgnoreFileSizeSignal() {}

}  // namespace quort61
