// `quort61 ports`: what COM1 … COM8 mean and whether their devices are
// there and free, against quort61-sim's pseudo-terminal.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "support/run_process.h"
#include "support/sim_process.h"
#include "support/temp_dir.h"

namespace quort61::test {
namespace {

// Each port gets its device from one of three places: an environment variable, a COMn_DEVICE key
// in the settings file, or a default.
TEST(Ports, EachComNamesItsDeviceWhereItComesFromAndWhoHoldsIt) {
  TempDir dir;
  SimProcess sim({"--no-line-timing"});
  // COM1 and COM4 come from variables. COM2 and COM3 are unset, so they depend on the settings
  // file or the default.
  const auto quort61 = [&](std::vector<std::string> args) {
    ProcessRequest request;
    request.argv = {QUORT61_CLI_PATH};
    request.argv.insert(request.argv.end(), args.begin(), args.end());
    request.environment = {{"QUORT61_COM1", sim.LinkPath()},
                           {"QUORT61_COM4", dir.File("gone.tty")}};
    request.unset = {"QUORT61_COM2", "QUORT61_COM3"};
    request.workingDirectory = dir.Path().string();
    return RunProcess(request);
  };
  // This first run writes the default files into dir, which later steps read and extend.
  ASSERT_EQ(quort61({"program", "3"}).exitCode, 0);  // the default files
  const std::string ini = dir.File("QUORT61-Tool.ini");
  const std::string before = ReadFileBytes(ini);
  // Without any _DEVICE key in the default file, the appended keys below are the only ones
  // present.
  EXPECT_EQ(before.find("_DEVICE"), std::string::npos) << "never in the default file";
  // COM2 from the settings; COM4's variable wins over its key.
  WriteFileBytes(ini, before + "COM2_DEVICE=" + sim.LinkPath() + "\r\nCOM4_DEVICE=" +
                          sim.LinkPath() + "\r\n");

  // In text output, '*' marks the selected port, columns are separated by two spaces, and the
  // source appears in parentheses.
  const ProcessResult text = quort61({"ports"});
  ASSERT_EQ(text.exitCode, 0) << text.err;
  EXPECT_NE(text.out.find("*COM1  " + sim.LinkPath() + "  (QUORT61_COM1)  in use by quort61-sim"),
            std::string::npos)
      << text.out;
  EXPECT_NE(text.out.find(" COM2  " + sim.LinkPath() + "  (COM2_DEVICE)  in use by quort61-sim"),
            std::string::npos)
      << text.out;
  // COM3 has no variable and no key, so it falls back to the default device.
  EXPECT_NE(text.out.find(" COM3  /dev/ttyS2  (default)  "), std::string::npos) << text.out;
  // gone.tty is never created, so COM4 is reported as missing.
  EXPECT_NE(text.out.find(" COM4  " + dir.File("gone.tty") + "  (QUORT61_COM4)  missing\n"),
            std::string::npos)
      << text.out;
  EXPECT_NE(text.out.find("\nSerial devices found:\n"), std::string::npos);

  // The same information as JSON: ports[0] to ports[7] are COM1 to COM8.
  const ProcessResult json = quort61({"--json", "ports"});
  ASSERT_EQ(json.exitCode, 0);
  const auto document = nlohmann::json::parse(json.out);
  const auto& ports = document["ports"];
  ASSERT_EQ(ports.size(), 8u);
  EXPECT_EQ(ports[1]["name"], "COM2");
  EXPECT_EQ(ports[1]["device"], sim.LinkPath());
  EXPECT_EQ(ports[1]["source"], "settings");
  EXPECT_EQ(ports[1]["exists"], true);
  EXPECT_EQ(ports[1]["inUse"], true);
  // The holder text only needs to start with the simulator's name and "(pid ".
  EXPECT_EQ(ports[1]["holders"][0].get<std::string>().rfind("quort61-sim (pid ", 0), 0u);
  EXPECT_EQ(ports[0]["selected"], true);
  EXPECT_EQ(ports[2]["source"], "default");
  // COM4 reports environment as its source even though the settings file also names it.
  EXPECT_EQ(ports[3]["source"], "environment");
  EXPECT_EQ(ports[3]["exists"], false);
  EXPECT_TRUE(document["devices"].is_array());
  // Reading the keys added nothing and repaired nothing.
  EXPECT_EQ(ReadFileBytes(ini).find("[Added by new release]"), std::string::npos);
}

// With no COM1 variable set, a COM1_DEVICE key added to the settings file alone is enough to reach
// the simulator.
TEST(Ports, ALinkOpensTheDeviceTheSettingsName) {
  TempDir dir;
  SimProcess sim({"--no-line-timing"});
  ProcessRequest request;
  request.argv = {QUORT61_CLI_PATH, "program", "3"};
  request.unset = {"QUORT61_COM1", "QUORT61_COM2"};
  request.workingDirectory = dir.Path().string();
  // This creates the settings file that the next line extends.
  ASSERT_EQ(RunProcess(request).exitCode, 0);
  const std::string ini = dir.File("QUORT61-Tool.ini");
  // The appended key ends in CRLF, the same as the other lines in the file.
  WriteFileBytes(ini, ReadFileBytes(ini) + "COM1_DEVICE=" + sim.LinkPath() + "\r\n");
  request.argv = {QUORT61_CLI_PATH, "release"};
  const ProcessResult release = RunProcess(request);
  EXPECT_EQ(release.exitCode, 0) << release.err;
  // Reaching the simulator's firmware release shows that the key from the settings file was used.
  EXPECT_NE(release.out.find("Found firmware release r.01.004"), std::string::npos);
}

}  // namespace
}  // namespace quort61::test
