/*
 * Derives a processor's live inputs, outputs, receivers and status from the time since power-on
 * and the program in holding register 3. Program 0 is a self-test pattern; programs 1 to 3 loop a
 * muting cycle and 4 an auto-restart cycle, every third cycle running a variant; programs above 4
 * stay in standby. Results depend only on the arguments, so both processors agree except where
 * processor 2 is shifted in time.
 */
#include "signal_model.h"

#include <algorithm>
#include <cmath>

namespace quort61::sim {

namespace {

// How late processor 2 sees the restart request output.
constexpr double kRroLagSeconds = 0.2;

bool Between(double f, double from, double to) { return f >= from && f < to; }

// Programs 1 to 4: the object sequence within one cycle, f = 0 .. 1.
struct Phase {
  bool a1 = false, a2 = false, b1 = false, b2 = false, c1 = false;
  bool espeClear = true, res = false, ares = false;
  bool ossd = true, rro = false, muting = false;
  uint16_t status = kStatusClear;
};

// Programs 1 and 2 share one sequence; program 3 adds the B sensors and holds muting until 0.75.
Phase MutingCycle(double f, int program, bool intrusion, const HoldingRegisters& h) {
  Phase p;
  if (intrusion) {
    // Someone enters the curtain without muting: OSSD off, reset required,
    // RES pressed at 0.70 .. 0.75 restarts.
    p.espeClear = !Between(f, 0.25, 0.35);
    p.res = Between(f, 0.70, 0.75);
    bool stopped = Between(f, 0.25, 0.75);
    p.ossd = !stopped;
    p.rro = Between(f, 0.35, 0.75);
    p.status = stopped ? kStatusResetReq : kStatusClear;
    return p;
  }
  p.a1 = Between(f, 0.15, 0.55);
  p.a2 = Between(f, 0.20, 0.60);
  // C1 takes part only when holding register 9 is non-zero.
  p.c1 = h[9] != 0 && Between(f, 0.12, 0.58);
  p.espeClear = !Between(f, 0.30, 0.60);
  double mutingEnd = 0.62;
  if (program == 3) {
    p.b1 = Between(f, 0.45, 0.70);
    p.b2 = Between(f, 0.50, 0.75);
    mutingEnd = 0.75;
  }
  p.muting = Between(f, 0.20, mutingEnd);
  p.status = p.muting ? kStatusMuting : kStatusClear;
  return p;
}

Phase AutoRestartCycle(double f, bool manual, double cycleSeconds, const HoldingRegisters& h) {
  // The curtain is interrupted at 0.30 .. 0.50; with ARES the OSSD comes
  // back the auto-restart time after it clears, else RES at 0.75 .. 0.80.
  Phase p;
  p.espeClear = !Between(f, 0.30, 0.50);
  double restart;
  if (manual) {
    p.res = Between(f, 0.75, 0.80);
    restart = 0.80;
  } else {
    p.ares = Between(f, 0.45, 0.90);
    // Register 24 in tenths of a second becomes a cycle fraction, capped at 0.85: 5 with a 10 s
    // cycle gives 0.50 + 0.05 = 0.55.
    restart = std::min(0.50 + h[24] / 10.0 / cycleSeconds, 0.85);
  }
  bool stopped = Between(f, 0.30, restart);
  p.ossd = !stopped;
  p.rro = Between(f, 0.50, restart);
  p.status = stopped ? kStatusResetReq : kStatusClear;
  return p;
}

uint16_t OutputBits(const Phase& p, uint16_t adoFunction) {
  bool ado = false;
  switch (adoFunction) {
    // Holding register 12 picks the ADO source: 1 OSSD, 2 restart request, 3 muting; anything else
    // leaves it off.
    case 1: ado = p.ossd; break;
    case 2: ado = p.rro; break;
    case 3: ado = p.muting; break;
    default: break;  // not used; override never happens here
  }
  return static_cast<uint16_t>((p.ossd ? kOutOssd : 0) | (ado ? kOutAdo : 0) | (p.rro ? kOutRro : 0));
}

Phase ProgramPhase(double seconds, int program, double cycleSeconds, const HoldingRegisters& h) {
  // Negative time counts as 0; 25 s with a 10 s cycle gives index 2 and f 0.5, and index 2 is a
  // variant cycle.
  double cycles = std::max(seconds, 0.0) / cycleSeconds;
  long index = static_cast<long>(cycles);
  double f = cycles - static_cast<double>(index);
  bool odd = index % 3 == 2;
  // In program 4 the variant cycle needs RES; in the others it is an intrusion.
  if (program == 4) return AutoRestartCycle(f, odd, cycleSeconds, h);
  return MutingCycle(f, program, odd, h);
}

Signals TestProgram(double seconds, int processor, double cycleSeconds) {
  // Program 0 walks one bit through each processor's own inputs and counts
  // on the outputs; processor 2 runs half a step behind.
  double step = cycleSeconds / 10;
  // Only the inputs and outputs are shifted; receivers and debug use unshifted time, so both
  // processors show the same.
  double t = processor == 2 ? seconds - step / 2 : seconds;
  long k = static_cast<long>(std::floor(std::max(t, 0.0) / step));
  long shared = static_cast<long>(std::max(seconds, 0.0) / step);
  Signals s;
  // Step 7 gives inputs 1 << 2 = 0x04 and outputs 7 / 2 = 3.
  s.inputs = static_cast<uint16_t>(1u << (k % 5));
  s.outputs = static_cast<uint16_t>((k / 2) % 8);
  s.receivers = static_cast<uint16_t>(1u << (shared % 8));
  s.state = kStatusStandby;
  s.status = kStatusStandby;
  s.debug = static_cast<uint16_t>(shared % 1000);
  return s;
}

}  // namespace

Signals EvaluateSignals(double seconds, int processor, const HoldingRegisters& holding,
                        double cycleSeconds) {
  int program = holding[kProgramRegister];
  if (program == 0) return TestProgram(seconds, processor, cycleSeconds);
  Signals s;
  if (program > 4) {
    s.state = s.status = kStatusStandby;
    return s;
  }
  Phase p = ProgramPhase(seconds, program, cycleSeconds, holding);
  bool rro = p.rro;
  // Processor 2 recomputes the phase 0.2 s earlier but keeps only its restart request.
  if (processor == 2) rro = ProgramPhase(seconds - kRroLagSeconds, program, cycleSeconds, holding).rro;
  s.reg9 = static_cast<uint16_t>((p.res ? kBitRes : 0) | (p.ossd ? kBitOssd : 0) | (rro ? kBitRro : 0) |
                                 (p.a1 ? kBitA1 : 0) | (p.a2 ? kBitA2 : 0) | (p.b1 ? kBitB1 : 0) |
                                 (p.b2 ? kBitB2 : 0) | (p.c1 ? kBitC1 : 0) |
                                 (p.espeClear ? kBitEspe : 0) | (p.ares ? kBitAres : 0));
  Phase own = p;
  own.rro = rro;
  s.outputs = OutputBits(own, holding[12]);
  // EDM reads the contactors' feedback: closed while the OSSD is off.
  s.inputs = static_cast<uint16_t>((p.ossd ? 0 : 1) | (p.res ? 2 : 0) | (p.ares ? 4 : 0));
  s.receivers = static_cast<uint16_t>((p.espeClear ? 0x0F : 0) | (p.a1 ? 0x10 : 0) | (p.a2 ? 0x20 : 0) |
                                      (p.b1 ? 0x40 : 0) | (p.b2 ? 0x80 : 0));
  s.status = p.status;
  s.state = p.status;
  s.debug = static_cast<uint16_t>(static_cast<long>(std::max(seconds, 0.0) / cycleSeconds) % 1000);
  return s;
}

uint16_t InputRegister(const Signals& s, int address) {
  switch (address) {
    case 0: return s.inputs;
    case 3: return s.receivers;
    case 6: return s.state;
    case 7: return s.status;
    case 8: return s.debug;
    case 9: return s.reg9;
    // Input registers without a live signal read 0.
    default: return 0;
  }
}

}  // namespace quort61::sim
