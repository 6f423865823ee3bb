// Opening the port, showing failures, and the frame log.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <string>

#include "link/frame_log.h"
#include "link/link_fixture.h"
#include "support/fake_clock.h"
#include "support/temp_dir.h"

namespace quort61::link::test {
namespace {

using quort61::test::ReadFileBytes;
using quort61::test::TempDir;

struct OpenCase {
  int16_t port;
  int32_t baud;
  int16_t parity;
  LinkError expected;
};

class OpenRanges : public LinkFixture, public ::testing::WithParamInterface<OpenCase> {};

// Checks that a refused argument never reaches the line. MemoryPort records every Open path, so
// openedPaths stays empty on kParameterNotValid and holds exactly one path on success; the port is
// open only in the success case.
TEST_P(OpenRanges, OutOfRangeIsRefusedBeforeOpening) {
  const OpenCase& c = GetParam();
  EXPECT_EQ(link.OpenLinkPort(c.port, c.baud, c.parity), c.expected);
  EXPECT_EQ(line.openedPaths.size(), c.expected == kLinkOk ? 1u : 0u);
  EXPECT_EQ(link.IsOpen(), c.expected == kLinkOk);
  EXPECT_TRUE(dialogs.calls.empty());  // opening shows nothing itself
}

// Each limit is probed from both sides: port 9 and 0, 299 and 1000001 bit/s, and parity codes 4
// and -1 are refused. The two accepted rows use opposite ends of every range, ports 1 … 8, 300 …
// 1000000 bit/s and parity codes 0 … 3.
INSTANTIATE_TEST_SUITE_P(
    Limits, OpenRanges,
    ::testing::Values(OpenCase{9, 115200, 2, kParameterNotValid},
                      OpenCase{0, 115200, 2, kParameterNotValid},
                      OpenCase{1, 299, 2, kParameterNotValid},
                      OpenCase{1, 1000001, 2, kParameterNotValid},
                      OpenCase{1, 115200, 4, kParameterNotValid},
                      OpenCase{1, 115200, -1, kParameterNotValid},
                      OpenCase{1, 1000000, 3, kLinkOk}, OpenCase{8, 300, 0, kLinkOk}));

TEST_F(LinkFixture, LineSettingsFollowTheParityCode) {
  // Parity code 0 means no parity with two stop bits, while codes 1, 2 and 3 mean odd, even and
  // none with one stop bit.
  const std::pair<int16_t, LineSettings> cases[] = {
      {0, {9600, Parity::None, 2}},
      {1, {9600, Parity::Odd, 1}},
      {2, {9600, Parity::Even, 1}},
      {3, {9600, Parity::None, 1}},
  };
  for (const auto& [code, want] : cases) {
    ASSERT_EQ(link.OpenLinkPort(1, 9600, code), kLinkOk);
    // Closing after each open makes the next OpenLinkPort really open and configure the line
    // again. An open port is kept (see the next test), so without the close configured would not
    // grow and back() would keep the first settings.
    link.CloseLinkPort();
    const LineSettings& got = line.configured.back();
    EXPECT_EQ(got.baud, want.baud);
    EXPECT_EQ(got.parity, want.parity) << code;
    EXPECT_EQ(got.stopBits, want.stopBits) << code;
  }
}

TEST_F(LinkFixture, OpenPortIsKeptWhateverTheArguments) {
  ASSERT_EQ(link.OpenLinkPort(1, 115200, 2), kLinkOk);
  // Once the port is open, OpenLinkPort returns kLinkOk even for out-of-range arguments and opens
  // nothing new.
  EXPECT_EQ(link.OpenLinkPort(99, 0, 9), kLinkOk);
  EXPECT_EQ(line.openedPaths.size(), 1u);
}

// The environment variable maps COM4 to a device path. ReadHoldingRegister opens the port from
// state.serial, and the scripted EACCES makes the open fail.
TEST_F(LinkFixture, PortThatCannotOpenNamesItsComNameAndTheSystemReason) {
  ::setenv("QUORT61_COM4", "/dev/ttyUSB7", 1);
  state.serial.port = 4;
  line.openError = EACCES;
  state.traceRunning = true;
  std::string value;
  EXPECT_EQ(link.ReadHoldingRegister(12, "7", value), kPortNotAvailable);
  ::unsetenv("QUORT61_COM4");

  EXPECT_EQ(line.openedPaths, std::vector<std::string>{"/dev/ttyUSB7"});
  ASSERT_EQ(dialogs.Boxes().size(), 1u);
  const auto box = dialogs.Boxes()[0];
  EXPECT_EQ(box.caption, "Communication error");
  EXPECT_EQ(box.text, "COM4 port not available");
  EXPECT_EQ(box.icon, IconKind::Error);
  // The detail starts with the COM name and its device, followed by the system's text for the
  // error number and a hint that names the dialout group.
  EXPECT_EQ(box.detail.rfind("COM4 = /dev/ttyUSB7: ", 0), 0u) << box.detail;
  EXPECT_NE(box.detail.find("Permission denied"), std::string::npos);
  EXPECT_NE(box.detail.find("dialout"), std::string::npos);
  // A failed open stops a running trace and returns the status line to "Ready", as any reported
  // failure does.
  EXPECT_FALSE(state.traceRunning);
  EXPECT_EQ(dialogs.LastStatus(), "Ready");
}

TEST(ResolvePortPath, EnvironmentFirstThenTheNthSerialDevice) {
  ::unsetenv("QUORT61_COM3");
  // With no variable set, COMn maps to /dev/ttyS(n-1), so COM3 gives /dev/ttyS2. An empty value
  // counts as unset.
  EXPECT_EQ(ResolvePortPath(3), "/dev/ttyS2");
  EXPECT_EQ(ResolvePortPath(1), "/dev/ttyS0");
  ::setenv("QUORT61_COM3", "/dev/pts/9", 1);
  EXPECT_EQ(ResolvePortPath(3), "/dev/pts/9");
  ::setenv("QUORT61_COM3", "", 1);
  EXPECT_EQ(ResolvePortPath(3), "/dev/ttyS2");
  ::unsetenv("QUORT61_COM3");
}

TEST_F(LinkFixture, ReportedFailureStopsTheTraceClosesAndSaysReady) {
  ::unsetenv("QUORT61_COM1");
  ASSERT_EQ(link.OpenLinkPort(1, 115200, 2), kLinkOk);
  state.traceRunning = true;
  // ReportLinkError returns the code it is given. For a nonzero code it stops the trace, closes
  // the port, shows the error box and then sets the status, in that order. Exception 2 gives the
  // text "Received command exception 2" followed by that exception's description.
  EXPECT_EQ(link.ReportLinkError(2), 2);
  EXPECT_FALSE(state.traceRunning);
  EXPECT_FALSE(link.IsOpen());
  EXPECT_FALSE(line.open);
  ASSERT_EQ(dialogs.calls.size(), 2u);
  EXPECT_EQ(dialogs.calls[0].kind, CallKind::Error);
  EXPECT_EQ(dialogs.calls[0].text, "Received command exception 2:\r\rIllegal data address");
  EXPECT_EQ(dialogs.calls[0].detail, "COM1 = /dev/ttyS0");
  EXPECT_EQ(dialogs.calls[1].kind, CallKind::Status);
  EXPECT_EQ(dialogs.calls[1].text, "Ready");
}

TEST_F(LinkFixture, ReportingSuccessShowsNothing) {
  ASSERT_EQ(link.OpenLinkPort(1, 115200, 2), kLinkOk);
  // kLinkOk is passed through without any dialog, and the port stays open.
  EXPECT_EQ(link.ReportLinkError(kLinkOk), kLinkOk);
  EXPECT_TRUE(dialogs.calls.empty());
  EXPECT_TRUE(link.IsOpen());
}

TEST_F(LinkFixture, NextOperationAfterAFailureReopensFromCurrentSettings) {
  // A silent device takes five attempts, so five exception answers (function 0x83, code 2) are
  // queued to answer every attempt the read may make. The read returns the exception code 2.
  for (int i = 0; i < 5; ++i) line.answers.push_back(Now(WithCrc({1, 0x83, 2})));
  std::string value;
  ASSERT_EQ(link.ReadHoldingRegister(1, "7", value), 2);
  EXPECT_FALSE(link.IsOpen());
  // Defaults: 115200 bit/s, 8 data bits, even parity, 1 stop bit.
  EXPECT_EQ(line.configured.at(0).baud, 115200);
  EXPECT_EQ(line.configured.at(0).parity, Parity::Even);
  EXPECT_EQ(line.configured.at(0).stopBits, 1);
  // The port is closed after the failure, so the next read reopens it. It takes the baud rate from
  // state.serial at that moment, not from the first open, which the second openedPaths entry and
  // configured.back() confirm.
  state.serial.baud = 19200;
  line.answers.push_back(ReadAnswer(1, 3, 9));
  ASSERT_EQ(link.ReadHoldingRegister(1, "7", value), kLinkOk);
  EXPECT_EQ(line.openedPaths.size(), 2u);
  EXPECT_EQ(line.configured.back().baud, 19200);
  EXPECT_TRUE(link.IsOpen());
}

TEST_F(LinkFixture, EveryFailureNamesThePortAndItsDevice) {
  ::setenv("QUORT61_COM3", "/dev/ttyUSB1", 1);
  state.serial.port = 3;
  std::string value;
  // A silent device (5 timeouts), then a device exception.
  ASSERT_EQ(link.ReadHoldingRegister(1, "7", value), kTimeout);
  for (int i = 0; i < 5; ++i) line.answers.push_back(Now(WithCrc({1, 0x83, 2})));
  ASSERT_EQ(link.ReadHoldingRegister(1, "7", value), 2);
  // Settings the tool does not take.
  state.serial.baud = 299;
  ASSERT_EQ(link.ReadHoldingRegister(1, "7", value), kParameterNotValid);
  state.serial.port = 9;
  ASSERT_EQ(link.ReadHoldingRegister(1, "7", value), kParameterNotValid);
  ::unsetenv("QUORT61_COM3");

  const auto errors = dialogs.Of(CallKind::Error);
  ASSERT_EQ(errors.size(), 4u);
  EXPECT_EQ(errors[0].text, "Timeout: replay not received");
  EXPECT_EQ(errors[0].detail, "COM3 = /dev/ttyUSB1");
  EXPECT_EQ(errors[1].detail, "COM3 = /dev/ttyUSB1");
  EXPECT_EQ(errors[2].text, "Parameter not valid");
  EXPECT_EQ(errors[2].detail,
            "COM3 = /dev/ttyUSB1, 299 bit/s, parity code 2 (the tool takes COM1 … COM8, "
            "300 … 1000000 bit/s, parity codes 0 … 3)");
  // COM9 is out of range and resolves to no device, so its detail starts with the bare COM name.
  EXPECT_EQ(errors[3].detail.rfind("COM9, 299 bit/s", 0), 0u) << errors[3].detail;
}

TEST(FrameLog, PinValueNeverReachesTheLog) {
  TempDir dir;
  const std::string path = dir.File("frames.log");
  ::setenv("QUORT61_FRAME_LOG", path.c_str(), 1);
  FakeClock clock;
  ScriptedDialogs dialogs;
  ToolState state;
  MemoryLine line{clock};
  {
    // The frame log path is read when the Link is constructed. The variable is unset right after,
    // yet the frames are still logged to that path.
    Link link{state, dialogs, clock, [&] { return std::make_unique<MemoryPort>(line); }};
    ::unsetenv("QUORT61_FRAME_LOG");
    // PIN 4660 = 0x1234 written to both, read back, then a plain register.
    line.answers.push_back(Now(WithCrc({1, 6, 0, 2, 0x12, 0x34})));
    line.answers.push_back(Now(WithCrc({2, 6, 0, 2, 0x12, 0x34})));
    line.answers.push_back(ReadAnswer(1, 3, 0x1234));
    // This exception answer and the value queued after it serve the second read. The read retries
    // after the exception and still returns kLinkOk.
    line.answers.push_back(Now(WithCrc({1, 0x83, 2})));
    line.answers.push_back(ReadAnswer(1, 3, 0x1234));
    std::string value;
    ASSERT_EQ(link.WriteRegister(12, "2", "4660"), kLinkOk);
    ASSERT_EQ(link.ReadHoldingRegister(1, "2", value), kLinkOk);
    ASSERT_EQ(link.ReadHoldingRegister(1, "2", value), kLinkOk);  // exception, then the value
    line.answers.push_back(ReadAnswer(1, 3, 0x5678));
    ASSERT_EQ(link.ReadHoldingRegister(1, "3", value), kLinkOk);
  }
  const std::string log = ReadFileBytes(path);
  // Masked from the value to the end: the CRC of a known header over two
  // unknown bytes would give them away.
  EXPECT_NE(log.find(" TX 01 06 00 02 ** ** ** **\n"), std::string::npos) << log;
  EXPECT_NE(log.find(" RX 02 06 00 02 ** ** ** **\n"), std::string::npos) << log;
  EXPECT_NE(log.find(" TX 01 03 00 02 00 01 "), std::string::npos) << log;
  EXPECT_NE(log.find(" RX 01 03 02 ** ** ** **\n"), std::string::npos) << log;
  EXPECT_NE(log.find(" RX 01 83 02 "), std::string::npos) << log;
  EXPECT_EQ(log.find("12 34"), std::string::npos) << log;
  // Other registers are logged whole.
  EXPECT_NE(log.find(" TX 01 03 00 03 00 01 "), std::string::npos) << log;
  EXPECT_NE(log.find(" RX 01 03 02 56 78 "), std::string::npos) << log;
}

// A Link with the frame log at `path`, on an in-memory line answering
// one register read.
struct LoggedLink {
  // The variable is set only around construction, so each LoggedLink gets its own log path without
  // leaking it to later Links.
  explicit LoggedLink(const std::string& path) {
    ::setenv("QUORT61_FRAME_LOG", path.c_str(), 1);
    link = std::make_unique<Link>(state, dialogs, clock,
                                  [this] { return std::make_unique<MemoryPort>(line); });
    ::unsetenv("QUORT61_FRAME_LOG");
  }
  // Each call queues its own answer first, so repeated calls on one LoggedLink all succeed.
  LinkError Read() {
    line.answers.push_back(ReadAnswer(1, 3, 7));
    std::string value;
    return link->ReadHoldingRegister(1, "3", value);
  }
  // These members are declared before link, so they are built first and destroyed after it; the
  // Link holds references to all of them.
  FakeClock clock;
  ScriptedDialogs dialogs;
  ToolState state;
  MemoryLine line{clock};
  std::unique_ptr<Link> link;
};

TEST(FrameLog, IsCreatedForTheOwnerOnly) {
  TempDir dir;
  const std::string path = dir.File("frames.log");
  {
    LoggedLink logged(path);
    ASSERT_EQ(logged.Read(), kLinkOk);
    EXPECT_TRUE(logged.dialogs.Boxes().empty());
  }
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // Masking with 07777 keeps the permission, setuid, setgid and sticky bits, so the log must have
  // been created with exactly read and write for the owner.
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_NE(ReadFileBytes(path).find(" RX 01 03 02 00 07 "), std::string::npos);
}

TEST(FrameLog, RefusesAnythingButARegularFileAndSaysSoOnce) {
  TempDir dir;
  const std::string victim = dir.File("victim");
  quort61::test::WriteFileBytes(victim, "precious\n");
  const std::string link = dir.File("planted.log");
  ASSERT_EQ(::symlink(victim.c_str(), link.c_str()), 0);
  const std::string fifo = dir.File("fifo.log");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);  // no reader: a plain open would hang

