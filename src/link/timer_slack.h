#pragma once
// The kernel may let a thread's timed waits run late by its timer slack
// (50 us by default) to group wake-ups. Each of the link's silences would
// pay it, so the link asks for a tight slack while an exchange runs and
// gives the thread its own back afterwards.

namespace quort61::link {

class TightTimerSlack {
 public:
  TightTimerSlack();
  ~TightTimerSlack();
  TightTimerSlack(const TightTimerSlack&) = delete;
  TightTimerSlack& operator=(const TightTimerSlack&) = delete;

  // The calling thread's slack in nanoseconds; -1 where it cannot be read.
  static long Current();

 private:
  long saved_ = -1;
};

}  // namespace quort61::link
