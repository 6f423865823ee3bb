// quort61.exe, cross-built for Windows, run under wine against quort61-sim
// on its pseudo-terminal, next to the Linux quort61 on the same files.
//
// wine reaches the pty as COM1 through the prefix this test makes for
// itself: HKLM\Software\Wine\Ports names a symlink the test points at each
// simulator, and dosdevices/com1 leads there (wine's mount manager rebuilds
// dosdevices/com1 from that key at start-up, so the key is what holds).
//
// Parity is none on both sides: wine sets parity in a call of its own,
// which a Linux pty refuses, as it drops PARENB.
#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "firmware/firmware_test_support.h"
#include "support/run_process.h"
#include "support/sim_process.h"
#include "support/temp_dir.h"

namespace quort61::test {
namespace {

// Returns the variable's value, or an empty string when it is unset, so callers test emptiness
// rather than null.
std::string Required(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// Splits on '\n' only; any text after the last newline is dropped, so a log line still being
// written is never returned half-finished.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

// The requests the simulator logged ("rx" lines), without their times.
std::vector<std::string> Requests(const std::string& log) {
  // Keeps only lines holding " rx " and takes what follows it, so the time and anything else
  // before the marker drop out and two runs' requests compare by content alone.
  std::vector<std::string> requests;
  for (const std::string& line : Lines(log))
    if (auto at = line.find(" rx "); at != std::string::npos)
      requests.push_back(line.substr(at + 4));
  return requests;
}

// One wine prefix is shared by every test in the suite, while each test gets its own `dir` with
// separate Windows and Linux folders and its own simulator.
class WineCli : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    wine_ = Required("QUORT61_WINE");
    exe_ = Required("QUORT61_WINDOWS_CLI");
    // Without both variables the prefix is not built; SetUp then fails each test with a message
    // instead of the suite failing here.
    if (wine_.empty() || exe_.empty()) return;
    root_ = new TempDir();
    prefix_ = root_->File("prefix");
    line_ = root_->File("com1-line");
    // A throw-away prefix; no display, no mono or gecko installers.
    ProcessResult boot =
        Wine({"wineboot", "-i"}, root_->Path().string(), std::chrono::seconds(180));
    // Booting the prefix from the temporary root directory; the generous timeout covers the first
    // boot, which creates the whole prefix.
    ASSERT_EQ(boot.exitCode, 0) << boot.err;
    // The Ports key maps COM1 to `line_`, a symlink StartSim repoints at each new simulator, so
    // the registry is written once per suite.
    ProcessResult reg = Wine({"reg", "add", "HKLM\\Software\\Wine\\Ports", "/v", "COM1", "/t",
                              "REG_SZ", "/d", line_, "/f"},
                             root_->Path().string());
    ASSERT_EQ(reg.exitCode, 0) << reg.err;
  }

  static void TearDownTestSuite() {
    // Ends the prefix's session before its directory is deleted.
    if (root_) Wine({"wineboot", "--end-session"}, root_->Path().string());
    delete root_;
    root_ = nullptr;
  }

  static ProcessResult Wine(std::vector<std::string> args, const std::string& cwd,
                            std::chrono::milliseconds timeout = std::chrono::seconds(60),
                            std::map<std::string, std::string> environment = {}) {
    ProcessRequest request;
    request.argv = {wine_};
    request.argv.insert(request.argv.end(), args.begin(), args.end());
    // WINEPREFIX is always set here, so no caller can send wine to another prefix; WINEDEBUG=-all
    // silences wine's debug channels, and the DLL override disables mscoree and mshtml so no
    // installer is offered.
    environment["WINEPREFIX"] = prefix_;
    environment["WINEDEBUG"] = "-all";
    environment["WINEDLLOVERRIDES"] = "mscoree,mshtml=";
    request.environment = std::move(environment);
    // The display variables and the QUORT61 PIN and port variables are removed from the inherited
    // environment, so the run depends only on the prefix and what the test passes.
    request.unset = {"DISPLAY", "WAYLAND_DISPLAY", "QUORT61_PIN", "QUORT61_NEW_PIN",
                     "QUORT61_COM1"};
    request.workingDirectory = cwd;
    request.timeout = timeout;
    return RunProcess(request);
  }

  void SetUp() override {
    ASSERT_FALSE(wine_.empty()) << "QUORT61_WINE is not set (scripts/test sets it)";
    ASSERT_FALSE(exe_.empty()) << "QUORT61_WINDOWS_CLI is not set (scripts/test sets it)";
    ASSERT_NE(root_, nullptr);
    // The fixture is built anew for each test, so these folders start empty every time.
    std::filesystem::create_directory(WinDir());
    std::filesystem::create_directory(LinuxDir());
  }

