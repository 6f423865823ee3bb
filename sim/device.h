#pragma once
// What the two processors hold: registers, release text, flash.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "register_map.h"

namespace quort61::sim {

using Bytes = std::vector<uint8_t>;

struct Processor {
  HoldingRegisters holding{};  // [0] is refreshed from the signal model
  std::string release;         // 8 characters, r.MM.mmm
  Bytes flash = Bytes(kFlashSize, 0xFF);
  bool writeEnabled = false;   // boot loader: enable seen, disable not yet
};

struct Device {
  std::array<Processor, 2> cpu;
  Processor& Cpu(int processor) { return cpu[static_cast<size_t>(processor - 1)]; }
  const Processor& Cpu(int processor) const { return cpu[static_cast<size_t>(processor - 1)]; }
};

// Where an image carries its release text: "RELEASE=" and 8 characters at
// the start of page 2 (file byte 1024). Empty when the flash holds none.
inline constexpr size_t kReleaseMarkOffset = 2 * kPageSize;
inline constexpr char kReleaseMark[] = "RELEASE=";
std::string ReleaseInFlash(const Bytes& flash);
void PutReleaseInFlash(Bytes& flash, const std::string& release);

}  // namespace quort61::sim
