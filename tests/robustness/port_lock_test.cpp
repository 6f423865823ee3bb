// Two tools on one port: the second is refused, whoever runs it (root is
// not bound by the tty's exclusive mode, so the port is also locked).
#include <gtest/gtest.h>

#include <string>

#include "common/tool_state.h"
#include "link/link.h"
#include "support/run_process.h"
#include "support/scripted_dialogs.h"
#include "support/sim_process.h"
#include "support/temp_dir.h"

namespace quort61::test {
namespace {

TEST(PortLock, ASecondToolOnTheSimulatorsPortIsRefusedAsInUse) {
  SimProcess sim({"--no-line-timing"});
  TempDir dir;
  ProcessRequest request;
  request.argv = {QUORT61_CLI_PATH, "release"};
  request.environment["QUORT61_COM1"] = sim.LinkPath();
  request.unset = {"QUORT61_FRAME_LOG"};
  request.workingDirectory = dir.Path().string();

  // This process is the first tool: it holds the port open.
  ScriptedDialogs dialogs;
  ToolState state;
  link::Link first(state, dialogs);
  ::setenv("QUORT61_COM1", sim.LinkPath().c_str(), 1);
  ASSERT_EQ(first.OpenLinkPort(1, 115200, 2), link::kLinkOk) << first.LastFailureDetail();

  const ProcessResult refused = RunProcess(request);
  EXPECT_EQ(refused.exitCode, 1) << refused.out << refused.err;
  EXPECT_NE(refused.err.find("Communication error\nCOM1 port not available\n(COM1 = " +
                             sim.LinkPath() + ": in use by another program)"),
            std::string::npos)
      << refused.err;

  // A second port object in this process is refused the same way.
  link::Link second(state, dialogs);
  EXPECT_EQ(second.OpenLinkPort(1, 115200, 2), link::kPortNotAvailable);
  EXPECT_EQ(second.LastFailureDetail(), "COM1 = " + sim.LinkPath() + ": in use by another program");

  // Once the first tool lets go, the port is free again.
  first.CloseLinkPort();
  const ProcessResult served = RunProcess(request);
  EXPECT_EQ(served.exitCode, 0) << served.out << served.err;
  EXPECT_NE(served.out.find("Found firmware release r.01.004"), std::string::npos) << served.out;
  ::unsetenv("QUORT61_COM1");
}

}  // namespace
}  // namespace quort61::test