  std::string WinDir() const { return dir.File("win"); }
  std::string LinuxDir() const { return dir.File("linux"); }

  // A simulator with its own request log; COM1 of the wine prefix leads to it.
  void StartSim(std::vector<std::string> args) {
    // Parity 3 matches the SERIAL_PARITY=3 that WriteStartFiles puts in both ini files; the log
    // path stays the same across StartSim calls within a test.
    args.insert(args.end(), {"--no-line-timing", "--parity", "3", "--log", dir.File("sim.log")});
    // Assigning replaces and destroys any earlier simulator, so a second StartSim in a test swaps
    // the device under both builds.
    sim = std::make_unique<SimProcess>(args);
    std::error_code ec;
    // Errors from remove are ignored, since the link does not exist before the first simulator;
    // canonical resolves the simulator's link to the real pty.
    std::filesystem::remove(line_, ec);
    std::filesystem::create_symlink(std::filesystem::canonical(sim->LinkPath()), line_);
    // dosdevices/com1 is also relinked here so the current prefix leads to the new line without
    // another wine start-up.
    std::filesystem::remove(prefix_ + "/dosdevices/com1", ec);
    std::filesystem::create_symlink(line_, prefix_ + "/dosdevices/com1");
  }

  ProcessResult RunWin(const std::vector<std::string>& args,
                       std::map<std::string, std::string> environment = {}) {
    std::vector<std::string> argv = {exe_};
    argv.insert(argv.end(), args.begin(), args.end());
    ProcessResult result = Wine(argv, WinDir(), std::chrono::seconds(60), std::move(environment));
    // EXPECT rather than ASSERT, so the result is still returned and checked by the caller.
    EXPECT_FALSE(result.timedOut) << "quort61.exe " << ::testing::PrintToString(args);
    // The console's own line ends.
    for (std::string* text : {&result.out, &result.err})
      for (size_t at; (at = text->find("\r\n")) != std::string::npos;) text->erase(at, 1);
    return result;
  }

  ProcessResult RunLinux(const std::vector<std::string>& args,
                         std::map<std::string, std::string> environment = {}) {
    ProcessRequest request;
    request.argv = {QUORT61_CLI_PATH};
    request.argv.insert(request.argv.end(), args.begin(), args.end());
    // try_emplace keeps a QUORT61_COM1 the caller passed; without a simulator the build gets a
    // path that does not exist.
    environment.try_emplace("QUORT61_COM1", sim ? sim->LinkPath() : dir.File("no-such-tty"));
    request.environment = std::move(environment);
    request.unset = {"QUORT61_PIN", "QUORT61_NEW_PIN"};
    request.workingDirectory = LinuxDir();
    return RunProcess(request);
  }

  ProcessResult ExpectWin(int exitCode, const std::vector<std::string>& args,
                          std::map<std::string, std::string> environment = {}) {
    ProcessResult result = RunWin(args, std::move(environment));
    EXPECT_EQ(result.exitCode, exitCode)
        << "quort61.exe " << ::testing::PrintToString(args) << "\nstdout:\n"
        << result.out << "stderr:\n"
        << result.err;
    return result;
  }

  ProcessResult ExpectLinux(int exitCode, const std::vector<std::string>& args) {
    ProcessResult result = RunLinux(args);
    EXPECT_EQ(result.exitCode, exitCode)
        << "quort61 " << ::testing::PrintToString(args) << "\nstdout:\n"
        << result.out << "stderr:\n"
        << result.err;
    return result;
  }

  // Both folders hold the same CR LF files: the defaults, with a line
  // without parity and the configuration file named relative to the folder.
  void WriteStartFiles() {
    // The first Windows run in an empty folder leaves the default ini and cfg there, which the
    // lines below read.
    ExpectWin(0, {"program", "1"});
    std::string ini = ReadFileBytes(WinDir() + "/QUORT61-Tool.ini");
    const auto from = ini.find("CFG_FILE=");
    ASSERT_NE(from, std::string::npos) << ini;
    // The whole CFG_FILE line up to its CR LF is replaced, so each build resolves the
    // configuration within its own folder.
    ini.replace(from, ini.find("\r\n", from) - from, "CFG_FILE=QUORT61-Tool.cfg");
    // The default ini must hold SERIAL_PARITY=2; 15 is the length of that text, replaced by its
    // parity-3 form.
    ini.replace(ini.find("SERIAL_PARITY=2"), 15, "SERIAL_PARITY=3");
    for (const std::string& folder : {WinDir(), LinuxDir()}) {
      WriteFileBytes(folder + "/QUORT61-Tool.ini", ini);
      // The Windows folder already holds its cfg; the Linux folder gets a byte copy of it.
      if (folder != WinDir())
        WriteFileBytes(folder + "/QUORT61-Tool.cfg", ReadFileBytes(WinDir() + "/QUORT61-Tool.cfg"));
    }
  }

