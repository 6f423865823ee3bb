#include "register_map.h"

#include <cctype>

namespace quort61::sim {

HoldingRegisters DefaultParameters() {
  HoldingRegisters r{};
  r[1] = 5;     // input filter
  r[4] = 15;    // muting sensors test off
  r[5] = 1;     // A1 = M1
  r[6] = 2;     // A2 = M2
  r[7] = 4;     // B1 = M4
  r[8] = 3;     // B2 = M3
  r[9] = 0;     // C1 not used
  r[10] = 5;    // override on RES
  r[11] = 0;    // belt stop not used
  r[12] = 1;    // ADO follows the OSSD
  r[13] = 100;  // sensor hold 1.00 s
  r[14] = 0;    // concurrence test off
  r[15] = 30;   // muting hold 3.0 s
  r[16] = 300;  // muting max 300 s
  r[17] = 0;    // muting not ended by the ESPE
  r[18] = 0;    // both directions
  r[19] = 30;   // RES/OVR max pulse 3.0 s
  r[20] = 0;
  r[21] = 0;
  r[22] = 50;   // RES/OVR concurrence 0.50 s
  r[23] = 5;    // ARES = IN1
  r[24] = 5;    // auto-restart 0.5 s
  r[25] = 0;    // ARES on level
  r[26] = 0;    // override not momentary
  r[27] = 10;   // override hold 1.0 s
  r[28] = 255;  // EDM check on
  r[29] = 50;   // end-by-ESPE hold 0.50 s
  r[30] = 30;   // belt stop 3.0 s
  return r;
}

bool IsParameterRegister(int address) {
  return address == 1 || (address >= 4 && address < kHoldingCount);
}

namespace {

// Leading decimal digits of text[from, from + count); none gives 0.
int LeadingNumber(const std::string& text, size_t from, size_t count) {
  int value = 0;
  for (size_t i = from; i < text.size() && i < from + count; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) break;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

}  // namespace

bool ReleaseAtLeast(const std::string& release, const std::string& minimum) {
  int major = LeadingNumber(release, 2, 2), minMajor = LeadingNumber(minimum, 2, 2);
  if (major != minMajor) return major > minMajor;
  return LeadingNumber(release, 5, 3) >= LeadingNumber(minimum, 5, 3);
}

bool HasHoldingRegister(int address, const std::string& release) {
  if (address < 0 || address >= kHoldingCount) return false;
  if (address >= 29) return ReleaseAtLeast(release, "r.01.004");
  return true;
}

bool IsWritableRegister(int address, const std::string& release) {
  // Register 0 is the outputs: the controller drives them, nobody writes them.
  return address != 0 && HasHoldingRegister(address, release);
}

}  // namespace quort61::sim
