// The device operations over a real pseudo-terminal against quort61-sim.
#include <gtest/gtest.h>

#include "config/parameter_set.h"
#include "device/firmware_release.h"
#include "device/program_read.h"
#include "device/program_write.h"
#include "device_sim_fixture.h"

namespace quort61::test {
namespace {

using device::CompareResult;

// Caption of the error box shown when the serial link fails.
constexpr const char* kCommunicationError = "Communication error";

TEST_F(DeviceSimTest, OfflineReadStoresTheDevicesProgramWithEveryConversion) {
  // The device runs program 2 while the page shows program 1.
  Start({"--program", "2"}, /*pageProgram=*/1);
  SetRegister(13, 5);     // sensor hold 0.05 s
  SetRegister(24, 250);   // auto-restart 25.0 s
  SetRegister(25, 3);     // ARES edge: bit 0
  SetRegister(28, 207);   // EDM check off
  SetRegister(26, 2);     // override momentary
  SetRegister(4, 63);     // muting test on
  SetRegister(9, 14);
  // A page with pending edits: a successful read clears the flag and the " - WRITE REQUESTED"
  // title suffix.
  state.pageModified = true;
  state.pageTitle = "Program 1 - OFFLINE - WRITE REQUESTED";
  // false answers the confirmation question with OK, so the read goes on.
  dialogs.okCancelAnswers = {false};

  ASSERT_EQ(device::ReadProgramFromDevice(state, dialogs, *link), 0);

  // Offline, the device's program number goes to PROGRAM and the key prefix follows it rather than
  // the page's program.
  EXPECT_EQ(Item("PROGRAM"), "2");
  EXPECT_EQ(state.keyPrefix, "PROG2_");
  // Expected texts for the registers set above and for the simulator's other values. Times keep a
  // fixed number of decimals, e.g. 5 in register 13 gives "0.05" and 250 in register 24 gives
  // "25.0".
  const std::pair<const char*, const char*> expected[] = {
      {"PROG2_SENSOR_HOLD_TIME", "0.05"}, {"PROG2_AUTO_RES_TIME", "25.0"},
      {"PROG2_AUTO_RES_EDGE", "1"},       {"PROG2_OSSD_EDM_CHECK", "0"},
      {"PROG2_OVR_MOMENTARY", "1"},       {"PROG2_MUTING_TEST", "1"},
      {"PROG2_SEL_INPUT_C1", "14"},       {"PROG2_SEL_INPUT_B1", "4"},
      {"PROG2_MUTING_HOLD_TIME", "3.0"},  {"PROG2_END_BY_ESPE_HOLD", "0.50"},
      {"PROG2_RES_OVR_CON_TIME", "0.50"}, {"PROG2_BELT_STOP_TIME", "3.0"},
  };
  for (const auto& [key, value] : expected) EXPECT_EQ(Item(key), value) << key;
  EXPECT_EQ(Item("PROG1_SEL_INPUT_C1"), "0") << "the page's own program is untouched";

  const auto boxes = dialogs.Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  // The first box is the confirmation question; the second reports the program and firmware
  // release found.
  EXPECT_EQ(boxes[0].text, "Current QUORT61 setup will be copied to PC program page.\r\r"
                           "Are you sure about this?");
  EXPECT_EQ(boxes[1].kind, CallKind::Message);
  EXPECT_EQ(boxes[1].caption, "Program read");
  EXPECT_EQ(boxes[1].text, "Found program 2 (r.01.004) currently configured in QUORT61.\r\r"
                           "All values of PC program page are now synchronized with QUORT61.");
  EXPECT_FALSE(state.pageModified);
  EXPECT_EQ(state.pageTitle, "Program 1 - OFFLINE");
}

TEST_F(DeviceSimTest, OnlineReadAsksNothingAndFillsTheOnlineValues) {
  Start({"--program", "4"});
  // Online, the read fills the ONLINE_ items and deviceProgram and asks no confirmation.
  state.onlineMode = true;
  SetRegister(19, 100);

  ASSERT_EQ(device::ReadProgramFromDevice(state, dialogs, *link), 0);

  EXPECT_EQ(state.deviceProgram, 4);
  EXPECT_EQ(state.keyPrefix, "ONLINE_");
  // Register 19 holds 100, stored as "10.0".
  EXPECT_EQ(Item("ONLINE_RES_OVR_MAX_PULSE"), "10.0");
  // PROGRAM keeps the default 3, because an online read leaves the page's program alone.
  EXPECT_EQ(Item("PROGRAM"), "3");
  EXPECT_TRUE(dialogs.Boxes().empty());
}

TEST_F(DeviceSimTest, ReadOfTheTestProgramStoresOnlyTheProgramNumber) {
  Start({"--program", "0"});
  dialogs.okCancelAnswers = {false};

  ASSERT_EQ(device::ReadProgramFromDevice(state, dialogs, *link), 0);

  EXPECT_EQ(Item("PROGRAM"), "0");
  // endCode -1 shows the tool was never ended. An unknown PROG0_ key would have been an item store
  // failure, which ends it.
  EXPECT_EQ(endCode, -1) << "no unknown PROG0_ key may reach the item store";
  EXPECT_EQ(ReadFileBytes(state.configFile).find("PROG0_"), std::string::npos);
  ASSERT_EQ(dialogs.Of(CallKind::Message).size(), 1u);
  EXPECT_NE(dialogs.Of(CallKind::Message)[0].text.find("Found program 0 (r.01.004)"),
            std::string::npos);

  // Compare of the test program page: the program number is all there is.
  state.pcProgram = 0;
  dialogs.okCancelAnswers = {false};
  // With only the program number to compare, the test program compares Equal.
  EXPECT_EQ(device::CompareProgramWithDevice(state, dialogs, *link), CompareResult::Equal);
  EXPECT_EQ(endCode, -1);
}

TEST_F(DeviceSimTest, ReadRefusesAProgramNumberOutsideZeroToFour) {
  Start({"--program", "7"});
  const std::string before = ReadFileBytes(state.configFile);
  dialogs.okCancelAnswers = {false};

  // Returns 1 and leaves the configuration file unchanged.
  EXPECT_EQ(device::ReadProgramFromDevice(state, dialogs, *link), 1);

  EXPECT_EQ(ReadFileBytes(state.configFile), before);
  EXPECT_EQ(endCode, -1);
  const auto errors = dialogs.Of(CallKind::Error);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].caption, "Program read");
  // The error names the refused number.
  EXPECT_NE(errors[0].text.find("program 7 "), std::string::npos) << errors[0].text;

