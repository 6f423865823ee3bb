#include "common/clock.h"

#include <thread>

#if defined(__linux__)
#include <cerrno>
#include <ctime>
#endif

namespace quort61 {

Clock::TimePoint SteadyClock::Now() { return std::chrono::steady_clock::now(); }

void SteadyClock::SleepFor(Duration d) {
  if (d > Duration::zero()) std::this_thread::sleep_for(d);
}

void SteadyClock::SleepUntil(TimePoint deadline) {
#if defined(__linux__)
  // steady_clock is CLOCK_MONOTONIC here. After a signal the wait resumes
  // towards the same deadline instead of starting its length over.
  const auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline.time_since_epoch());
  if (since.count() <= 0) return;
  const timespec at{static_cast<time_t>(since.count() / 1'000'000'000),
                    static_cast<long>(since.count() % 1'000'000'000)};
  while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
  }
#else
  // Some systems' timed waits end a little early (Windows rounds to its
  // timer tick): never hand back before the deadline.
  while (std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_until(deadline);
#endif
}

Clock& SystemClock() {
  static SteadyClock clock;
  return clock;
}

}  // namespace quort61
