// Opening, closing and reporting: the life of the port behind a Link.
#include <cerrno>
#include <algorithm>
#include <cmath>
#include <system_error>

#include "link/line_settings.h"
#include "link/link_impl.h"
#include "link/posix_serial_port.h"

namespace quort61::link {
namespace {

std::string Reason(const PortStatus& status) {
  std::string reason = std::error_code(status.error, std::generic_category()).message();
  if (status.error == EACCES)
    reason += " (the user may need to be in the group that owns the port, often dialout)";
  if (status.error == EBUSY) reason += " (held by another program)";
  return status.what + ": " + reason;
}

}  // namespace

std::chrono::nanoseconds SecondsToDuration(float seconds) {
  if (!(seconds > 0)) return std::chrono::nanoseconds(0);
  const double capped = std::min<double>(seconds, 86400.0);
  return std::chrono::nanoseconds(static_cast<int64_t>(std::llround(capped * 1e9)));
}

Link::Impl::Impl(Link& self, ToolState& state, UserDialogs& dialogs, Clock& clock,
                 PortFactory factory)
    : self(self),
      state(state),
      dialogs(dialogs),
      clock(clock),
      factory(std::move(factory)),
      frameLog(FrameLog::PathFromEnvironment()) {}

LinkError Link::Impl::PortLost(const PortStatus& status) {
  failureDetail = portPath + ": " + Reason(status);
  frameLog.Note(clock.Now(), "line failed: " + failureDetail);
  return kPortNotAvailable;
}

LinkError Link::Impl::OpenFromSettings() {
  return self.OpenLinkPort(state.serial.port, state.serial.baud, state.serial.parity);
}

std::chrono::nanoseconds Link::Impl::TimeLimit() const {
  return SecondsToDuration(state.serial.timeout);
}

void Link::Impl::WaitOutSilence() {
  if (!silenceOwed) return;
  silenceOwed = false;
  clock.SleepUntil(silenceUntil);
}

Link::Link(ToolState& state, UserDialogs& dialogs, Clock& clock, PortFactory factory)
    : impl_(std::make_unique<Impl>(*this, state, dialogs, clock, std::move(factory))) {}

Link::~Link() = default;

LinkError Link::OpenLinkPort(int16_t port, int32_t baud, int16_t parity) {
  Impl& m = *impl_;
  if (m.open) return kLinkOk;
  if (port < 1 || port > 8 || baud < kMinBaud || baud > kMaxBaud || parity < 0 || parity > 3)
    return kParameterNotValid;

  m.portName = "COM" + std::to_string(port);
  m.portPath = ResolvePortPath(port);
  m.failureDetail.clear();
  m.port = m.factory ? m.factory() : std::make_unique<PosixSerialPort>();
  if (!m.port) return m.PortLost(PortStatus{ENODEV, "open"});

  PortStatus status = m.port->Open(m.portPath);
  if (status.Ok()) {
    m.line = LineSettingsFor(baud, parity);
    status = m.port->Configure(m.line);
  }
  if (!status.Ok()) {
    m.failureDetail = m.portPath + ": " + Reason(status);
    m.port->Close();
    m.port.reset();
    return kPortNotAvailable;
  }
  m.quietTime = QuietTime(m.line);
  m.open = true;
  return kLinkOk;
}

void Link::CloseLinkPort() {
  Impl& m = *impl_;
  // Whoever opens the line next may send at once.
  m.WaitOutSilence();
  if (m.port) m.port->Close();
  m.port.reset();
  m.open = false;
}

bool Link::IsOpen() const { return impl_->open; }

LinkError Link::ReportLinkError(LinkError code) {
  Impl& m = *impl_;
  // Success is not a failure to show.
  if (code == kLinkOk) return code;
  m.state.traceRunning = false;
  CloseLinkPort();
  const std::string detail = code == kPortNotAvailable ? m.failureDetail : std::string();
  m.dialogs.ShowError("Communication error", LinkErrorText(code, m.portName), detail);
  m.dialogs.SetStatusText("Ready");
  return code;
}

const std::string& Link::PortName() const { return impl_->portName; }

const std::string& Link::LastFailureDetail() const { return impl_->failureDetail; }

}  // namespace quort61::link