  // Online the number would become deviceProgram and the page: refused too.
  state.onlineMode = true;
  EXPECT_EQ(device::ReadProgramFromDevice(state, dialogs, *link), 1);
  // deviceProgram keeps 0 and the file stays as it was.
  EXPECT_EQ(state.deviceProgram, 0);
  EXPECT_EQ(ReadFileBytes(state.configFile), before);
}

TEST_F(DeviceSimTest, CompareTimesNumericallyAndEverythingElseAsText) {
  Start({"--program", "3"});
  SetRegister(14, 30);
  dialogs.okCancelAnswers = {false, false};
  ASSERT_EQ(device::ReadProgramFromDevice(state, dialogs, *link), 0);
  // Register 14 holds 30, read back as 3.0; "3" still compares equal because times are compared as
  // numbers.
  SetItem("PROG3_MUTING_CON_TIME", "3");  // no decimals
  SetItem("PROG3_SENSOR_HOLD_TIME", "1");
  state.pageModified = true;
  dialogs.calls.clear();
  dialogs.okCancelAnswers = {false};

  EXPECT_EQ(device::CompareProgramWithDevice(state, dialogs, *link), CompareResult::Equal);
  EXPECT_EQ(dialogs.Of(CallKind::Message).back().text,
            "EQUAL - OK\r\rThe values of PC program page are synchronized with those programmed "
            "in the QUORT61.");
  EXPECT_FALSE(state.pageModified);

  // Non-time items compare as text, so "00" does not match the text the read stored, and the page
  // stays modified.
  SetItem("PROG3_SEL_INPUT_C1", "00");
  state.pageModified = true;
  dialogs.okCancelAnswers = {false};
  EXPECT_EQ(device::CompareProgramWithDevice(state, dialogs, *link), CompareResult::Different);
  EXPECT_EQ(dialogs.Of(CallKind::Message).back().text,
            "DIFFERENT !!!\r\rThe values of PC program page are not synchronized with those "
            "programmed in the QUORT61.");
  EXPECT_TRUE(state.pageModified);
}

