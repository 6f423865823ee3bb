/*
 * Wraps a real POSIX serial port so that every frame written and every byte written or read is
 * added to a shared LineTraffic, and turns those counts into the least time the line could have
 * taken. CountingPorts gives the link a factory of such ports. After a run, LineFloor works out
 * the floor from the counts and the line settings, and ReportAgainstFloor sets the benchmark
 * counters that compare the measured iteration times with that floor. Each port holds the traffic
 * by reference, so the traffic object must outlive every port the factory makes.
 */
#include "shared/line_floor.h"

#include <algorithm>

#include "platform/posix/posix_serial_port.h"

namespace quort61::bench {
namespace {

using std::chrono::nanoseconds;

// One start bit, 8 data bits, a parity bit unless parity is None, then the stop bits: 8E1 gives 11
// bits a character and 8N1 gives 10.
int BitsPerByte(const link::LineSettings& s) {
  return 1 + 8 + (s.parity == link::Parity::None ? 0 : 1) + s.stopBits;
}

class CountingPort final : public link::SerialPort {
 public:
  explicit CountingPort(LineTraffic& traffic) : traffic_(traffic) {}
  link::PortStatus Open(const std::string& path) override { return port_.Open(path); }
  link::PortStatus Configure(const link::LineSettings& s) override { return port_.Configure(s); }
  link::PortStatus BytesWaiting(size_t& count) override { return port_.BytesWaiting(count); }
  // Only the bytes that actually arrived (got) are counted, and they are counted whatever the
  // status is.
  link::PortStatus Read(uint8_t* data, size_t size, size_t& got) override {
    link::PortStatus status = port_.Read(data, size, got);
    traffic_.bytes += static_cast<int64_t>(got);
    return status;
  }
  // Each Write counts as one request frame, counted before the port is written to, so a failed
  // write still counts.
  link::PortStatus Write(const uint8_t* data, size_t size) override {
    ++traffic_.requests;
    traffic_.bytes += static_cast<int64_t>(size);
    return port_.Write(data, size);
  }
  link::PortStatus DiscardInput() override { return port_.DiscardInput(); }
  void Close() override { port_.Close(); }
  link::WaitResult WaitForBytes(Clock::Duration timeout) override { return port_.WaitForBytes(timeout); }
  link::PortStatus LastStatus() const override { return port_.LastStatus(); }

 private:
  LineTraffic& traffic_;
  link::PosixSerialPort port_;
};

}  // namespace

nanoseconds LineFloor(const link::LineSettings& settings, const LineTraffic& traffic,
                      nanoseconds turnaround) {
  // Worked out here rather than taken from the link, so that a link that
  // cuts its silence short shows up as a ratio under 1.
  const double baud = std::max<int32_t>(settings.baud, 1);
  const double bitNs = 1e9 / baud;
  // The 3.5-character silence has a 1.75 ms minimum: at 19200 bit/s 8E1, 3.5 x 11 x 52083 ns gives
  // about 2.005 ms, which is used; at 115200 it gives about 0.334 ms, so 1.75 ms applies.
  const double silenceNs = std::max(3.5 * BitsPerByte(settings) * bitNs, 1.75e6);
  const double wireNs = static_cast<double>(traffic.bytes) * BitsPerByte(settings) * bitNs;
  const double perExchangeNs = silenceNs + static_cast<double>(turnaround.count());
  // The bytes count both directions, so answers are in the wire time; silence and turnaround are
  // added once per request frame.
  return nanoseconds(static_cast<int64_t>(wireNs + static_cast<double>(traffic.requests) * perExchangeNs));
}

link::PortFactory CountingPorts(LineTraffic& traffic) {
  return [&traffic] { return std::make_unique<CountingPort>(traffic); };
}

void ReportAgainstFloor(benchmark::State& st, const std::vector<nanoseconds>& iterations,
                        const LineTraffic& traffic, nanoseconds floor) {
  // No counters are set for an empty run or a non-positive floor, which keeps the divisions below
  // from dividing by zero.
  if (iterations.empty() || floor.count() <= 0) return;
  const double runs = static_cast<double>(iterations.size());
  nanoseconds total{0};
  for (nanoseconds t : iterations) total += t;
  std::vector<nanoseconds> sorted = iterations;
  std::sort(sorted.begin(), sorted.end());
  const size_t mid = sorted.size() / 2;
  // With an even count the two middle times are averaged: sorted 10, 12, 14, 20 ms gives 13 ms.
  const nanoseconds median = sorted.size() % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;

  // The floor covers the traffic of all iterations together, so dividing it by the run count gives
  // the floor of one iteration.
  const double floorNs = static_cast<double>(floor.count()) / runs;
  const double meanNs = static_cast<double>(total.count()) / runs;
  st.counters["measured_ms"] = meanNs / 1e6;
  st.counters["floor_ms"] = floorNs / 1e6;
  st.counters["ratio"] = meanNs / floorNs;
  st.counters["median_ratio"] = static_cast<double>(median.count()) / floorNs;
  const double exchanges = static_cast<double>(std::max<int64_t>(traffic.requests, 1));
  // This is the whole measured time minus the whole floor, spread over the exchanges (at least 1);
  // it is negative when the run came in under the floor.
  st.counters["beyond_us"] = static_cast<double>((total - floor).count()) / 1e3 / exchanges;
}

}  // namespace quort61::bench
