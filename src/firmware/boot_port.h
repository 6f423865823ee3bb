#pragma once
// The tool's side of the two boot loaders: single command bytes and raw
// 512-byte pages at 19200 bit/s 8N1, no framing, no checksum.
//
// Processor selector 1 or 2. Every command byte for processor 2 is the
// processor-1 byte + 0x80, except synchronise (0xA1) and start firmware
// (0xA0), which carry no processor bit. Result codes are selector * 100 +
// the step's code (see the retry table in boot_port.cpp); 0 = success.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/clock.h"
#include "common/user_dialogs.h"
#include "link/link.h"
#include "platform/serial_port.h"

namespace quort61::firmware {

using Bytes = std::vector<uint8_t>;

inline constexpr int kPageSize = 512;
inline constexpr int kFirstPage = 2;
inline constexpr int kLastPage = 31;
inline constexpr int32_t kBootBaud = 19200;

inline constexpr uint8_t kSyncByte = 0xA1;
inline constexpr uint8_t kStartByte = 0xA0;
// First boot release with the enable and disable commands (1.3).
inline constexpr uint8_t kEnableRelease = 0x13;

// BootExchange results.
inline constexpr int kExchangeDone = 0;
inline constexpr int kExchangeTimeLimit = 2;

// Step codes, added to selector * 100.
enum StepCode : int {
  kReleaseNoReply = 0,
  kFileNotFound = 1,
  kEraseNoReply = 2,
  kEraseBadReply = 3,
  kProgramNoReply = 4,
  kProgramBadReply = 5,
  kVerifyFileNotFound = 11,
  kVerifyNoReply = 12,
  kVerifyMismatch = 13,
  kEnableNoReply = 21,
  kEnableBadReply = 22,
  kDisableNoReply = 23,
  kDisableBadReply = 24,
};

// The command byte of `processor1Byte` for processor `selector`.
uint8_t CommandFor(int selector, uint8_t processor1Byte);

// "1.3" for 0x13, "2.A" for 0x2A: the nibbles as upper-case hex digits.
std::string BootReleaseText(uint8_t release);

class BootPort {
 public:
  // `factory` makes the port object at each opening; by default a POSIX tty.
  BootPort(UserDialogs& dialogs, Clock& clock = SystemClock(),
           link::PortFactory factory = link::PortFactory());
  ~BootPort();
  BootPort(const BootPort&) = delete;
  BootPort& operator=(const BootPort&) = delete;

  // Opens COM`port` (the path of link::ResolvePortPath, with `configured`
  // the settings' COMn_DEVICE) with every line setting given: 19200 bit/s,
  // 8 data bits, no parity, 1 stop bit, DTR off and RTS raised only while
  // sending, as the link does. 0, or 1 when the port cannot be opened
  // (FailureDetail() says why).
  int OpenBootPort(int port, const std::string& configured = std::string());
  void CloseBootPort();
  bool IsOpen() const { return port_ != nullptr; }

  // Sends `tx` when `send` > 0 (discarding any waiting input first), then,
  // when `expected` > 0, collects bytes into `rx` until it holds at least
  // `expected` or `limitSeconds` have passed. 0 = done, 2 = time limit
  // reached (whatever arrived stays in `rx`). A line that fails counts as a
  // time-out, its reason kept for FailureDetail().
  int BootExchange(const Bytes& tx, int send, Bytes& rx, size_t expected, float limitSeconds);

  // Each: 0 or selector * 100 + code, after up to 3 attempts.
  int ReadBootRelease(int selector);
  int EnableMicro(int selector);
  int DisableMicro(int selector);
  int EraseParameters(int selector);
  int ErasePage(int selector, int page);
  int ProgramPage(int selector, int page, const Bytes& data);
  int ReadPage(int selector, int page, const Bytes& data);
  // 0 when the device echoed 0xA1 within 0.05 s, else non-zero. No retry.
  int SendSync();
  // Sends 0xA0; nothing comes back.
  void StartFirmware();

  // Release byte of processor 1 or 2 as last read (0 until read); kept for
  // the life of this object.
  uint8_t BootRelease(int selector) const;

  // The system's reason of the last failed opening or line failure, with
  // the device path; empty when there was none.
  const std::string& FailureDetail() const { return failureDetail_; }
  void ClearFailureDetail() { failureDetail_.clear(); }

 private:
  struct Step;
  enum class Outcome { Done, NoReply, WrongReply };
  int Attempts(const Step& step, int selector, const std::function<Outcome()>& attempt);
  int EchoCommand(const Step& step, int selector, uint8_t processor1Byte);
  void LineFailed(const link::PortStatus& status);

  UserDialogs& dialogs_;
  Clock& clock_;
  link::PortFactory factory_;
  std::unique_ptr<link::SerialPort> port_;
  std::string path_;
  std::string failureDetail_;
  std::array<uint8_t, 2> releases_{};
};

}  // namespace quort61::firmware