TEST_F(DeviceSimTest, WriteConvertsEveryCodingAndWritesRegister4Last) {
  // The device runs program 1 and the page shows program 3, which is the value register 3
  // receives.
  Start({"--program", "1"}, /*pageProgram=*/3);
  const std::pair<const char*, const char*> page[] = {
      {"SEL_INPUT_A1", "1"},        {"SEL_INPUT_A2", "2"},      {"SEL_INPUT_B1", "4"},
      {"SEL_INPUT_B2", "3"},        {"MUTING_TEST", "1"},       {"SENSOR_HOLD_TIME", "0.29"},
      {"MUTING_CON_TIME", "2,5"},   {"OVR_MOMENTARY", "1"},     {"AUTO_RES_EDGE", "1"},
      {"OSSD_EDM_CHECK", "1"},      {"END_BY_ESPE_HOLD", "0.1"}, {"BELT_STOP_TIME", "0.5"},
  };
  for (const auto& [name, value] : page) SetItem(std::string("PROG3_") + name, value);
  state.pageModified = true;
  state.pageTitle = "Program 3 - OFFLINE - WRITE REQUESTED";
  dialogs.okCancelAnswers = {false};

  ASSERT_EQ(device::WriteProgramToDevice(state, dialogs, *link), 0);

  // Examples of the coding: SENSOR_HOLD_TIME 0.29 becomes 29 in register 13, END_BY_ESPE_HOLD 0.1
  // becomes 10 in register 29, BELT_STOP_TIME 0.5 becomes 5 in register 30. OSSD_EDM_CHECK 1 gives
  // 255 in register 28.
  const std::pair<int, int> registers[] = {{3, 3},   {4, 255}, {13, 29}, {14, 25}, {26, 2},
                                           {25, 1},  {28, 255}, {29, 10}, {30, 5},  {7, 4}};
  for (const auto& [address, value] : registers) EXPECT_EQ(BothHolding(address), value) << address;
  EXPECT_EQ(dialogs.Of(CallKind::Message).back().text,
            "Transferred current PC program page to QUORT61.\r\r"
            "All values of QUORT61 are now synchronized with PC program page.");
  EXPECT_FALSE(state.pageModified);
  EXPECT_EQ(state.pageTitle, "Program 3 - OFFLINE");

  // Program 1 keeps B1/B2 at 0 (clamp pass): only A1 and A2 add to the mask.
  state.pcProgram = 1;
  SetItem("PROG1_MUTING_TEST", "1");
  SetItem("PROG1_SEL_INPUT_B1", "4");
  dialogs.okCancelAnswers = {false};
  ASSERT_EQ(device::WriteProgramToDevice(state, dialogs, *link), 0);
  // With muting on in program 1, register 4 becomes 63 rather than the 255 written for program 3.
  EXPECT_EQ(BothHolding(4), 63);
  EXPECT_EQ(BothHolding(7), 0);
}

