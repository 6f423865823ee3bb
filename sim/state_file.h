#pragma once
// The simulator's registers as JSON, for tests and curious users:
//   {"mode": "registers" | "off" | "boot", "release": "r.01.004",
//    "processors": [{"holding": {"0": n, ..., "30": n}, "release": "..."}, {...}],
//    "flash": {"files": ["DIR/flash1.bin", "DIR/flash2.bin"]}}   (with --flash)
// Holding keys are decimal addresses; 29 and 30 are there even when the
// release does not answer them. Written to a temporary file and renamed, so
// a reader never sees half of it.
#include <string>

#include "device.h"

namespace quort61::sim {

bool WriteStateFile(const std::string& path, const std::string& mode, const Device& device,
                    const std::string& flashDir, std::string& error);

// Flash files of --flash: DIR/flash1.bin and DIR/flash2.bin, laid out like
// an image file (page n at byte n * 512).
std::string FlashFile(const std::string& dir, int processor);
// Loads the file when it exists (a short one is padded with erased bytes).
bool LoadFlash(const std::string& path, Bytes& flash);
bool SaveFlash(const std::string& path, const Bytes& flash, std::string& error);

}  // namespace quort61::sim
