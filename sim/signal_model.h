#pragma once
// A small stand-in for the controller's behaviour, so a trace shows
// something real: objects pass the muting sensors once per cycle, and every
// third cycle someone walks into the light curtain without muting, which
// stops the OSSD until a reset (program 4: until the auto-restart).
//
// A pure function of time: the same instant gives the same signals, so both
// processors agree except where the protocol lets them differ (bit 7 of
// input register 9, which processor 2 reports a little late).
#include <cstdint>

#include "register_map.h"

namespace quort61::sim {

// Bits of input register 9.
enum Reg9Bit : uint16_t {
  kBitRes = 1u << 1,
  kBitOssd = 1u << 5,
  kBitRro = 1u << 7,
  kBitA1 = 1u << 8,
  kBitA2 = 1u << 9,
  kBitB1 = 1u << 10,
  kBitB2 = 1u << 11,
  kBitC1 = 1u << 12,
  kBitEspe = 1u << 13,  // set while the light curtain is clear
  kBitAres = 1u << 15,
};

// Bits of holding register 0.
enum OutputBit : uint16_t { kOutOssd = 1u << 0, kOutAdo = 1u << 1, kOutRro = 1u << 2 };

struct Signals {
  uint16_t inputs = 0;    // input register 0: EDM, RES, IN1..IN3 of this processor
  uint16_t receivers = 0; // input register 3: BRX1..4, MRX1..4
  uint16_t state = 0;     // input register 6
  uint16_t status = 0;    // input register 7
  uint16_t debug = 0;     // input register 8
  uint16_t reg9 = 0;      // input register 9
  uint16_t outputs = 0;   // holding register 0
};

// Status codes the model passes through.
inline constexpr uint16_t kStatusStandby = 20;
inline constexpr uint16_t kStatusResetReq = 100;
inline constexpr uint16_t kStatusClear = 110;
inline constexpr uint16_t kStatusMuting = 130;

// Signals of `processor` (1 or 2) `seconds` after power-on, for the program
// and parameters in its holding registers. `cycleSeconds` > 0.
Signals EvaluateSignals(double seconds, int processor, const HoldingRegisters& holding,
                        double cycleSeconds);

// Input register `address` (0 .. 9) out of the signals; spare ones read 0.
uint16_t InputRegister(const Signals& s, int address);

}  // namespace quort61::sim
