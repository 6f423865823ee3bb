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
};

class SteadyClock final : public Clock {
 public:
  TimePoint Now() override;
  void SleepFor(Duration d) override;
};

// Shared instance for production code.
Clock& SystemClock();

}  // namespace quort61