TEST_F(DeviceSimTest, TwoStateTextsOtherThan0Or1StopTheWriteBeforeAnythingIsSent) {
  Start({"--program", "1"}, /*pageProgram=*/3);
  // Values set beforehand so the checks below can show that nothing overwrote them.
  SetRegister(26, 7);
  SetRegister(9, 6);
  SetItem("PROG3_SEL_INPUT_C1", "2");
  // Hand-edited texts the registers 28, 26 and 4 do not know.
  SetItem("PROG3_OSSD_EDM_CHECK", "0.0");
  SetItem("PROG3_OVR_MOMENTARY", "1.0");
  SetItem("PROG3_MUTING_TEST", "1 ");
  // Number texts the write would read as another number.
  SetItem("PROG3_MUTING_MAX_TIME", "12abc");
  SetItem("PROG3_SENSOR_HOLD_TIME", "1e-1");
  state.pageModified = true;
  dialogs.calls.clear();

  // Every bad value is collected into one error before anything is sent, so the write question is
  // never asked.
  EXPECT_EQ(device::WriteProgramToDevice(state, dialogs, *link), 1);

  const auto boxes = dialogs.Boxes();
  ASSERT_EQ(boxes.size(), 1u) << "no question, no EDM warning";
  EXPECT_EQ(boxes[0].kind, CallKind::Error);
  EXPECT_EQ(boxes[0].caption, "Program write");
  EXPECT_EQ(boxes[0].text,
            "These values are neither 0 nor 1:\r\r"
            "PROG3_MUTING_TEST = \"1 \"\r"
            "PROG3_OVR_MOMENTARY = \"1.0\"\r"
            "PROG3_OSSD_EDM_CHECK = \"0.0\"\r\r"
            "These values are not numbers:\r\r"
            "PROG3_SENSOR_HOLD_TIME = \"1e-1\"\r"
            "PROG3_MUTING_MAX_TIME = \"12abc\"\r\r"
            "Nothing has been transferred.");
  // Register 3 still holds the device's program 1.
  EXPECT_EQ(BothHolding(3), 1) << "register 3 untouched";
  EXPECT_EQ(BothHolding(9), 6);
  EXPECT_EQ(BothHolding(26), 7);
  EXPECT_TRUE(state.pageModified);

  // Online the same check covers the ONLINE_ values, also for device program 0.
  state.onlineMode = true;
  state.deviceProgram = 0;
  // A value of 2 for a two-state item is refused the same way.
  SetItem("ONLINE_OVR_MOMENTARY", "2");
  dialogs.calls.clear();
  EXPECT_EQ(device::WriteProgramToDevice(state, dialogs, *link), 1);
  ASSERT_EQ(dialogs.Boxes().size(), 1u);
  EXPECT_NE(dialogs.Boxes()[0].text.find("ONLINE_OVR_MOMENTARY = \"2\""), std::string::npos);
  EXPECT_EQ(BothHolding(3), 1);

  // The offline test program writes register 3 only: its page has no flags to check.
  state.onlineMode = false;
  state.pcProgram = 0;
  dialogs.calls.clear();
  dialogs.okCancelAnswers = {false};
  EXPECT_EQ(device::WriteProgramToDevice(state, dialogs, *link), 0);
  // Register 3 now holds 0. No flag check ran for the test program page, so the bad PROG3_ texts
  // did not matter.
  EXPECT_EQ(BothHolding(3), 0);
}

TEST_F(DeviceSimTest, EdmQuestionGuardsProgramPagesButNotTheTestProgram) {
  Start({"--program", "1"}, /*pageProgram=*/1);
  SetItem("PROG1_OSSD_EDM_CHECK", "0");
  SetItem("PROG1_SEL_INPUT_C1", "6");
  dialogs.okCancelAnswers = {false, true};  // OK to the write, Cancel to the EDM question

  // Cancel on the EDM question ends the write with 1 before register 9 receives the page's C1
  // value of 6.
  EXPECT_EQ(device::WriteProgramToDevice(state, dialogs, *link), 1);
  const auto questions = dialogs.Of(CallKind::OkCancel);
  ASSERT_EQ(questions.size(), 2u);
  EXPECT_EQ(questions[1].text,
            "The EDM check parameter is disabled. This requires the connection of the OSSD "
            "outputs to a safety PLC.\r\rAre you sure about this?");
  EXPECT_EQ(BothHolding(9), 0);

  state.pcProgram = 0;
  dialogs.calls.clear();
  dialogs.okCancelAnswers = {false};
  // For the test program only the write question is asked, only register 3 changes, and the
  // closing message is a shorter one.
  EXPECT_EQ(device::WriteProgramToDevice(state, dialogs, *link), 0);
  EXPECT_EQ(BothHolding(3), 0);
  EXPECT_EQ(BothHolding(9), 0);
  ASSERT_EQ(dialogs.Of(CallKind::OkCancel).size(), 1u);
  ASSERT_EQ(dialogs.Of(CallKind::Message).size(), 1u);
  EXPECT_EQ(dialogs.Of(CallKind::Message)[0].text, "Transferred test program 0");
}

