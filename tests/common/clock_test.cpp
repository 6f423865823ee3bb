/*
 * Tests Clock::SleepUntil, which the base class builds on Now and SleepFor. A recording clock,
 * whose sleeps advance its own time, shows that SleepUntil sleeps only what is left until the
 * deadline and does not sleep for a deadline already reached. SteadyClock is then checked against
 * real time.
 */
#include "common/clock.h"

#include <gtest/gtest.h>

#include <vector>

namespace quort61 {
namespace {

using namespace std::chrono_literals;

// Keeps the base class's SleepUntil; records what it sleeps.
class RecordingClock final : public Clock {
 public:
  TimePoint Now() override { return now; }
  void SleepFor(Duration d) override {
    sleeps.push_back(d);
    now += d;
  }
  // Starting at 10 s leaves room for deadlines before now.
  TimePoint now{10s};
  std::vector<Duration> sleeps;
};

TEST(ClockSleepUntil, SleepsOnlyWhatIsLeftOfThePause) {
  RecordingClock clock;
  const auto answerArrived = clock.now;
  clock.now += 300us;  // work done since
  clock.SleepUntil(answerArrived + 1750us);
  // A pause of 1750 µs minus 300 µs already spent gives a single sleep of 1450 µs.
  EXPECT_EQ(clock.sleeps, std::vector<Clock::Duration>{1450us});
  EXPECT_EQ(clock.now, answerArrived + 1750us);
}

TEST(ClockSleepUntil, PassedOrPresentDeadlineDoesNotSleep) {
  RecordingClock clock;
  clock.SleepUntil(clock.now - 1ms);
  clock.SleepUntil(clock.now);
  EXPECT_TRUE(clock.sleeps.empty());
}

TEST(SteadyClockSleepUntil, NeverWakesBeforeTheDeadline) {
  SteadyClock clock;
  for (Clock::Duration pause : {Clock::Duration(100us), Clock::Duration(2ms)}) {
    const auto deadline = clock.Now() + pause;
    clock.SleepUntil(deadline);
    EXPECT_GE(clock.Now(), deadline);
  }
}

TEST(SteadyClockSleepUntil, PassedDeadlineReturnsAtOnce) {
  SteadyClock clock;
  const auto start = clock.Now();
  clock.SleepUntil(start - 10s);
  // TimePoint{} is the clock's epoch, far in the past.
  clock.SleepUntil(Clock::TimePoint{});
  // Far less than the 10 s a sign error would sleep.
  EXPECT_LT(clock.Now() - start, 5s);
}

}  // namespace
}  // namespace quort61
