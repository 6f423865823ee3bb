/*
 * Ignores SIGXFSZ once per process, so oversized writes fail instead of killing it.
 */
#include "common/file_size_signal.h"

#include <csignal>
#include <mutex>

namespace quort61 {

void IgnoreFileSizeSignal() {
  static std::once_flag once;
  std::call_once(once, [] { std::signal(SIGXFSZ, SIG_IGN); });
}

}  // namespace quort61