TEST_F(DeviceSimTest, PinIsAskedOnceThenNotAgainUntilAPinWrite) {
  Start({"--pin", "1234", "--program", "3"});
  dialogs.okCancelAnswers = {false, false};
  // One PIN answer serves both writes: once it is accepted, pinAccepted skips the question on the
  // second write.
  dialogs.inputAnswers = {"1234"};
  ASSERT_EQ(device::WriteProgramToDevice(state, dialogs, *link), 0);
  ASSERT_EQ(device::WriteProgramToDevice(state, dialogs, *link), 0);
  auto inputs = dialogs.Of(CallKind::Input);
  ASSERT_EQ(inputs.size(), 1u);
  EXPECT_EQ(inputs[0].caption, "PIN request");
  EXPECT_EQ(inputs[0].text, "QUORT61 is currently protected. Please enter PIN");
  // The PIN entry is asked as hidden input.
  EXPECT_TRUE(inputs[0].secret);
  EXPECT_TRUE(state.pinAccepted);

  // A PIN write forgets the accepted PIN; the next program write asks for the new one.
  dialogs.calls.clear();
  // The first answer unlocks with the current PIN; the second is the new PIN 77.
  dialogs.inputAnswers = {"1234", "77"};
  ASSERT_EQ(device::WriteDevicePin(state, dialogs, *link), 0);
  EXPECT_FALSE(state.pinAccepted);
  EXPECT_EQ(BothHolding(2), 77);
  inputs = dialogs.Of(CallKind::Input);
  ASSERT_EQ(inputs.size(), 2u);
  EXPECT_EQ(inputs[1].caption, "PIN setting");
  EXPECT_EQ(inputs[1].text, "Enter new PIN number to be transferred into QUORT61 (0=disabled)");
  EXPECT_TRUE(inputs[1].secret);
  EXPECT_EQ(dialogs.Of(CallKind::Message).back().text, "PIN transferred into QUORT61.");

  dialogs.calls.clear();
  SetItem("PROG3_SEL_INPUT_C1", "2");
  dialogs.okCancelAnswers = {false};
  dialogs.inputAnswers = {"1234"};
  // The device now expects 77, so 1234 is refused with "Bad PIN number" and nothing is written.
  EXPECT_EQ(device::WriteProgramToDevice(state, dialogs, *link), 1);
  ASSERT_EQ(dialogs.Of(CallKind::Error).size(), 1u);
  EXPECT_EQ(dialogs.Of(CallKind::Error)[0].caption, "PIN request");
  EXPECT_EQ(dialogs.Of(CallKind::Error)[0].text, "Bad PIN number");
  EXPECT_EQ(BothHolding(9), 0) << "nothing written after a bad PIN";
  EXPECT_FALSE(state.pinAccepted);
}

TEST_F(DeviceSimTest, UnprotectedDeviceIsCheckedAgainAtEveryWrite) {
  Start({"--pin", "0"});
  dialogs.okCancelAnswers = {false};
  ASSERT_EQ(device::WriteProgramToDevice(state, dialogs, *link), 0);
  // With PIN 0 the device is unprotected, so no PIN is asked and pinAccepted stays false; each
  // later write checks the protection again.
  EXPECT_FALSE(state.pinAccepted);
  // Protected meanwhile (another tool): the next write asks.
  SetRegister(2, 5);
  dialogs.okCancelAnswers = {false};
  dialogs.inputAnswers = {"5"};
  ASSERT_EQ(device::WriteProgramToDevice(state, dialogs, *link), 0);
  // Exactly one PIN question on the second write.
  EXPECT_EQ(dialogs.Of(CallKind::Input).size(), 1u);
}

TEST_F(DeviceSimTest, NewPinOutsideZeroTo9999IsRefusedAndZeroUnprotects) {
  Start({"--pin", "0"});
  // Not plain numbers either: "abc" would read as 0 (unprotected), "1e4" as 1.
  for (const char* entry : {"10000", "-1", "abc", "1e4", "12x", "  "}) {
    dialogs.calls.clear();
    dialogs.inputAnswers = {entry};
    // Each entry returns 1 with an out-of-range error, and register 2 keeps 0.
    EXPECT_EQ(device::WriteDevicePin(state, dialogs, *link), 1) << entry;
    ASSERT_EQ(dialogs.Of(CallKind::Error).size(), 1u);
    EXPECT_EQ(dialogs.Of(CallKind::Error)[0].caption, "PIN setting");
    EXPECT_EQ(dialogs.Of(CallKind::Error)[0].text, "PIN number out of range (0\xC3\xB7" "9999)");
    EXPECT_EQ(BothHolding(2), 0);
  }
  // Cancel (empty entry) ends quietly.
  dialogs.calls.clear();
  dialogs.inputAnswers = {""};
  // An empty entry returns 1 with neither an error nor a message.
  EXPECT_EQ(device::WriteDevicePin(state, dialogs, *link), 1);
  EXPECT_TRUE(dialogs.Of(CallKind::Error).empty());
  EXPECT_TRUE(dialogs.Of(CallKind::Message).empty());

  // Blanks around the number are the only extra the entry may carry.
  dialogs.inputAnswers = {" 0042 "};
  EXPECT_EQ(device::WriteDevicePin(state, dialogs, *link), 0);
  EXPECT_EQ(BothHolding(2), 42);

  // The current PIN 42 unlocks, then 0 removes the protection.
  dialogs.inputAnswers = {"42", "0"};
  EXPECT_EQ(device::WriteDevicePin(state, dialogs, *link), 0);
  EXPECT_EQ(BothHolding(2), 0);
}