  const std::pair<std::string, std::string> cases[] = {
      {link, "it is a symbolic link"},
      {fifo, "it is not a regular file"},
      {dir.Path().string(), "it is not a regular file"},
      {dir.File("no/such/folder.log"), "No such file or directory"},
  };
  // Each path is read twice, but only one warning box may appear. The problem is reported once per
  // Link, and reads go on without the log.
  for (const auto& [path, problem] : cases) {
    LoggedLink logged(path);
    ASSERT_EQ(logged.Read(), kLinkOk) << "the link works without its log";
    ASSERT_EQ(logged.Read(), kLinkOk);
    const auto boxes = logged.dialogs.Boxes();
    ASSERT_EQ(boxes.size(), 1u) << path;
    EXPECT_EQ(boxes[0].kind, CallKind::Warning);
    EXPECT_EQ(boxes[0].caption, "Frame log");
    EXPECT_EQ(boxes[0].text, "Frames are not logged to " + path + ": " + problem + ".");
  }
  // The symbolic link was refused, so the file it points to was never written through.
  EXPECT_EQ(ReadFileBytes(victim), "precious\n");
}

// Sets TZ for one test and puts the old value back.
class TimeZone {
 public:
  explicit TimeZone(const char* zone) {
    // The old value is kept in an optional so that an unset TZ can be told apart from an empty one
    // and restored as unset.
    if (const char* old = std::getenv("TZ")) old_ = old;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~TimeZone() {
    // tzset makes the C library's local time conversions take up the restored TZ.
    if (old_) ::setenv("TZ", old_->c_str(), 1);
    else ::unsetenv("TZ");
    ::tzset();
  }

 private:
  std::optional<std::string> old_;
};

TEST(FrameLog, TimeStampsAreLocalIso8601WithMillisecondsAndOffset) {
  constexpr std::time_t kWinter = 1768478400;  // 2026-01-15 12:00:00 UTC
  constexpr std::time_t kSummer = 1784116800;  // 2026-07-15 12:00:00 UTC
  const struct {
    const char* zone;
    std::time_t seconds;
    int ms;
    const char* expected;
  } cases[] = {
      {"UTC0", kWinter, 7, "2026-01-15T12:00:00.007+00:00"},
      {"CET-1CEST,M3.5.0,M10.5.0/3", kWinter, 120, "2026-01-15T13:00:00.120+01:00"},
      {"CET-1CEST,M3.5.0,M10.5.0/3", kSummer, 999, "2026-07-15T14:00:00.999+02:00"},
      {"NST3:30", kWinter, 0, "2026-01-15T08:30:00.000-03:30"},
      {"UTC0", -1, 500, "1969-12-31T23:59:59.500+00:00"},
  };
  // The offset follows the zone's rule at each instant, so the same CET rule gives +01:00 and
  // +02:00 for the two instants. For -1 s the 500 ms are added forward within that second, giving
  // .500 and not an earlier time.
  for (const auto& c : cases) {
    TimeZone zone(c.zone);
    EXPECT_EQ(LocalTimeStamp(c.seconds, c.ms), c.expected) << c.zone;
  }
}

TEST(FrameLog, LinesCarryTheWallClockTimeOfTheFrameNotOfTheWrite) {
  TimeZone zone("UTC0");
  TempDir dir;
  const std::string path = dir.File("frames.log");
  quort61::test::FakeClock clock;
  clock.Advance(std::chrono::hours(5));  // the monotonic clock counts from boot
  const auto wall = std::chrono::system_clock::from_time_t(1768478400) +
                    std::chrono::milliseconds(250);
  {
    // The wall clock is injected, so the log's time comes from this lambda, not from the system
    // clock.
    FrameLog log(path, clock, [&] { return wall; });
    ASSERT_TRUE(log.Enabled()) << log.Problem();
    const auto arrival = clock.Now();
    clock.Advance(std::chrono::milliseconds(1300));  // written later than it came
    log.Frame(arrival, "RX", 3, {0, 3, 0, 1}, {1, 3, 2, 0, 7});
    log.Note(clock.Now(), "timeout after 0 bytes");
  }
  // A line's time is the wall time at the write, minus how long the monotonic clock has run since
  // the frame's time point. The frame came 1300 ms before the write, so .250 less 1.300 s gives
  // 58.950 a second earlier. The note is stamped at clock.Now() and gets the wall time unchanged.
  EXPECT_EQ(ReadFileBytes(path),
            "2026-01-15T11:59:58.950+00:00 RX 01 03 02 00 07\n"
            "2026-01-15T12:00:00.250+00:00 -- timeout after 0 bytes\n");
}

}  // namespace
}  // namespace quort61::link::test
