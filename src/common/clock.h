#pragma once
// Monotonic time and sleeping behind one interface, so retry and wait logic
// is tested without waiting.
#include <chrono>

namespace quort61 {

class Clock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  using Duration = std::chrono::steady_clock::duration;
  virtual ~Clock() = default;
  virtual TimePoint Now() = 0;
  virtual void SleepFor(Duration d) = 0;
  // Returns at `deadline` or later; at once when it has passed. Work done
  // before the call does not lengthen the pause, as it would with SleepFor.
  virtual void SleepUntil(TimePoint deadline) {
    const Duration left = deadline - Now();
    if (left > Duration::zero()) SleepFor(left);
  }
};

class SteadyClock final : public Clock {
 public:
  TimePoint Now() override;
  void SleepFor(Duration d) override;
  void SleepUntil(TimePoint deadline) override;
};

// Shared instance for production code.
Clock& SystemClock();

}  // namespace quort61
