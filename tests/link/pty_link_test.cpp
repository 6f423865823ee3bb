// The link over a real pseudo-terminal: termios settings, frames out and
// answers in through the kernel's tty layer, time limits and a lost line.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <stdlib.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

#include "common/tool_state.h"
#include "link/crc.h"
#include "link/link.h"
#include "link/pty_device.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"

namespace quort61::link::test {
namespace {

using quort61::test::CallKind;
using quort61::test::ScriptedDialogs;
using namespace std::chrono_literals;

Bytes Framed(Bytes frame) {
  const auto crc = FrameCrc(frame.data(), frame.size());
  frame.insert(frame.end(), crc.begin(), crc.end());
  return frame;
}

// Both processors with the same registers; an identity with release r.01.004.
struct TinyDevice {
  std::map<uint16_t, uint16_t> registers;
  Bytes operator()(const Bytes& request) {
    const uint8_t slave = request[0];
    const uint8_t function = request[1];
    const uint16_t address = static_cast<uint16_t>(request[2] << 8 | request[3]);
    if (function == 3 || function == 4) {
      const uint16_t value = registers[address];
      return Framed({slave, function, 2, static_cast<uint8_t>(value >> 8),
                     static_cast<uint8_t>(value)});
    }
    if (function == 6) {
      registers[address] = static_cast<uint16_t>(request[4] << 8 | request[5]);
      return Framed(Bytes(request.begin(), request.begin() + 6));
    }
    Bytes identity{slave, 17, 22, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (char c : std::string("r.01.004")) identity.push_back(static_cast<uint8_t>(c));
    identity.insert(identity.end(), {0, 0, 0, 0, 0});
    return Framed(identity);
  }
};

double ThreadCpuSeconds() {
  timespec ts{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

class PtyLink : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv("QUORT61_COM1", pty.SlavePath().c_str(), 1); }
  void TearDown() override { ::unsetenv("QUORT61_COM1"); }

  // Declared before the pty, so it outlives the responder thread even when
  // a failed assertion leaves the test early.
  TinyDevice device;
  PtyDevice pty;
  SkipClock clock;
  ScriptedDialogs dialogs;
  ToolState state;
  Link link{state, dialogs, clock};
};

TEST_F(PtyLink, LineSettingsReachTheTty) {
  struct Case {
    int16_t parity;
    bool twoStopBits;
    bool odd;
  };
  // Reopened on the same tty with one setting changed at a time: the
  // pseudo-terminal refuses a call that changes parity alone.
  for (const Case c : {Case{2, false, false}, Case{1, false, true}, Case{0, true, false},
                       Case{3, false, false}, Case{2, false, false}}) {
    ASSERT_EQ(link.OpenLinkPort(1, 19200, c.parity), kLinkOk) << link.LastFailureDetail();
    termios t{};
    // The master side reports the slave's settings.
    ASSERT_EQ(::tcgetattr(pty.MasterFd(), &t), 0);
    EXPECT_EQ(::cfgetospeed(&t), static_cast<speed_t>(B19200));
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.twoStopBits) << c.parity;
    EXPECT_EQ((t.c_cflag & PARODD) != 0, c.odd) << c.parity;
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_EQ(t.c_iflag & (ICRNL | INLCR | IGNCR | IXON | IXOFF | ISTRIP), 0u);
    link.CloseLinkPort();
  }
  // Rates off the standard list and the top of the range.
  for (int32_t baud : {250000, 1000000, 300}) {
    EXPECT_EQ(link.OpenLinkPort(1, baud, 3), kLinkOk) << baud << " " << link.LastFailureDetail();
    link.CloseLinkPort();
  }
}

TEST_F(PtyLink, FramesOutAndAnswersInByteForByte) {
  device.registers[7] = 0x0304;  // ^C ^D: a cooked tty would act on them
  pty.Serve(std::ref(device));
  // Address 0x1311 and value 0x0D0A: XOFF, XON, CR, LF must pass untouched.
  ASSERT_EQ(link.WriteRegister(12, "4881", "3338"), kLinkOk);
  std::string value;
  ASSERT_EQ(link.ReadHoldingRegister(12, "4881", value), kLinkOk);
  EXPECT_EQ(value, "3338");
  ASSERT_EQ(link.ReadInputRegister(12, "7", value), kLinkOk);
  EXPECT_EQ(value, "772");
  std::string release;
  ASSERT_EQ(link.ReadDeviceIdentity(12, release), kLinkOk);
  EXPECT_EQ(release, "r.01.004");
  EXPECT_TRUE(dialogs.calls.empty());
  EXPECT_TRUE(link.IsOpen());

  const auto requests = pty.Requests();
  ASSERT_EQ(requests.size(), 8u);
  EXPECT_EQ(requests[0], Framed({1, 6, 0x13, 0x11, 0x0D, 0x0A}));
  EXPECT_EQ(requests[1], Framed({2, 6, 0x13, 0x11, 0x0D, 0x0A}));
  EXPECT_EQ(requests[4], Framed({1, 4, 0, 7, 0, 1}));
  EXPECT_EQ(requests[7], Framed({2, 17}));
}

TEST_F(PtyLink, SilentDeviceTimesOutFiveTimesAndIsShownOnce) {
  state.serial.timeout = 0.05f;
  pty.Serve([](const Bytes&) { return Bytes{}; });
  const auto wallStart = std::chrono::steady_clock::now();
  const double cpuStart = ThreadCpuSeconds();
  std::string value;
  EXPECT_EQ(link.ReadHoldingRegister(1, "7", value), kTimeout);
  const double cpu = ThreadCpuSeconds() - cpuStart;
  const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - wallStart;

  EXPECT_EQ(pty.Requests().size(), 5u);
  EXPECT_EQ(clock.PausesMs(), (std::vector<long>{540, 540, 540, 540}));
  ASSERT_EQ(dialogs.Boxes().size(), 1u);
  EXPECT_EQ(dialogs.Boxes()[0].text, "Timeout: replay not received");
  EXPECT_GE(wall.count(), 0.25);
  // Waiting is poll(), not a spinning loop.
  EXPECT_LT(cpu, wall.count() / 2) << "cpu " << cpu << " s over " << wall.count() << " s";
}

TEST_F(PtyLink, LineHungUpIsReportedNotSpunOn) {
  state.serial.timeout = 5.0f;
  pty.Serve(TinyDevice{}, 1);
  const double cpuStart = ThreadCpuSeconds();
  const auto wallStart = std::chrono::steady_clock::now();
  std::string value;
  EXPECT_EQ(link.ReadHoldingRegister(1, "7", value), kPortNotAvailable);
  const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - wallStart;
  EXPECT_LT(wall.count(), 4.0);  // inside one time limit, even on a busy machine
  EXPECT_LT(ThreadCpuSeconds() - cpuStart, 0.5);
  ASSERT_EQ(dialogs.Boxes().size(), 1u);
  EXPECT_EQ(dialogs.Boxes()[0].text, "COM1 port not available");
  EXPECT_NE(dialogs.Boxes()[0].detail.find(pty.SlavePath()), std::string::npos);
  EXPECT_FALSE(link.IsOpen());
}

// The trace sampler and a command may reach for the line at once: each
// register operation has it to itself, and closing waits for an exchange.
TEST_F(PtyLink, TwoThreadsShareTheLineWithoutTakingEachOthersAnswers) {
  for (uint16_t address = 0; address < 8; ++address) device.registers[address] = 1000 + address;
  pty.Serve(std::ref(device));
  Link shared{state, dialogs};  // the system clock: both threads sleep on it
  std::atomic<int> wrong{0};
  auto readLoop = [&](uint16_t first, bool closing) {
    for (int i = 0; i < 120; ++i) {
      const uint16_t address = static_cast<uint16_t>(first + i % 4);
      std::string value;
      if (shared.ReadHoldingRegister(12, std::to_string(address), value) != kLinkOk ||
          value != std::to_string(1000 + address))
        ++wrong;
      if (closing && i % 10 == 9) shared.CloseLinkPort();
    }
  };
  std::thread sampler(readLoop, 4, false);
  readLoop(0, true);
  sampler.join();
  EXPECT_EQ(wrong, 0);
  EXPECT_TRUE(dialogs.calls.empty());
}

TEST_F(PtyLink, LateBytesWaitingBeforeARequestAreDropped) {
  device.registers[7] = 20;
  // A second descriptor on the tty, opened before the link locks it out,
  // sees the input queue without taking from it.
  const int watcher = ::open(pty.SlavePath().c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(watcher, 0);
  ASSERT_EQ(link.OpenLinkPort(1, 115200, 2), kLinkOk);
  const Bytes late = Framed({1, 3, 2, 0, 99});
  ASSERT_EQ(::write(pty.MasterFd(), late.data(), late.size()), static_cast<ssize_t>(late.size()));
  // The pty hands bytes over asynchronously: wait until all of them wait.
  int queued = 0;
  for (int i = 0; i < 500 && queued < static_cast<int>(late.size()); ++i) {
    ASSERT_EQ(::ioctl(watcher, FIONREAD, &queued), 0);
    if (queued < static_cast<int>(late.size())) std::this_thread::sleep_for(2ms);
  }
  ::close(watcher);
  ASSERT_EQ(queued, static_cast<int>(late.size()));
  pty.Serve(std::ref(device));
  std::string value;
  ASSERT_EQ(link.ReadHoldingRegister(1, "7", value), kLinkOk);
  EXPECT_EQ(value, "20");
  EXPECT_EQ(pty.Requests().size(), 1u);  // right the first time
}

TEST(PtyOpen, RangesAndPortsThatCannotOpen) {
  ScriptedDialogs dialogs;
  ToolState state;
  Link link{state, dialogs};
  EXPECT_EQ(link.OpenLinkPort(9, 115200, 2), kParameterNotValid);
  EXPECT_EQ(link.OpenLinkPort(1, 299, 2), kParameterNotValid);

  ::setenv("QUORT61_COM2", "/nonexistent/tty", 1);
  EXPECT_EQ(link.OpenLinkPort(2, 115200, 2), kPortNotAvailable);
  EXPECT_EQ(link.LastFailureDetail(), "COM2 = /nonexistent/tty: open: No such file or directory");
  EXPECT_EQ(LinkErrorText(kPortNotAvailable, link.PortName()), "COM2 port not available");

  // A file that is not a terminal is no serial port either.
  quort61::test::TempDir dir;
  quort61::test::WriteFileBytes(dir.File("plain"), "x");
  ::setenv("QUORT61_COM2", dir.File("plain").c_str(), 1);
  EXPECT_EQ(link.OpenLinkPort(2, 115200, 2), kPortNotAvailable);
  EXPECT_NE(link.LastFailureDetail().find("not a terminal"), std::string::npos);
  ::unsetenv("QUORT61_COM2");
  EXPECT_FALSE(link.IsOpen());
  EXPECT_TRUE(dialogs.calls.empty());
}

}  // namespace
}  // namespace quort61::link::test
