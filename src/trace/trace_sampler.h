#pragma once
// The sampler: a thread that ticks every 100 ms on a monotonic clock for as
// long as the front end keeps it (the main window, a `quort61 trace` run).
// At each tick it adds 100 to elapsedMs and, while traceRunning is set,
// polls the page on display (the buffer's program) into the next row.
//
// Ticks follow a fixed schedule (start + k x 100 ms), not 100 ms after the
// previous poll ended. A tick that falls while a poll still runs is
// skipped, not queued: the sample rate drops on a slow link and the time
// axis, which counts rows, stretches.
//
// Stop() and the destructor join the thread: once they return, no poll
// runs and no handler is called. A poll in progress is finished first
// (its current register read included), so Stop Trace before closing keeps
// that short.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "common/clock.h"
#include "common/tool_state.h"
#include "link/link.h"
#include "trace/trace_buffer.h"

namespace quort61::trace {

inline constexpr std::chrono::milliseconds kSamplePeriod{100};

enum class SamplerEventKind {
  NewRow,      // a row was counted; rowCount is the new count
  BufferFull,  // row 99999 was filled and the trace stopped itself
  LinkFailed,  // a read failed (already shown once) and the trace stopped
};

struct SamplerEvent {
  SamplerEventKind kind = SamplerEventKind::NewRow;
  int32_t rowCount = 0;
  link::LinkError error = link::kLinkOk;  // LinkFailed only
  // When the poll began and ended, on the sampler's clock.
  Clock::TimePoint pollStarted{};
  Clock::TimePoint pollEnded{};
};

struct SamplerStats {
  int64_t ticks = 0;          // ticks since Start()
  int64_t polls = 0;          // polls run
  int64_t rows = 0;           // rows counted by them
  int64_t skippedTicks = 0;   // ticks missed while a trace ran
  Clock::Duration lastPoll{};  // duration of the latest poll
  Clock::Duration longestPoll{};
};

class TraceSampler {
 public:
  using EventHandler = std::function<void(const SamplerEvent&)>;

  // `link` and `buffer` must outlive the sampler. With the system clock the
  // waits between ticks end at once on Stop(); any other clock (a test's
  // fake) waits through its SleepFor.
  TraceSampler(ToolState& state, link::Link& link, TraceBuffer& buffer,
               Clock& clock = SystemClock());
  ~TraceSampler();
  TraceSampler(const TraceSampler&) = delete;
  TraceSampler& operator=(const TraceSampler&) = delete;

  // Starts the thread; the first tick is at once. Does nothing when running.
  void Start();
  // Ends the thread and joins it. Safe to call twice. From the handler
  // (the sampler's own thread) it only asks the thread to end.
  void Stop();
  bool Running() const;

  // Called on the sampler thread after each counted row and when the trace
  // stops by itself. Must not block on the thread that may call
  // SetEventHandler or Stop (a GUI marshals the event and returns).
  // Replacing or clearing the handler waits for a call in progress, so once
  // SetEventHandler(nullptr) returns the old handler is never called again.
  // Not to be called from inside the handler.
  void SetEventHandler(EventHandler handler);

  SamplerStats Stats() const;
  // Statistics back to 0 (a new trace about to start).
  void ResetStats();

 private:
  void Run();
  // One tick at its scheduled time.
  void Tick();
  void Notify(const SamplerEvent& event);
  // Waits until `deadline`; false when the sampler is stopping.
  bool WaitUntil(Clock::TimePoint deadline);
  bool Stopping();

  ToolState& state_;
  link::Link& link_;
  TraceBuffer& buffer_;
  Clock& clock_;
  const bool systemClock_;

  std::thread thread_;
  std::mutex wakeMutex_;
  std::condition_variable wake_;
  bool stopping_ = false;

  std::mutex handlerMutex_;
  EventHandler handler_;

  mutable std::mutex statsMutex_;
  SamplerStats stats_;
};

// Device commands must not use the link while this is true: a trace runs,
// or a poll begun before Stop Trace is still reading.
bool TraceHoldsLink(const ToolState& state);

}  // namespace quort61::trace