TEST_F(DeviceSimTest, OlderFirmwareWarnsOncePerOperationAndSkipsRegisters29And30) {
  // Release r.01.003 is older than r.01.004, which the warning names as the first to handle these
  // two parameters.
  Start({"--release", "r.01.003", "--program", "3"});
  SetItem("PROG3_END_BY_ESPE_HOLD", "0.77");
  SetItem("PROG3_BELT_STOP_TIME", "2.2");
  const auto warnings = [&] { return Count(CallKind::Warning, "QUORT61 firmware not updated"); };

  dialogs.okCancelAnswers = {false};
  ASSERT_EQ(device::ReadProgramFromDevice(state, dialogs, *link), 0);
  EXPECT_EQ(warnings(), 1u);
  // The read leaves these two page values as they were, since their registers are skipped.
  EXPECT_EQ(Item("PROG3_END_BY_ESPE_HOLD"), "0.77");
  EXPECT_EQ(Item("PROG3_BELT_STOP_TIME"), "2.2");
  const auto warning = dialogs.Of(CallKind::Warning)[0];
  EXPECT_EQ(warning.text,
            "The following parameters are not handled inside QUORT61:\r\r"
            "- END_BY_ESPE_HOLD (muting end by ESPE hold time)\r\r"
            "- BELT_STOP_TIME (additional time for belt stop)\r\r"
            "The requested firmware release starts from r.01.004\r"
            "These parameters should be ignored on the configuration screen");

  dialogs.okCancelAnswers = {false};
  EXPECT_EQ(device::CompareProgramWithDevice(state, dialogs, *link), CompareResult::Equal);
  EXPECT_EQ(warnings(), 2u);

  dialogs.okCancelAnswers = {false};
  EXPECT_EQ(device::WriteProgramToDevice(state, dialogs, *link), 0);
  EXPECT_EQ(warnings(), 3u);
  // Skipping registers 29 and 30 causes no communication error on the older firmware.
  EXPECT_EQ(Count(CallKind::Error, kCommunicationError), 0u);

  EXPECT_EQ(device::ShowFirmwareRelease(state, dialogs, *link), 0);
  // Showing the release adds no warning; it only reports the release found.
  EXPECT_EQ(warnings(), 3u);
  EXPECT_EQ(dialogs.Boxes().back().text,
            "Found firmware release r.01.003 currently programmed into QUORT61.");
}

TEST_F(DeviceSimTest, LinkFailureDuringAWriteIsReportedOnceAndStopsTheTransfer) {
  // Identity 2, PIN 2, register 3 2, register 1 2, register 5 2: register 6
  // is the first request without an answer.
  Start({"--silent-after", "16"}, /*pageProgram=*/3);  // 6 answers go to SetRegister below
  SetRegister(5, 8);
  SetRegister(6, 8);
  SetRegister(7, 8);
  dialogs.calls.clear();
  state.pageModified = true;
  dialogs.okCancelAnswers = {false};

  // Returns 1 after the first request that gets no answer.
  EXPECT_EQ(device::WriteProgramToDevice(state, dialogs, *link), 1);

  const auto boxes = dialogs.Boxes();
  ASSERT_EQ(boxes.size(), 2u);  // the question and the one error
  EXPECT_EQ(boxes[1].caption, kCommunicationError);
  EXPECT_EQ(boxes[1].text, "Timeout: replay not received");
  // Register 5 received the page's value 1 before the link went silent.
  EXPECT_EQ(BothHolding(5), 1) << "written before the failure";
  EXPECT_EQ(sim->Holding(2, 6), 8) << "processor 2 never got register 6";
  EXPECT_EQ(BothHolding(7), 8) << "nothing after the failure";
  // The page stays marked as modified because the transfer did not finish.
  EXPECT_TRUE(state.pageModified);
  // The failure closes the link.
  EXPECT_FALSE(link->IsOpen());
}

}  // namespace
}  // namespace quort61::test
