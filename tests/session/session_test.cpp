// The mode logic against quort61-sim on a pseudo-terminal, with scripted
// dialogs in place of the window's.
#include "session/session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "device/device_sim_fixture.h"
#include "trace/signal_sets.h"
#include "trace/trace_buffer.h"
#include "trace/trace_commands.h"
#include "trace/trace_sampler.h"

namespace quort61::session {
namespace {

using test::CallKind;

// Fixture that runs the device simulator behind a pseudo-terminal and drives a Session over the
// fixture's state, scripted dialogs and link.
class SessionTest : public test::DeviceSimTest {
 protected:
  // Start runs first so that the Session is built over the link and state as Start leaves them;
  // the Session keeps using that same link.
  void Begin(std::vector<std::string> simArgs, int pageProgram) {
    Start(std::move(simArgs), pageProgram);
    session = std::make_unique<Session>(state, dialogs, *link);
  }
  // Null until Begin, so each test must call Begin before it uses the session.
  std::unique_ptr<Session> session;
};

// The simulator runs program 2 while the page shows program 1: an offline refresh takes 1 from the
// file, keeps the device out of it, clears the modified mark, drops the title's suffix and opens
// no status or box.
TEST_F(SessionTest, OfflineRefreshTakesTheProgramFromTheFileAndClearsTheMark) {
  Begin({"--program", "2"}, 1);
  SetItem("PROG1_MUTING_MAX_TIME", "900");  // out of range: the page makes it consistent
  state.pageModified = true;
  state.pageTitle = "Program 1 - OFFLINE - WRITE REQUESTED";
  session->ApplySettings();
  EXPECT_FALSE(state.onlineMode);
  EXPECT_EQ(state.pcProgram, 1);
  EXPECT_EQ(state.keyPrefix, "PROG1_");
  EXPECT_FALSE(state.pageModified);
  EXPECT_EQ(state.pageTitle, "Program 1 - OFFLINE");
  EXPECT_EQ(Item("PROG1_MUTING_MAX_TIME"), "300");
  EXPECT_EQ(dialogs.LastStatus(), "");
  EXPECT_TRUE(dialogs.Boxes().empty());

  // SelectProgram records the program it leaves (1) and writes the new one (4) into the file's
  // PROGRAM item; offline, the menu's online item shows no device program and the program, COM and
  // offline items stay enabled.
  session->SelectProgram(4);
  EXPECT_EQ(state.previousProgram, 1);
  EXPECT_EQ(state.pcProgram, 4);
  EXPECT_EQ(Item("PROGRAM"), "4");
  const MenuState menu = MenuStateOf(state);
  EXPECT_EQ(menu.onlineItemText, "x - &Online program\tCtrl+O");
  EXPECT_FALSE(menu.onlineChecked);
  EXPECT_TRUE(menu.programItemsEnabled && menu.comItemsEnabled && menu.offlineCommandsEnabled);
  EXPECT_EQ(menu.checkedProgramItem, 2106);
  EXPECT_EQ(menu.checkedComItem, 3101);

  session->SelectProgram(0);  // the test page: no program item checked
  // The key prefix follows the program number even for the test page.
  EXPECT_EQ(state.keyPrefix, "PROG0_");
  EXPECT_EQ(MenuStateOf(state).checkedProgramItem, 0);
}

// The device's register 16 is set to 120 first, so the online read can be traced to
// ONLINE_MUTING_MAX_TIME. The file's PROGRAM stays 3, and no question is asked.
TEST_F(SessionTest, OnlineReadsTheDeviceWithoutAQuestionAndOfflineComesBack) {
  Begin({"--program", "2"}, 3);
  SetRegister(16, 120);
  EXPECT_TRUE(session->ToggleOnline());
  EXPECT_EQ(state.deviceProgram, 2);
  EXPECT_EQ(state.keyPrefix, "ONLINE_");
  EXPECT_EQ(state.pageTitle, "Program 2 - ONLINE");
  EXPECT_EQ(Item("ONLINE_MUTING_MAX_TIME"), "120");
  EXPECT_EQ(Item("PROGRAM"), "3");
  EXPECT_TRUE(dialogs.Boxes().empty());
  const MenuState menu = MenuStateOf(state);
  EXPECT_EQ(menu.onlineItemText, "2 - &Online program\tCtrl+O");
  EXPECT_TRUE(menu.onlineChecked);
  // Online, the menu disables program, COM and offline commands and checks no program item.
  EXPECT_FALSE(menu.programItemsEnabled || menu.comItemsEnabled || menu.offlineCommandsEnabled);
  EXPECT_EQ(menu.checkedProgramItem, 0);

  // A second toggle returns false and restores the page program's prefix and offline title.
  EXPECT_FALSE(session->ToggleOnline());
  EXPECT_EQ(state.keyPrefix, "PROG3_");
  EXPECT_EQ(state.pageTitle, "Program 3 - OFFLINE");
}

TEST_F(SessionTest, AFailedOnlineReadFallsBackToOfflineAfterOneErrorBox) {
  Begin({"--program", "2"}, 3);
  // With the simulator gone the device read fails.
  sim.reset();
  EXPECT_FALSE(session->ToggleOnline());
  EXPECT_FALSE(state.onlineMode);
  EXPECT_EQ(state.keyPrefix, "PROG3_");
  EXPECT_EQ(state.pageTitle, "Program 3 - OFFLINE");
  // The failure shows exactly one box, and the session ends up offline as if the toggle had not
  // happened.
  EXPECT_EQ(dialogs.Boxes().size(), 1u);
  EXPECT_EQ(Count(CallKind::Error, "Communication error"), 1u);
  EXPECT_FALSE(MenuStateOf(state).onlineChecked);
}

TEST_F(SessionTest, StoredOnlineValuesAreTakenAsTheyAre) {
  Begin({"--program", "2"}, 3);
  sim.reset();  // nothing to talk to: a device read would fail
  // With the stored source no device is read, so the hand-set deviceProgram 4 reaches the title
  // unchanged.
  session->SetOnlineSource(OnlineSource::Stored);
  state.onlineMode = true;
  state.deviceProgram = 4;
  session->ApplySettings();
  EXPECT_TRUE(state.onlineMode);
  EXPECT_EQ(state.keyPrefix, "ONLINE_");
  EXPECT_EQ(state.pageTitle, "Program 4 - ONLINE");
  EXPECT_TRUE(dialogs.Boxes().empty());
}

TEST_F(SessionTest, ReadRefreshesThePageAndSaveAsAndLoadSwitchFiles) {
  Begin({"--program", "2"}, 3);
  // The one OK/Cancel question is answered false, and ReadProgram still returns true.
  dialogs.okCancelAnswers = {false};
  EXPECT_TRUE(session->ReadProgram());
  EXPECT_EQ(state.pcProgram, 2);
  // The page's program 3 is kept as previousProgram, and the device's 2 becomes the PC program.
  EXPECT_EQ(state.previousProgram, 3);
  EXPECT_EQ(state.pageTitle, "Program 2 - OFFLINE");

  // SaveAs makes the new file current, so the SelectProgram(1) that follows changes only that
  // file; loading the first file then brings back its program 2.
  const std::string other = dir.File("other.cfg");
  EXPECT_TRUE(session->SaveAs(other));
  EXPECT_EQ(state.configFile, other);
  session->SelectProgram(1);
  const std::string first = config::DefaultConfigPath();
  EXPECT_TRUE(session->Load(first));
  EXPECT_EQ(state.configFile, first);
  EXPECT_EQ(state.pcProgram, 2);  // the program of the file loaded
  // An empty answer from the file dialog counts as a cancel: Load returns false and the current
  // file stays as it is.
  dialogs.fileAnswers = {""};
  EXPECT_FALSE(session->Load());  // the dialog was cancelled
  EXPECT_EQ(state.configFile, first);
}

// Load rereads the line settings the sampler polls with: the trace stops and
// the poll under way ends before they are read (ThreadSanitizer watches
// this test in scripts/test).
TEST_F(SessionTest, LoadDuringATraceStopsItAndWaitsForThePollUnderWay) {
  // Each answer of the simulator is slowed, so the sampler is mid-poll long enough for Load to
  // meet it.
  Begin({"--program", "0", "--slow", "15"}, 0);
  const std::string first = config::DefaultConfigPath();
  const std::string other = dir.File("other.cfg");
  ASSERT_TRUE(session->SaveAs(other));
  trace::TraceBuffer buffer;
  buffer.SetSignals(trace::TraceSignalsOf(0));
  trace::TraceSampler sampler(state, *link, buffer);
  sampler.Start();
  // Checks the condition every millisecond for at most ten seconds and returns the last check, so
  // a timeout gives false instead of hanging the test.
  const auto waitFor = [](const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return done();
  };
  // The rounds load other, first, other, first, so every Load switches files.
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(trace::StartTrace(state, dialogs, buffer));
    // Load is called only after a poll has started.
    ASSERT_TRUE(waitFor([&] { return state.sampleBusy.load(); }));
    EXPECT_TRUE(session->Load(round % 2 ? first : other));
    EXPECT_FALSE(state.traceRunning);
    EXPECT_FALSE(state.sampleBusy) << "a poll still reads the line";
  }
  // The link opens again with the settings read, and the trace goes on.
  const int32_t rows = buffer.RowCount();
  ASSERT_TRUE(trace::StartTrace(state, dialogs, buffer));
  // Two new rows show that sampling goes on after the reload.
  EXPECT_TRUE(waitFor([&] { return buffer.RowCount() >= 2; })) << rows;
  trace::StopTrace(state, dialogs);
  sampler.Stop();
  EXPECT_TRUE(dialogs.Boxes().empty());
}

// Load and the settings read again, over and over, each while a poll of a
// slow device is between its requests: the sampler reads the line settings
// for every request, so none of it may run while they are written
// (ThreadSanitizer watches this test in scripts/test).
TEST_F(SessionTest, SettingsReadAgainMidPollNeverMeetTheSamplerReadingThem) {
  // The answer delay is shorter here, so more rounds fit while each poll still spans several
  // requests.
  Begin({"--program", "0", "--slow", "5"}, 0);
  const std::string first = config::DefaultConfigPath();
  const std::string other = dir.File("other.cfg");
  ASSERT_TRUE(session->SaveAs(other));
  trace::TraceBuffer buffer;
  buffer.SetSignals(trace::TraceSignalsOf(0));
  trace::TraceSampler sampler(state, *link, buffer);
  sampler.Start();
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(trace::StartTrace(state, dialogs, buffer));
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!state.sampleBusy && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    ASSERT_TRUE(state.sampleBusy);
    // A few of the page's twelve requests in: the poll is mid-way.
    std::this_thread::sleep_for(std::chrono::milliseconds(12));
    // Rounds 2, 5, 8 and 11 refresh the settings. The others load a file: rounds 0, 1, 3 and 4
    // load other, first, first and other.
    if (round % 3 == 2) session->ApplySettings();
    else EXPECT_TRUE(session->Load(round % 2 ? first : other));
    EXPECT_FALSE(state.sampleBusy) << "a poll still reads the line";
  }
  sampler.Stop();
  EXPECT_TRUE(dialogs.Boxes().empty());
}

