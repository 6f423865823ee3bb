#pragma once
// A pseudo-terminal pair: the link opens the slave side by its path, a
// responder thread plays the device on the master side.
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/clock.h"
#include "link/link.h"

namespace quort61::link::test {

class PtyDevice {
 public:
  // Answer frame for a request frame; empty: stay silent.
  using Handler = std::function<Bytes(const Bytes& request)>;

  PtyDevice();
  ~PtyDevice();
  PtyDevice(const PtyDevice&) = delete;
  PtyDevice& operator=(const PtyDevice&) = delete;

  const std::string& SlavePath() const { return slavePath_; }
  int MasterFd() const { return master_; }

  // Starts answering. `hangUpAt`: close the master side on that request
  // (1-based) instead of answering; 0 never.
  void Serve(Handler handler, int hangUpAt = 0);
  void Stop();
  std::vector<Bytes> Requests() const;

 private:
  void Run();

  int master_ = -1;
  std::string slavePath_;
  Handler handler_;
  int hangUpAt_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<Bytes> requests_;
};

// Length of a request frame by its function code (register reads and
// writes 8, identity 4); 0 when unknown.
size_t RequestLength(const Bytes& buffer);

// Real time, but pauses between attempts are recorded and skipped so that
// the retries do not make the tests slow. Waits on the line stay real.
class SkipClock final : public Clock {
 public:
  TimePoint Now() override { return std::chrono::steady_clock::now() + skipped_; }
  void SleepFor(Duration d) override {
    sleeps.push_back(d);
    skipped_ += d;
  }
  std::vector<long> PausesMs() const {
    std::vector<long> out;
    for (auto d : sleeps) {
      const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
      if (ms >= 10) out.push_back(static_cast<long>(ms));
    }
    return out;
  }
  std::vector<Duration> sleeps;

 private:
  Duration skipped_{0};
};

}  // namespace quort61::link::test
