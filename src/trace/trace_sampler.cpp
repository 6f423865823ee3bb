/*
 * Runs a background thread that ticks on a fixed 100 ms schedule, adding to elapsedMs on every
 * tick and, while traceRunning is set, calling PollOnce for the buffer's program. wakeMutex_ and
 * wake_ guard stopping_ so Stop can cut a wait short. statsMutex_ guards the statistics that Stats
 * reads from other threads, and handlerMutex_ keeps handler calls apart from SetEventHandler. The
 * sampleBusy flag marks a poll in progress: a tick that overlaps one is counted as skipped, and
 * TraceHoldsLink reads it together with traceRunning.
 */
#include "trace/trace_sampler.h"

#include "trace/trace_poll.h"

namespace quort61::trace {

TraceSampler::TraceSampler(ToolState& state, link::Link& link, TraceBuffer& buffer, Clock& clock)
    : state_(state),
      link_(link),
      buffer_(buffer),
      clock_(clock),
      systemClock_(dynamic_cast<SteadyClock*>(&clock) != nullptr) {}

TraceSampler::~TraceSampler() { Stop(); }

void TraceSampler::Start() {
  if (thread_.joinable()) return;
  {
    std::lock_guard lock(wakeMutex_);
    stopping_ = false;
  }
  thread_ = std::thread(&TraceSampler::Run, this);
}

void TraceSampler::Stop() {
  {
    std::lock_guard lock(wakeMutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  // From the sampler's own thread, joining itself would deadlock, so the call only sets stopping_
  // and the loop ends at its next wait.
  if (!thread_.joinable() || thread_.get_id() == std::this_thread::get_id()) return;
  thread_.join();
}

bool TraceSampler::Running() const { return thread_.joinable(); }

void TraceSampler::SetEventHandler(EventHandler handler) {
  std::lock_guard lock(handlerMutex_);
  handler_ = std::move(handler);
}

SamplerStats TraceSampler::Stats() const {
  std::lock_guard lock(statsMutex_);
  return stats_;
}

void TraceSampler::ResetStats() {
  std::lock_guard lock(statsMutex_);
  stats_ = SamplerStats{};
}

bool TraceSampler::Stopping() {
  std::lock_guard lock(wakeMutex_);
  return stopping_;
}

bool TraceSampler::WaitUntil(Clock::TimePoint deadline) {
  if (systemClock_) {
    std::unique_lock lock(wakeMutex_);
    // wait_until returns the predicate: true when stopping_ was set, hence the negation; a plain
    // timeout gives true and the tick runs.
    return !wake_.wait_until(lock, deadline, [this] { return stopping_; });
  }
  if (Stopping()) return false;
  const auto now = clock_.Now();
  if (deadline > now) clock_.SleepFor(deadline - now);
  return !Stopping();
}

void TraceSampler::Run() {
  auto next = clock_.Now();
  while (WaitUntil(next)) {
    Tick();
    next += kSamplePeriod;
    const auto now = clock_.Now();
    if (now <= next) continue;
    // Ticks that fell while the poll ran: each still counts its 100 ms.
    const int64_t missed = (now - next + kSamplePeriod - Clock::Duration(1)) / kSamplePeriod;
    next += missed * kSamplePeriod;
    state_.elapsedMs += missed * kSamplePeriod.count();
    std::lock_guard lock(statsMutex_);
    stats_.ticks += missed;
    stats_.skippedTicks += missed;
  }
}

void TraceSampler::Tick() {
  state_.elapsedMs += kSamplePeriod.count();
  {
    std::lock_guard lock(statsMutex_);
    ++stats_.ticks;
  }
  if (!state_.traceRunning) return;
  // exchange returns the previous value, so true means a poll from an earlier tick still runs;
  // this tick is dropped rather than queued.
  if (state_.sampleBusy.exchange(true)) {
    std::lock_guard lock(statsMutex_);
    ++stats_.skippedTicks;
    return;
  }
  // Stop Trace may have come between the two flags: whoever waits for
  // sampleBusy to clear must not see a poll start afterwards.
  if (!state_.traceRunning) {
    state_.sampleBusy = false;
    return;
  }
  SamplerEvent event;
  event.pollStarted = clock_.Now();
  const PollOutcome outcome =
      PollOnce(buffer_.Program(), state_, link_, buffer_, event.error);
  event.pollEnded = clock_.Now();
  // Cleared before the event is sent, so a handler that waits for sampleBusy does not wait on its
  // own poll.
  state_.sampleBusy = false;
  event.rowCount = buffer_.RowCount();
  {
    std::lock_guard lock(statsMutex_);
    ++stats_.polls;
    stats_.lastPoll = event.pollEnded - event.pollStarted;
    if (stats_.lastPoll > stats_.longestPoll) stats_.longestPoll = stats_.lastPoll;
    if (outcome == PollOutcome::RowAdded) ++stats_.rows;
  }
  switch (outcome) {
    case PollOutcome::RowAdded:
      event.kind = SamplerEventKind::NewRow;
      break;
    case PollOutcome::BufferFull:
      event.kind = SamplerEventKind::BufferFull;
      break;
    case PollOutcome::Failed:
      event.kind = SamplerEventKind::LinkFailed;
      break;
    // Abandoned polls send no event, though they were counted in polls above.
    case PollOutcome::Abandoned:
      return;
  }
  Notify(event);
}

void TraceSampler::Notify(const SamplerEvent& event) {
  std::lock_guard lock(handlerMutex_);
  // The handler runs under handlerMutex_; this is why SetEventHandler waits for a call in progress
  // and must not be called from inside the handler.
  if (handler_) handler_(event);
}

bool TraceHoldsLink(const ToolState& state) { return state.traceRunning || state.sampleBusy; }

}  // namespace quort61::trace
