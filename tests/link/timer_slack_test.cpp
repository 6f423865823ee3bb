// The link's waits run with a tight timer slack, and the thread gets its own
// slack back afterwards.
#include "link/timer_slack.h"

#include <gtest/gtest.h>

#if defined(__linux__)
#include <sys/prctl.h>
#endif

#include "link/link_fixture.h"

namespace quort61::link::test {
namespace {

#if defined(__linux__)

// A distinctive slack for the thread, so the tests can tell it apart from the tight value 1.
constexpr unsigned long kOwnSlackNs = 123'000;

class TimerSlack : public LinkFixture {
 protected:
  // Keeps the thread's slack from before the test so TearDown can put it back.
  void SetUp() override {
    saved_ = TightTimerSlack::Current();
    ASSERT_EQ(::prctl(PR_SET_TIMERSLACK, kOwnSlackNs, 0, 0, 0), 0);
  }
  void TearDown() override { ::prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(saved_), 0, 0, 0); }

 private:
  long saved_ = 0;
};

TEST_F(TimerSlack, GuardTightensAndGivesBack) {
  {
    // Nested guards: the slack stays 1 after the inner one ends, and only the outer one's end
    // restores 123000 ns.
    const TightTimerSlack outer;
    EXPECT_EQ(TightTimerSlack::Current(), 1);
    {
      const TightTimerSlack inner;
      EXPECT_EQ(TightTimerSlack::Current(), 1);
    }
    EXPECT_EQ(TightTimerSlack::Current(), 1);
  }
  EXPECT_EQ(TightTimerSlack::Current(), static_cast<long>(kOwnSlackNs));
}

TEST_F(TimerSlack, ExchangeWaitsTightAndEndsWithTheThreadsOwn) {
  ASSERT_EQ(link.OpenLinkPort(1, 115200, 2), kLinkOk);
  std::vector<long> seen;
  // Records the slack during every wait on the line, so the loop at the end can check that each
  // one was 1.
  line.onWait = [&] { seen.push_back(TightTimerSlack::Current()); };
  line.answers.push_back(At(3ms, WithCrc({1, 3, 2, 0, 7})));
  line.answers.push_back(Silence());
  Bytes reply;
  ASSERT_EQ(link.Transact(1, 3, {0, 0, 0, 1}, reply, 3, 1.0f), kLinkOk);
  EXPECT_EQ(TightTimerSlack::Current(), static_cast<long>(kOwnSlackNs));
  // A failed exchange gives it back too.
  EXPECT_EQ(link.Transact(1, 3, {0, 0, 0, 1}, reply, 3, 0.01f), kTimeout);
  EXPECT_EQ(TightTimerSlack::Current(), static_cast<long>(kOwnSlackNs));
  ASSERT_FALSE(seen.empty());
  for (long slack : seen) EXPECT_EQ(slack, 1);
}

#else

// Where the slack cannot be adjusted, Current reports -1.
TEST(TimerSlack, NotAdjustableHere) { EXPECT_EQ(TightTimerSlack::Current(), -1); }

#endif

}  // namespace
}  // namespace quort61::link::test