  std::string Item(const std::string& folder, const std::string& key) const {
    return CfgFileItem(folder + "/QUORT61-Tool.cfg", key);
  }

  int BothHolding(int address) const {
    return sim->BothHolding(address);
  }

  // Shared by all tests in the suite; root_ is owned here and deleted in TearDownTestSuite.
  inline static std::string wine_, exe_, prefix_, line_;
  inline static TempDir* root_ = nullptr;
  TempDir dir;
  std::unique_ptr<SimProcess> sim;
};

TEST_F(WineCli, ReleaseReadCompareAndWriteAsOnLinux) {
  // The help names this system's ports.
  const auto help = ExpectWin(0, {"--help"});
  EXPECT_NE(help.out.find("else \\\\.\\COM1 … \\\\.\\COM8"), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("Now, settings aside:"), std::string::npos) << help.out;
  EXPECT_EQ(help.out.find("/dev/tty"), std::string::npos) << help.out;
  WriteStartFiles();
  StartSim({"--program", "3"});
  const auto release = ExpectWin(0, {"release"});
  EXPECT_NE(release.out.find("Found firmware release r.01.004 currently programmed into QUORT61."),
            std::string::npos)
      << release.out;

  // A device that holds a consistent program 2, then read into page 1.
  ExpectWin(0, {"program", "2"});
  // 0.3 goes to the device and then the local value becomes 0.9, so reading back 0.30 below proves
  // the read took the device's values.
  ExpectWin(0, {"set", "END_BY_ESPE_HOLD", "0.3"});
  ExpectWin(0, {"--yes", "write"});
  ExpectWin(0, {"set", "END_BY_ESPE_HOLD", "0.9"});
  // The PC page is switched to program 1 before reading, so the PROGRAM=2 checked below can only
  // come from the device.
  ExpectWin(0, {"program", "1"});
  const auto read = ExpectWin(0, {"--yes", "read"});
  EXPECT_NE(read.out.find("Found program 2 (r.01.004) currently configured in QUORT61."),
            std::string::npos)
      << read.out;
  EXPECT_EQ(Item(WinDir(), "PROGRAM"), "2");
  EXPECT_EQ(Item(WinDir(), "PROG2_END_BY_ESPE_HOLD"), "0.30");
  EXPECT_NE(ExpectWin(0, {"--yes", "compare"}).out.find("EQUAL - OK"), std::string::npos);
  // One local change makes compare report a difference and exit with 1.
  ExpectWin(0, {"set", "MUTING_HOLD_TIME", "4.5"});
  EXPECT_NE(ExpectWin(1, {"--yes", "compare"}).out.find("DIFFERENT !!!"), std::string::npos);

  // The same write from both builds: the same requests in the same order.
  ExpectWin(0, {"program", "3"});
  for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
           {"SEL_INPUT_B1", "4"}, {"MUTING_TEST", "1"}, {"SENSOR_HOLD_TIME", "0.29"}})
    ExpectWin(0, {"set", key, value});
  // The Linux folder gets the same cfg, so both builds write the same page.
  std::filesystem::copy_file(WinDir() + "/QUORT61-Tool.cfg", LinuxDir() + "/QUORT61-Tool.cfg",
                             std::filesystem::copy_options::overwrite_existing);
  // The log's current length, so only the requests of the Windows write below are taken.
  const size_t logged = ReadFileBytes(dir.File("sim.log")).size();
  const auto write = ExpectWin(0, {"--yes", "write"});
  EXPECT_NE(write.out.find("Transferred current PC program page to QUORT61."), std::string::npos);
  EXPECT_EQ(BothHolding(3), 3);
  EXPECT_EQ(BothHolding(4), 255);
  EXPECT_EQ(BothHolding(13), 29);
  const auto fromWine = Requests(ReadFileBytes(dir.File("sim.log")).substr(logged));

  // A fresh log and a device started on program 2, as the Windows write found it after the earlier
  // write of program 2.
  std::filesystem::remove(dir.File("sim.log"));
  StartSim({"--program", "2"});
  ExpectLinux(0, {"--yes", "write"});
  const auto fromLinux = Requests(ReadFileBytes(dir.File("sim.log")));
  // Guards against both lists being empty, which would make them equal trivially.
  ASSERT_GT(fromLinux.size(), 10u);
  EXPECT_EQ(fromWine, fromLinux);
}

