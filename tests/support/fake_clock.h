#pragma once
// A clock that only moves when told to; sleeps are recorded and advance it.
#include <vector>

#include "common/clock.h"

namespace quort61::test {

class FakeClock : public Clock {
 public:
  TimePoint Now() override { return now_; }
  void SleepFor(Duration d) override {
    sleeps.push_back(d);
    now_ += d;
  }
  void Advance(Duration d) { now_ += d; }
  // Sleeps in whole milliseconds, in order.
  std::vector<long> SleepsMs() const {
    std::vector<long> out;
    for (auto d : sleeps)
      out.push_back(static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count()));
    return out;
  }
  std::vector<Duration> sleeps;

 private:
  TimePoint now_{};
};

}  // namespace quort61::test
