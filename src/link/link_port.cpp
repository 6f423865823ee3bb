// Opening, closing and reporting: the life of the port behind a Link.
#include <cerrno>
#include <algorithm>
#include <cmath>
#include <system_error>

#include "link/line_settings.h"
#include "link/link_impl.h"
#include "platform/serial.h"

namespace quort61::link {
namespace {

// Builds the detail text of a failed port call. EBUSY gives a fixed phrase without the call's
// name. Any other errno gives the call's name and the system's message for it, and EACCES adds a
// group hint.
std::string Reason(const PortStatus& status) {
  // Another tool holds the port's lock (or its exclusive mode).
  if (status.error == EBUSY) return "in use by another program";
  std::string reason = std::error_code(status.error, std::generic_category()).message();
  if (status.error == EACCES)
    reason += " (the user may need to be in the group that owns the port, often dialout)";
  return status.what + ": " + reason;
}

}  // namespace

std::chrono::nanoseconds SecondsToDuration(float seconds) {
  // The negated test also turns NaN into 0, since every comparison with NaN is false.
  if (!(seconds > 0)) return std::chrono::nanoseconds(0);
  const double capped = std::min<double>(seconds, 86400.0);
  // Example: 1.5 s gives 1500000000 ns. The one-day cap keeps the product inside int64_t.
  return std::chrono::nanoseconds(static_cast<int64_t>(std::llround(capped * 1e9)));
}

Link::Impl::Impl(Link& self, ToolState& state, UserDialogs& dialogs, Clock& clock,
                 PortFactory factory)
    : self(self),
      state(state),
      dialogs(dialogs),
      clock(clock),
      factory(std::move(factory)),
      frameLog(FrameLog::PathFromEnvironment(), clock) {}

std::string Link::Impl::PortIdentity() const {
  return portName.empty() ? std::string() : portName + " = " + portPath;
}

LinkError Link::Impl::PortLost(const PortStatus& status) {
  // The identity comes first, so the detail reads "COM4 = <device>: <call>: <reason>".
  failureDetail = PortIdentity() + ": " + Reason(status);
  frameLog.Note(clock.Now(), "line failed: " + failureDetail);
  return kPortNotAvailable;
}

LinkError Link::Impl::OpenFromSettings() {
  // The settings are copied under the line's lock, once per opening: the
  // front end may read them again while the port is closed, never while a
  // transaction uses them.
  std::lock_guard lock(lineMutex);
  // lineMutex is recursive, so OpenLinkPort can take it again below.
  if (open) return kLinkOk;
  const SerialSettings settings = state.serial;
  return self.OpenLinkPort(settings.port, settings.baud, settings.parity);
}

void Link::Impl::WarnOfFrameLogOnce() {
  if (frameLog.Problem().empty()) return;
  // This runs once per Link; later operations skip the box while the problem stays.
  std::call_once(frameLogWarning, [this] {
    dialogs.ShowWarning("Frame log", "Frames are not logged to " + frameLog.Path() + ": " +
                                         frameLog.Problem() + ".");
  });
}

std::chrono::nanoseconds Link::Impl::TimeLimit() const {
  return SecondsToDuration(timeout);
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
  std::lock_guard lock(m.lineMutex);
  if (m.open) return kLinkOk;
  if (port < 1 || port > 8 || baud < kMinBaud || baud > kMaxBaud || parity < 0 || parity > 3) {
    const std::string portText = "COM" + std::to_string(port);
    // The device is named only for ports 1..8. For example, port 9 at 9600 bit/s with parity 1
    // reads "COM9, 9600 bit/s, parity code 1 (the tool takes …)".
    m.failureDetail = (port >= 1 && port <= 8 ? portText + " = " + ResolvePortPath(port, m.state) : portText) +
                      ", " + std::to_string(baud) + " bit/s, parity code " +
                      std::to_string(parity) + " (the tool takes COM1 … COM8, " +
                      std::to_string(kMinBaud) + " … " + std::to_string(kMaxBaud) +
                      " bit/s, parity codes 0 … 3)";
    return kParameterNotValid;
  }

  m.portName = "COM" + std::to_string(port);
  m.portPath = ResolvePortPath(port, m.state);
  m.failureDetail.clear();
  // A fresh port object is made at each opening; without a factory, the platform's default is
  // used.
  m.port = m.factory ? m.factory() : platform::MakeSerialPort();
  if (!m.port) return m.PortLost(PortStatus{ENODEV, "open"});

  PortStatus status = m.port->Open(m.portPath);
  if (status.Ok()) {
    // Configure runs only after a successful Open, and line is set only then.
    m.line = LineSettingsFor(baud, parity);
    status = m.port->Configure(m.line);
  }
  if (!status.Ok()) {
    m.failureDetail = m.PortIdentity() + ": " + Reason(status);
    // The half-opened port is closed and dropped, and open stays false, so the next operation
    // tries again.
    m.port->Close();
    m.port.reset();
    return kPortNotAvailable;
  }
  m.quietTime = QuietTime(m.line);
  // The time limit is read from state.serial at each opening, so a change takes effect only after
  // the port has been closed.
  m.timeout = m.state.serial.timeout;
  m.open = true;
  return kLinkOk;
}

void Link::CloseLinkPort() {
  Impl& m = *impl_;
  std::lock_guard lock(m.lineMutex);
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
  std::string detail;
  std::string portName;
  {
    std::lock_guard lock(m.lineMutex);
    // CloseLinkPort takes the same recursive lock, so closing and reading the detail happen as one
    // step.
    CloseLinkPort();
    // Which device was meant tells a timeout on the wrong port from a
    // silent device; opening failures add their reason.
    const bool openingFailure = code == kPortNotAvailable || code == kParameterNotValid;
    // Example: a timeout on COM1 shows only "COM1 = <device>", while a refused opening shows the
    // reason kept in failureDetail.
    detail = openingFailure && !m.failureDetail.empty() ? m.failureDetail : m.PortIdentity();
    portName = m.portName;
  }
  // The box is shown after the lock is released, so a thread waiting for the line is not held up
  // while the box is open.
  m.dialogs.ShowError("Communication error", LinkErrorText(code, portName), detail);
  m.dialogs.SetStatusText("Ready");
  return code;
}

const std::string& Link::PortName() const { return impl_->portName; }

const std::string& Link::LastFailureDetail() const { return impl_->failureDetail; }

}  // namespace quort61::link
