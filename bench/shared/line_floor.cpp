#include "shared/line_floor.h"

#include <algorithm>

#include "link/posix_serial_port.h"

namespace quort61::bench {
namespace {

using std::chrono::nanoseconds;

int BitsPerByte(const link::LineSettings& s) {
  return 1 + 8 + (s.parity == link::Parity::None ? 0 : 1) + s.stopBits;
}

class CountingPort final : public link::SerialPort {
 public:
  explicit CountingPort(LineTraffic& traffic) : traffic_(traffic) {}
  link::PortStatus Open(const std::string& path) override { return port_.Open(path); }
  link::PortStatus Configure(const link::LineSettings& s) override { return port_.Configure(s); }
  link::PortStatus BytesWaiting(size_t& count) override { return port_.BytesWaiting(count); }
  link::PortStatus Read(uint8_t* data, size_t size, size_t& got) override {
    link::PortStatus status = port_.Read(data, size, got);
    traffic_.bytes += static_cast<int64_t>(got);
    return status;
  }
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
  const double silenceNs = std::max(3.5 * BitsPerByte(settings) * bitNs, 1.75e6);
  const double wireNs = static_cast<double>(traffic.bytes) * BitsPerByte(settings) * bitNs;
  const double perExchangeNs = silenceNs + static_cast<double>(turnaround.count());
  return nanoseconds(static_cast<int64_t>(wireNs + static_cast<double>(traffic.requests) * perExchangeNs));
}

link::PortFactory CountingPorts(LineTraffic& traffic) {
  return [&traffic] { return std::make_unique<CountingPort>(traffic); };
}

void ReportAgainstFloor(benchmark::State& st, nanoseconds measured, const LineTraffic& traffic,
                        nanoseconds floor) {
  const double runs = static_cast<double>(std::max<benchmark::IterationCount>(st.iterations(), 1));
  const double measuredMs = static_cast<double>(measured.count()) / 1e6;
  const double floorMs = static_cast<double>(floor.count()) / 1e6;
  st.counters["measured_ms"] = measuredMs / runs;
  st.counters["floor_ms"] = floorMs / runs;
  st.counters["ratio"] = floorMs > 0 ? measuredMs / floorMs : 0.0;
  st.counters["beyond_us"] =
      (measuredMs - floorMs) * 1000.0 / static_cast<double>(std::max<int64_t>(traffic.requests, 1));
}

}  // namespace quort61::bench