TEST_F(SessionTest, SelectPortStoresItAndClosesThePort) {
  Begin({"--program", "2"}, 3);
  std::string release;
  // Reading the identity opens the port, so the close after SelectPort can be seen.
  ASSERT_EQ(link->ReadDeviceIdentity(link::kBothProcessors, release), 0);
  EXPECT_TRUE(link->IsOpen());
  session->SelectPort(5);
  EXPECT_FALSE(link->IsOpen());
  EXPECT_EQ(state.serial.port, 5);
  // The port is also written to the settings file as SERIAL_PORT.
  EXPECT_EQ(config::ReadItem(state, dialogs, state.settingsPath, "SERIAL_PORT"), "5");
  EXPECT_EQ(MenuStateOf(state).checkedComItem, 3105);
  // The override wins over the stored port 5 on the next refresh.
  session->SetPortOverride(1);
  session->ApplySettings();
  EXPECT_EQ(state.serial.port, 1);
}

// The 80-character path keeps its first four directories and its last three parts around "...";
// the 50- and 75-character paths and the 60-character path without separators come back unchanged.
TEST(SessionTitle, LongPathsAreShortenedAroundTheirSeparators) {
  const std::string path80 =
      "/home/engineer/projects/plant-a/line7/muting/controllers/config/QUORT61-Tool.cfg";
  ASSERT_EQ(path80.size(), 80u);
  struct Case {
    std::string path;
    std::string shown;
  };
  const std::string path50(49, 'a');
  const Case cases[] = {
      {path80, "/home/engineer/projects/plant-a/.../controllers/config/QUORT61-Tool.cfg"},
      {"/" + path50, "/" + path50},
      {std::string(60, 'x'), std::string(60, 'x')},
      {"/a/b/" + std::string(70, 'y'), "/a/b/" + std::string(70, 'y')},
  };
  for (const auto& c : cases) EXPECT_EQ(ShortenPathForTitle(c.path), c.shown) << c.path;
  ToolState state;
  state.configFile = "/tmp/x.cfg";
  EXPECT_EQ(WindowTitle(state), "QUORT61-Tool [/tmp/x.cfg]");
}

