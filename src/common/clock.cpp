#include "common/clock.h"

#include <thread>

namespace quort61 {

Clock::TimePoint SteadyClock::Now() { return std::chrono::steady_clock::now(); }

void SteadyClock::SleepFor(Duration d) {
  if (d > Duration::zero()) std::this_thread::sleep_for(d);
}

Clock& SystemClock() {
  static SteadyClock clock;
  return clock;
}

}  // namespace quort61
