#pragma once
// Process-wide state of the tool: one object, owned by the entry point and
// passed by reference to every operation. Flags shared with the sampling
// thread are atomics.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace quort61 {

struct SerialSettings {
  int16_t port = 1;        // COM port number 1..8
  int32_t baud = 115200;   // bit/s
  int16_t parity = 2;      // parity code 0..3
  float timeout = 1.0f;    // answer time limit, seconds
};

struct ToolState {
  // Fixed at start: current directory + separator + "QUORT61-Tool.ini".
  std::string settingsPath;
  // Current configuration file (settings item CFG_FILE).
  std::string configFile;

  bool onlineMode = false;
  int pcProgram = 3;         // 0..4, configuration item PROGRAM
  int previousProgram = 3;
  int16_t deviceProgram = 0; // program read from the device (Online)
  std::string keyPrefix = "PROG3_";
  // The configuration's PROGRAM named no program, so the page is the one
  // shown before, not one the user chose.
  bool storedProgramRefused = false;
  bool pageModified = false;
  std::string pageTitle;

  SerialSettings serial;
  // Device each COMn means on this computer, from the settings' optional
  // COM1_DEVICE .. COM8_DEVICE; "" where none is set (QUORT61_COMn, when
  // set, still wins).
  std::array<std::string, 8> portDevices;
  int mainPosX = 0;
  int mainPosY = 0;
  // Last mouse position over the main window, dialog units.
  int32_t mouseX = 0;
  int32_t mouseY = 0;

  // Set by WriteItem whenever it rewrote a file; callers clear it first.
  bool itemChanged = false;
  // The user entered the device's PIN during a program write.
  bool pinAccepted = false;

  std::atomic<bool> traceRunning{false};
  std::atomic<bool> sampleBusy{false};
  std::atomic<int64_t> elapsedMs{0};

  // "End the tool with exit code N". The host installs what ending means
  // (exit the process, close the window); tests record the call. Once
  // called, `ending` stays set and operations stop at their next step.
  std::function<void(int)> endToolHook;
  bool ending = false;
};

// Marks the tool as ending and calls the host hook.
void EndTool(ToolState& state, int exitCode);

}  // namespace quort61