// An unmodified page leaves with no question. A modified one asks yes/no, with a caption chosen by
// the LeavePage kind: the answer false keeps the page and true leaves it.
TEST(SessionGuards, AModifiedPageAsksAndTheTraceRefuses) {
  test::ScriptedDialogs dialogs;
  ToolState state;
  EXPECT_TRUE(ConfirmLeavePage(dialogs, state, LeavePage::Exit));
  EXPECT_TRUE(dialogs.calls.empty());
  state.pageModified = true;
  dialogs.yesNoAnswers = {true, false};
  EXPECT_FALSE(ConfirmLeavePage(dialogs, state, LeavePage::OnlineMode));
  EXPECT_TRUE(ConfirmLeavePage(dialogs, state, LeavePage::ProgramSelect));
  const auto asked = dialogs.Of(CallKind::YesNo);
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].caption, "Online mode exit");
  EXPECT_EQ(asked[0].text,
            "The current PC program page has been modified but has not yet been written into "
            "QUORT61. Are you sure to exit from Online mode anyway?");
  EXPECT_EQ(asked[1].caption, "Program select");

  // Without a trace nothing is refused and no warning is shown; during a trace each call warns
  // once, with text chosen by the TraceGuarded kind.
  EXPECT_FALSE(RefusedWhileTracing(dialogs, state, TraceGuarded::Read));
  state.traceRunning = true;
  EXPECT_TRUE(RefusedWhileTracing(dialogs, state, TraceGuarded::Read));
  EXPECT_TRUE(RefusedWhileTracing(dialogs, state, TraceGuarded::Serial));
  const auto warned = dialogs.Of(CallKind::Warning);
  ASSERT_EQ(warned.size(), 2u);
  EXPECT_EQ(warned[0].caption, "Program read");
  EXPECT_EQ(warned[0].text, "Before executing this function, please Stop Trace");
  EXPECT_EQ(warned[1].text, "Before changing COM, please Stop Trace");
}

}  // namespace
}  // namespace quort61::session