TEST_F(WineCli, PinGateRefusesABadPinAndWritesWithTheRightOne) {
  WriteStartFiles();
  StartSim({"--pin", "1234", "--program", "3"});
  const auto bad = ExpectWin(1, {"--yes", "write"}, {{"QUORT61_PIN", "1111"}});
  EXPECT_NE(bad.err.find("PIN request\nBad PIN number\n"), std::string::npos) << bad.err;
  // The refused PIN left holding 3 as the simulator started it.
  EXPECT_EQ(BothHolding(3), 3);
  const auto good = ExpectWin(0, {"--yes", "write"}, {{"QUORT61_PIN", "1234"}});
  EXPECT_EQ(BothHolding(3), 1);
  // The PIN must not be echoed on either stream of either run.
  for (const auto* output : {&bad.out, &bad.err, &good.out, &good.err})
    EXPECT_EQ(output->find("1234"), std::string::npos);
}

TEST_F(WineCli, ASilentProcessorIsReportedWithItsText) {
  WriteStartFiles();
  StartSim({"--silent", "2"});
  const auto release = ExpectWin(1, {"release"});
  EXPECT_NE(release.err.find("Communication error\nTimeout: replay not received\n"),
            std::string::npos)
      << release.err;
  // A new simulator relinks COM1, and the same prefix talks to it normally.
  StartSim({});
  ExpectWin(0, {"release"});
}

// Wine cannot set parity on a pseudo-terminal: the failure says what to do.
TEST_F(WineCli, ALineWithParityOnAPseudoTerminalNamesTheSettingThatRunsIt) {
  WriteStartFiles();
  std::string ini = ReadFileBytes(WinDir() + "/QUORT61-Tool.ini");
  // 15 is the length of "SERIAL_PARITY=3"; only the Windows ini asks for parity, while the
  // simulator still runs parity 3.
  ini.replace(ini.find("SERIAL_PARITY=3"), 15, "SERIAL_PARITY=2");
  WriteFileBytes(WinDir() + "/QUORT61-Tool.ini", ini);
  StartSim({});
  const auto release = ExpectWin(1, {"release"});
  EXPECT_NE(release.err.find("set line (this port takes no parity: SERIAL_PARITY=3 in "
                             "QUORT61-Tool.ini runs the line without it): Invalid argument"),
            std::string::npos)
      << release.err;
}

// The sampler thread, the clock and the serial port of the Windows build
// together: a trace of 3 s that the Linux build reads back.
TEST_F(WineCli, ATraceRecordsSamplesThatTheLinuxBuildReads) {
  WriteStartFiles();
  StartSim({"--program", "3"});
  const auto traced = ExpectWin(0, {"trace", "3", "t.csv"});
  EXPECT_NE(traced.out.find("Saved to "), std::string::npos) << traced.out;
  const std::string bytes = ReadFileBytes(WinDir() + "/t.csv");
  // rfind at position 0 checks that the file starts with the text.
  EXPECT_EQ(bytes.rfind("Start Time: ", 0), 0u) << bytes.substr(0, 80);
  EXPECT_NE(bytes.find("\r\nTIME(s);"), std::string::npos);
  std::filesystem::copy_file(WinDir() + "/t.csv", LinuxDir() + "/t.csv");
  const std::string shown = ExpectLinux(0, {"trace-show", "t.csv"}).out;
  const auto at = shown.find("Rows: ");
  ASSERT_NE(at, std::string::npos) << shown;
  const int rows = std::atoi(shown.c_str() + at + 6);
  // As many as the Windows build counted, at most one a 100 ms tick: the
  // last row's time (tenths of a second) bounds them.
  EXPECT_GE(rows, 1) << shown;
  EXPECT_NE(traced.out.find(std::to_string(rows) + " samples in "), std::string::npos)
      << traced.out;
  // Searching from size-3 skips the file's final CR LF, so `last` is the start of the last row.
  const size_t last = bytes.rfind("\r\n", bytes.size() - 3) + 2;
  // Ensures the digit read at last+5 lies inside the file.
  ASSERT_LT(last + 6, bytes.size()) << bytes;
  // The row's whole seconds times 10 plus the digit five characters in; for a last time of 2.9 s
  // that is 2*10+9 = 29 tenths, so at most 30 rows, counting the row at 0.0 s.
  const int tenths = std::atoi(bytes.c_str() + last) * 10 + (bytes[last + 5] - '0');
  EXPECT_LE(rows, tenths + 1) << bytes;
}

