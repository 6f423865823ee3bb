// One request and its answer on the line.
#include <cerrno>

#include "link/crc.h"
#include "link/link_impl.h"
#include "link/timer_slack.h"

namespace quort61::link {
namespace {

constexpr uint8_t kExceptionBit = 0x80;
// Address, function code and the two CRC bytes around the data.
constexpr size_t kFrameOverhead = 4;

}  // namespace

LinkError Link::Transact(uint8_t slave, uint8_t function, const Bytes& request, Bytes& reply,
                         uint16_t expected, float timeLimitSeconds) {
  Impl& m = *impl_;
  std::lock_guard lock(m.lineMutex);
  if (!m.open || !m.port) return m.PortLost(PortStatus{EBADF, "port not open"});
  SerialPort& port = *m.port;

  Bytes frame;
  frame.reserve(request.size() + kFrameOverhead);
  frame.push_back(slave);
  frame.push_back(function);
  frame.insert(frame.end(), request.begin(), request.end());
  const auto crc = FrameCrc(frame.data(), frame.size());
  frame.insert(frame.end(), crc.begin(), crc.end());

  // The silence must end on time, not up to the thread's timer slack late.
  const TightTimerSlack tightSlack;
  m.WaitOutSilence();

  // A late answer to an earlier request must not pass for this one's.
  size_t waiting = 0;
  if (PortStatus s = port.BytesWaiting(waiting); !s.Ok()) return m.PortLost(s);
  if (waiting > 0) {
    m.frameLog.Note(m.clock.Now(), "discarded " + std::to_string(waiting) + " stale bytes");
    if (PortStatus s = port.DiscardInput(); !s.Ok()) return m.PortLost(s);
  }

  m.frameLog.Frame(m.clock.Now(), "TX", function, request, frame);
  if (PortStatus s = port.Write(frame.data(), frame.size()); !s.Ok()) return m.PortLost(s);
  if (slave == 0) return kLinkOk;  // broadcast: nobody answers

  Bytes answer;
  size_t wanted = static_cast<size_t>(expected) + kFrameOverhead;
  const auto limit = SecondsToDuration(timeLimitSeconds);
  const auto start = m.clock.Now();
  Clock::TimePoint arrival;
  for (;;) {
    if (PortStatus s = port.BytesWaiting(waiting); !s.Ok()) return m.PortLost(s);
    if (waiting > 0) {
      const size_t had = answer.size();
      answer.resize(had + waiting);
      size_t got = 0;
      if (PortStatus s = port.Read(answer.data() + had, waiting, got); !s.Ok())
        return m.PortLost(s);
      answer.resize(had + got);
      // An exception answer is 5 bytes, whatever was asked for.
      if (answer.size() >= 2 && answer[1] >= kExceptionBit) {
        expected = 1;
        wanted = 1 + kFrameOverhead;
      }
    }
    const auto now = m.clock.Now();
    if (now - start >= limit) {
      m.frameLog.Frame(now, "RX", function, request, answer);
      m.frameLog.Note(now, "timeout after " + std::to_string(answer.size()) + " bytes");
      return kTimeout;
    }
    if (answer.size() >= wanted) {
      arrival = now;
      break;
    }
    if (port.WaitForBytes(start + limit - now) == WaitResult::Failed)
      return m.PortLost(port.LastStatus());
  }
  m.frameLog.Frame(arrival, "RX", function, request, answer);

  const size_t size = answer.size();
  const auto check = FrameCrc(answer.data(), size - 2);
  if (check[0] != answer[size - 2] || check[1] != answer[size - 1]) return kBadChecksum;
  if (answer[0] != slave) return kBadSlaveAddress;
  if ((answer[1] & 0x7F) != (function & 0x7F)) return kBadFunctionCode;
  if (size > wanted) return kBadByteCount;
  if (answer[1] >= kExceptionBit) {
    const uint8_t code = answer[2];
    return code >= 1 && code <= 6 ? LinkError{code} : LinkError{kUnknownException};
  }
  reply.assign(answer.begin() + 2, answer.begin() + 2 + expected);

  // Inter-frame silence: the device may not hear a request sent sooner.
  m.silenceUntil = arrival + m.quietTime;
  m.silenceOwed = true;
  return kLinkOk;
}

}  // namespace quort61::link
