#pragma once
// The registers of one processor and the rules that decide which exist.
#include <array>
#include <cstdint>
#include <string>

namespace quort61::sim {

inline constexpr int kHoldingCount = 31;  // 0 .. 30
inline constexpr int kInputCount = 10;    // 0 .. 9
inline constexpr int kPinRegister = 2;
inline constexpr int kProgramRegister = 3;
inline constexpr int kFlashPages = 32;
inline constexpr int kPageSize = 512;
inline constexpr int kFlashSize = kFlashPages * kPageSize;

using HoldingRegisters = std::array<uint16_t, kHoldingCount>;

// Parameter registers (1, 4 .. 30) at their factory values, as the tool
// writes them: times in hundredths or tenths, EDM check on = 255, muting
// test off = 15. Registers 0, 2 and 3 are left 0.
HoldingRegisters DefaultParameters();

// True for 1 and 4 .. 30: what "erase parameters" puts back.
bool IsParameterRegister(int address);

// r.MM.mmm compared part by part; parts without digits count 0.
bool ReleaseAtLeast(const std::string& release, const std::string& minimum);

// Registers 29 and 30 arrived with r.01.004.
bool HasHoldingRegister(int address, const std::string& release);
bool IsWritableRegister(int address, const std::string& release);

}  // namespace quort61::sim
