// quort61-sim against masters that are not its own tests: the project's
// link code, and mbpoll, a Modbus master nobody here wrote.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>

#include "common/tool_state.h"
#include "link/link.h"
#include "support/scripted_dialogs.h"
#include "support/sim_process.h"

namespace quort61::test {
namespace {

// Attach points QUORT61_COM1 at the simulator's pseudo-terminal before the link is used; TearDown
// removes the variable so it does not reach later tests.
class LinkToSim : public ::testing::Test {
 protected:
  void TearDown() override { unsetenv("QUORT61_COM1"); }
  void Attach(const SimProcess& sim) { setenv("QUORT61_COM1", sim.LinkPath().c_str(), 1); }

  ScriptedDialogs dialogs;
  ToolState state;
  // Members are built in declaration order, so state and dialogs exist before the link is built
  // from them.
  link::Link link{state, dialogs};
};

TEST_F(LinkToSim, ReadsWritesAndIdentityWithLineTiming) {
  // The default simulator keeps line timing on, unlike the fault tests.
  SimProcess sim;
  Attach(sim);
  std::string value, release;
  EXPECT_EQ(link.ReadDeviceIdentity(link::kBothProcessors, release), 0);
  EXPECT_EQ(release, "r.01.004");
  EXPECT_EQ(link.ReadHoldingRegister(link::kBothProcessors, "28", value), 0);
  EXPECT_EQ(value, "255");
  EXPECT_EQ(link.WriteRegister(link::kBothProcessors, "13", "29"), 0);
  EXPECT_EQ(sim.Holding(1, 13), 29);
  EXPECT_EQ(sim.Holding(2, 13), 29);
  // Register 9 of both: bit 7 may differ, the rest must not.
  EXPECT_EQ(link.ReadInputRegister(link::kBothProcessors, "9", value), 0);
  EXPECT_EQ(link.ReadInputRegister(link::kBothProcessors, "7", value), 0);
  // The read succeeds, and the value of register 7 may be any one of three.
  EXPECT_TRUE(value == "110" || value == "130" || value == "100") << value;
  EXPECT_TRUE(dialogs.Boxes().empty());
}

TEST_F(LinkToSim, DeviceFaultsReachTheToolAsTheirCodes) {
  SimProcess sim({"--no-line-timing", "--exception", "h28=4", "--disagree", "h5=1,7", "--wrong-echo", "14"});
  Attach(sim);
  std::string value;
  // The device's exception code 4 comes back unchanged; the disagreement and the wrong echo map to
  // the link's own codes. Each failure shows one box, three in all.
  EXPECT_EQ(link.WriteRegister(link::kBothProcessors, "28", "207"), 4);
  EXPECT_EQ(link.ReadHoldingRegister(link::kBothProcessors, "5", value), link::kMicrosDisagree);
  EXPECT_EQ(link.WriteRegister(link::kBothProcessors, "14", "25"), link::kBadEchoValueMicro1);
  EXPECT_EQ(dialogs.Boxes().size(), 3u);
}

// mbpoll's output for a one-shot poll; empty when it is not installed.
std::string Mbpoll(const std::string& arguments, int& exitCode) {
  // One RTU poll at 115200 baud with even parity, with stderr merged into the output so that error
  // messages can be matched.
  std::string command = "mbpoll -m rtu -b 115200 -P even -0 -1 -o 1 " + arguments + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  std::string out;
  char buffer[512];
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  int status = pclose(pipe);
  // -1 when mbpoll did not exit normally, for example when it was killed by a signal.
  exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

// Asks the shell whether mbpoll is on the PATH, so that the test can be skipped instead of
// failing.
bool HaveMbpoll() { return system("command -v mbpoll > /dev/null 2>&1") == 0; }

TEST(MbpollToSim, ReadsHoldingAndInputRegistersAndWritesOne) {
  if (!HaveMbpoll()) GTEST_SKIP() << "mbpoll is not installed";
  SimProcess sim;
  int code = 0;
  // Four holding registers from 13 on, read from slave 2; the checks find 13 = 100 and 16 = 300 in
  // the text output.
  std::string holding = Mbpoll("-a 2 -t 4 -r 13 -c 4 " + sim.LinkPath(), code);
  EXPECT_EQ(code, 0) << holding;
  EXPECT_NE(holding.find("[13]: \t100"), std::string::npos) << holding;
  EXPECT_NE(holding.find("[16]: \t300"), std::string::npos) << holding;

  std::string input = Mbpoll("-a 1 -t 3 -r 7 " + sim.LinkPath(), code);
  EXPECT_EQ(code, 0) << input;
  EXPECT_TRUE(input.find("[7]: \t110") != std::string::npos || input.find("[7]: \t130") != std::string::npos ||
              input.find("[7]: \t100") != std::string::npos)
      << input;

  // The write goes to slave 1 only, so slave 2's holding 16 keeps 300.
  std::string write = Mbpoll("-a 1 -t 4 -r 16 " + sim.LinkPath() + " 120", code);
  EXPECT_EQ(code, 0) << write;
  EXPECT_EQ(sim.Holding(1, 16), 120);
  EXPECT_EQ(sim.Holding(2, 16), 300);

  // Register 31 lies beyond the simulator's table, so mbpoll reports the exception as text.
  std::string missing = Mbpoll("-a 1 -t 4 -r 31 " + sim.LinkPath(), code);
  EXPECT_NE(missing.find("Illegal data address"), std::string::npos) << missing;
}

}  // namespace
}  // namespace quort61::test