// The boot loaders over the Windows build's serial port. The device is
// switched off and on until its boot loader has caught the tool's call,
// as a person would when the tool asks for it.
TEST_F(WineCli, AFirmwareUpdateProgramsBothProcessors) {
  WriteStartFiles();
  const std::string flash = dir.File("flash");
  std::filesystem::create_directories(flash);
  StartSim({"--flash", flash, "--boot-window", "3", "--off-time", "0.1"});
  WriteFileBytes(WinDir() + "/FU1", firmware::test::ReleaseImage("r.03.002", 1));
  WriteFileBytes(WinDir() + "/FU2", firmware::test::ReleaseImage("r.03.002", 2));
  WriteFileBytes(WinDir() + "/CW_SOM_Cveu.fqm", "52907384\n");

  // The thread plays the person switching the device: each SIGUSR1 to the simulator is one
  // off-and-on, repeated about every 4 s (40 sleeps of 100 ms) until the log shows
  // "(synchronised)" or the update returns.
  std::atomic<bool> done{false};
  std::thread powerSwitch([&] {
    while (!done) {
      if (ReadFileBytes(dir.File("sim.log")).find("(synchronised)") != std::string::npos) return;
      sim->Signal(SIGUSR1);
      for (int i = 0; i < 40 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  const auto update = ExpectWin(0, {"--yes", "firmware-update", "--keep-parameters"});
  // Set before join, so the thread's wait loop ends within 100 ms.
  done = true;
  powerSwitch.join();
  EXPECT_NE(update.out.find("Operation performed successfully."), std::string::npos)
      << update.out << update.err;
  for (int p : {1, 2}) {
    const std::string image = ReadFileBytes(WinDir() + "/FU" + std::to_string(p));
    const std::string flashed = ReadFileBytes(flash + "/flash" + std::to_string(p) + ".bin");
    // ASSERT so a short file does not reach the compare below; only bytes from offset 1024 on must
    // match the image.
    ASSERT_EQ(flashed.size(), image.size()) << "processor " << p;
    EXPECT_EQ(flashed.compare(1024, std::string::npos, image, 1024), 0) << "processor " << p;
  }
  const auto release = ExpectWin(0, {"release"});
  EXPECT_NE(release.out.find("r.03.002"), std::string::npos) << release.out;
}

TEST_F(WineCli, BothBuildsWriteTheSameFilesAndReadEachOthers) {
  WriteStartFiles();
  const std::vector<std::vector<std::string>> edits = {{"program", "3"},
                                                       {"set", "SEL_INPUT_A1", "2"},
                                                       {"set", "SENSOR_HOLD_TIME", "0.5"},
                                                       {"program", "2"},
                                                       {"set", "MUTING_HOLD_TIME", "4.5"}};
  // The same edits in both folders, each starting from the same files, must leave identical files.
  for (const auto& edit : edits) {
    ExpectWin(0, edit);
    ExpectLinux(0, edit);
  }
  for (const char* file : {"/QUORT61-Tool.cfg", "/QUORT61-Tool.ini"}) {
    const std::string bytes = ReadFileBytes(WinDir() + file);
    EXPECT_EQ(bytes, ReadFileBytes(LinuxDir() + file)) << file;
    EXPECT_NE(bytes.find("\r\n"), std::string::npos);
  }

  // Each build shows what the other wrote.
  ExpectWin(0, {"set", "MUTING_HOLD_TIME", "4.0"});
  std::filesystem::copy_file(WinDir() + "/QUORT61-Tool.cfg", LinuxDir() + "/QUORT61-Tool.cfg",
                             std::filesystem::copy_options::overwrite_existing);
  const std::string shownLinux = ExpectLinux(0, {"show"}).out;
  EXPECT_NE(shownLinux.find("PROG2_MUTING_HOLD_TIME=4.0\n"), std::string::npos) << shownLinux;
  ExpectLinux(0, {"set", "MUTING_HOLD_TIME", "3.5"});
  std::filesystem::copy_file(LinuxDir() + "/QUORT61-Tool.cfg", WinDir() + "/QUORT61-Tool.cfg",
                             std::filesystem::copy_options::overwrite_existing);
  const std::string shownWin = ExpectWin(0, {"show"}).out;
  EXPECT_NE(shownWin.find("PROG2_MUTING_HOLD_TIME=3.5\n"), std::string::npos) << shownWin;
  EXPECT_EQ(shownWin, ExpectLinux(0, {"show"}).out);
}

}  // namespace
}  // namespace quort61::test
