#include "link/timer_slack.h"

#if defined(__linux__)
#include <sys/prctl.h>
#endif

namespace quort61::link {
namespace {

// 0 would mean "back to the default", not "none".
constexpr unsigned long kTightSlackNs = 1;

}  // namespace

long TightTimerSlack::Current() {
#if defined(__linux__)
  return static_cast<long>(::prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0));
#else
  return -1;
#endif
}

TightTimerSlack::TightTimerSlack() {
#if defined(__linux__)
  saved_ = Current();
  if (saved_ > 0 && static_cast<unsigned long>(saved_) != kTightSlackNs)
    ::prctl(PR_SET_TIMERSLACK, kTightSlackNs, 0, 0, 0);
  else
    saved_ = -1;  // nothing to give back
#endif
}

TightTimerSlack::~TightTimerSlack() {
#if defined(__linux__)
  if (saved_ > 0) ::prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(saved_), 0, 0, 0);
#endif
}

}  // namespace quort61::link
