// The live signals a trace sees: what one cycle of each program shows.
#include "signal_model.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace quort61::sim {
namespace {

// Cycle length and sampling step in seconds; 0.05 s gives 200 samples per cycle.
constexpr double kCycle = 10.0;
constexpr double kStep = 0.05;

// Factory parameters with only the program register changed.
HoldingRegisters Program(int program) {
  HoldingRegisters h = DefaultParameters();
  h[kProgramRegister] = static_cast<uint16_t>(program);
  return h;
}

// Status codes in the order they appear over [from, to), repeats folded.
std::vector<int> StatusRun(const HoldingRegisters& h, double from, double to) {
  std::vector<int> run;
  for (double t = from; t < to; t += kStep) {
    int status = EvaluateSignals(t, 1, h, kCycle).status;
    // Only changes are recorded, so samples 110, 110, 130, 130, 110 become {110, 130, 110}.
    if (run.empty() || run.back() != status) run.push_back(status);
  }
  return run;
}

// Union of register 9 over [from, to).
uint16_t BitsSeen(const HoldingRegisters& h, double from, double to) {
  uint16_t bits = 0;
  // ORs register 9 over every sample, so a bit set at any moment in the span is counted.
  for (double t = from; t < to; t += kStep) bits |= EvaluateSignals(t, 1, h, kCycle).reg9;
  return bits;
}

TEST(SignalModel, MutingCyclesAndAnIntrusionEveryThirdCycle) {
  for (int program : {1, 2, 3}) {
    SCOPED_TRACE("program " + std::to_string(program));
    HoldingRegisters h = Program(program);
    EXPECT_EQ(StatusRun(h, 0, kCycle), (std::vector<int>{110, 130, 110}));
    // The third cycle, from 20 s to 30 s, shows 100 between two 110s instead of the muting run.
    EXPECT_EQ(StatusRun(h, 2 * kCycle, 3 * kCycle), (std::vector<int>{110, 100, 110}));
    uint16_t muting = BitsSeen(h, 0, kCycle);
    EXPECT_EQ(muting & (kBitA1 | kBitA2 | kBitEspe | kBitOssd), kBitA1 | kBitA2 | kBitEspe | kBitOssd);
    // B1 and B2 are seen only under program 3.
    EXPECT_EQ((muting & (kBitB1 | kBitB2)) != 0, program == 3);
    EXPECT_EQ(muting & (kBitRes | kBitRro), 0);
    uint16_t intrusion = BitsSeen(h, 2 * kCycle, 3 * kCycle);
    // RES and RRO appear in the intrusion cycle and never in the muting cycle.
    EXPECT_EQ(intrusion & (kBitRes | kBitRro), kBitRes | kBitRro);
  }
}

TEST(SignalModel, OssdStaysOnThroughMutingAndDropsOnIntrusion) {
  HoldingRegisters h = Program(3);
  for (double t = 0; t < kCycle; t += kStep) {
    Signals s = EvaluateSignals(t, 1, h, kCycle);
    // Whenever the curtain bit is clear during the first cycle, the status must be muting.
    if (!(s.reg9 & kBitEspe)) {
      EXPECT_EQ(s.status, kStatusMuting) << "curtain broken unmuted at " << t;
    }
    EXPECT_TRUE(s.reg9 & kBitOssd);
    EXPECT_EQ(s.outputs, kOutOssd | kOutAdo);  // ADO follows the OSSD by default
  }
  // 25 s is the middle of the third cycle, where the intrusion has stopped the outputs.
  Signals stopped = EvaluateSignals(2 * kCycle + 0.5 * kCycle, 1, h, kCycle);
  EXPECT_FALSE(stopped.reg9 & kBitOssd);
  EXPECT_EQ(stopped.outputs, kOutRro);
  EXPECT_EQ(stopped.inputs & 1, 1);  // EDM: contactors released
}

TEST(SignalModel, ProgramFourRestartsByItselfAfterTheAutoRestartTime) {
  HoldingRegisters h = Program(4);
  // Program 4 shows 100 in its very first cycle, with ARES and without A1, A2 or RES.
  EXPECT_EQ(StatusRun(h, 0, kCycle), (std::vector<int>{110, 100, 110}));
  EXPECT_TRUE(BitsSeen(h, 0, kCycle) & kBitAres);
  EXPECT_EQ(BitsSeen(h, 0, kCycle) & (kBitA1 | kBitA2 | kBitRes), 0);
  // The curtain clears at 5.0 s; OSSD is back 0.5 s later (register 24 = 5).
  EXPECT_FALSE(EvaluateSignals(5.4, 1, h, kCycle).reg9 & kBitOssd);
  EXPECT_TRUE(EvaluateSignals(5.6, 1, h, kCycle).reg9 & kBitOssd);
  // Register 24 set to 20 moves the restart to 2.0 s after the 5.0 s clear, so OSSD is still off
  // at 6.9 s.
  h[24] = 20;
  EXPECT_FALSE(EvaluateSignals(6.9, 1, h, kCycle).reg9 & kBitOssd);
  // Every third cycle the restart is by hand.
  EXPECT_TRUE(BitsSeen(Program(4), 2 * kCycle, 3 * kCycle) & kBitRes);
}

TEST(SignalModel, ProcessorsDifferOnlyInBitSevenOfRegisterNine) {
  for (int program : {1, 3, 4}) {
    HoldingRegisters h = Program(program);
    bool differed = false;
    for (double t = 0; t < 3 * kCycle; t += kStep) {
      Signals one = EvaluateSignals(t, 1, h, kCycle), two = EvaluateSignals(t, 2, h, kCycle);
      for (int reg : {0, 3, 6, 7, 8})
        ASSERT_EQ(InputRegister(one, reg), InputRegister(two, reg)) << "register " << reg << " at " << t;
      // 0xFF7F clears only bit 7, so every other bit of register 9 must match between the
      // processors.
      ASSERT_EQ(one.reg9 & 0xFF7F, two.reg9 & 0xFF7F) << t;
      differed = differed || one.reg9 != two.reg9;
    }
    // Bit 7 must differ at least once, or the processors would look identical.
    EXPECT_TRUE(differed) << "program " << program;
  }
}

TEST(SignalModel, TestProgramWalksEachProcessorsInputs) {
  HoldingRegisters h = Program(0);
  std::set<int> seen1, seen2;
  bool differed = false;
  for (double t = 0; t < kCycle; t += kStep) {
    Signals one = EvaluateSignals(t, 1, h, kCycle), two = EvaluateSignals(t, 2, h, kCycle);
    seen1.insert(one.inputs);
    seen2.insert(two.inputs);
    differed = differed || one.inputs != two.inputs;
    EXPECT_EQ(one.receivers, two.receivers);
  }
  // Program 0 raises one input bit at a time, so each processor sees 1, 2, 4, 8 and 16 within a
  // cycle, at different moments, while their receivers agree.
  EXPECT_EQ(seen1, (std::set<int>{1, 2, 4, 8, 16}));
  EXPECT_EQ(seen2, seen1);
  EXPECT_TRUE(differed);
}

}  // namespace
}  // namespace quort61::sim
