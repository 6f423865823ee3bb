#pragma once
// The device link: serial port, Modbus RTU frames, and the register
// transactions with the device's two processors (slaves 1 and 2).
//
// Every result is a LinkError (0 = success). The register operations show a
// failure once, through ReportLinkError, before returning its code; callers
// only test the code for 0.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/clock.h"
#include "common/tool_state.h"
#include "common/user_dialogs.h"

namespace quort61::link {

using LinkError = uint16_t;
using Bytes = std::vector<uint8_t>;

// Codes 1..6 and 15 come from the device; the rest are found by the tool.
enum : LinkError {
  kLinkOk = 0,
  kUnknownException = 15,
  kParameterNotValid = 0x80,
  kPortNotAvailable = 0x81,
  kTimeout = 0x82,
  kBadChecksum = 0x84,
  kBadSlaveAddress = 0x85,
  kBadFunctionCode = 0x86,
  kBadByteCount = 0x87,
  kNoValidTarget = 0xA0,
  kBadCountMicro1 = 0xA1,
  kBadCountMicro2 = 0xA2,
  kMicrosDisagree = 0xA3,
  kBadEchoAddressMicro1 = 0xA4,
  kBadEchoAddressMicro2 = 0xA5,
  kBadEchoValueMicro1 = 0xA6,
  kBadEchoValueMicro2 = 0xA7,
  // The caller stopped a read between its attempts; never shown.
  kCancelled = 0x100,
};

// Asked by a register read before each attempt and during the pauses between
// them: true ends the read with kCancelled and nothing shown (Stop Trace,
// Ctrl+C, closing the window).
using StopAsked = std::function<bool()>;

// 1 = processor 1, 2 = processor 2, 12 = both (processor 1 first, answers
// must agree).
using LinkTarget = int16_t;
inline constexpr LinkTarget kBothProcessors = 12;

// Message text of a code; `portName` ("COM4") is quoted by 0x81.
std::string LinkErrorText(LinkError code, const std::string& portName);

// Where the device of a COMn comes from.
enum class PortSource { Environment, Settings, Default };

struct PortDevice {
  std::string path;
  PortSource source = PortSource::Default;
};

// "COMn" -> the environment variable QUORT61_COMn when set, else
// `configured` (the settings' COMn_DEVICE) when not empty, else
// /dev/ttyS{n-1}.
PortDevice ResolvePortDevice(int port, const std::string& configured);
std::string ResolvePortPath(int port, const std::string& configured = std::string());
// The same with COMn_DEVICE from `state` (ports outside 1..8 have none).
std::string ResolvePortPath(int port, const ToolState& state);

// 2-byte wire form of a decimal text: low 16 bits, high byte first.
// "65536" -> 00 00, "-1" -> FF FF.
std::array<uint8_t, 2> RegisterWord(const std::string& decimalText);

class SerialPort;
using PortFactory = std::function<std::unique_ptr<SerialPort>()>;

class Link {
 public:
  // `factory` makes the port object used at each opening; by default a
  // POSIX termios port.
  Link(ToolState& state, UserDialogs& dialogs, Clock& clock = SystemClock(),
       PortFactory factory = PortFactory());
  ~Link();
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;

  // 0, 0x80 (port, baud or parity out of range) or 0x81 (cannot open).
  // Returns 0 at once when already open. Shows nothing.
  LinkError OpenLinkPort(int16_t port, int32_t baud, int16_t parity);
  void CloseLinkPort();
  bool IsOpen() const;

  // One request/answer exchange. On success `reply` holds exactly
  // `expected` data bytes (no address, function or CRC). Slave 0 is a
  // broadcast: returns 0 right after sending. Shows nothing.
  LinkError Transact(uint8_t slave, uint8_t function, const Bytes& request, Bytes& reply,
                     uint16_t expected, float timeLimitSeconds);

  // Clears traceRunning, closes the port, shows the "Communication error"
  // box, sets the status text "Ready". Returns `code`. The box's detail
  // names the port and its device ("COM1 = /dev/ttyS0"), with the reason
  // of an opening failure.
  LinkError ReportLinkError(LinkError code);

  // Register operations: open the port from state.serial, exchange, retry
  // reads (5 attempts), report failures. Values are decimal text 0..65535.
  // A read whose `stopAsked` answers true ends with kCancelled, unreported,
  // at the next attempt or pause, and also when its last attempt failed.
  LinkError ReadInputRegister(LinkTarget target, const std::string& address, std::string& value,
                              const StopAsked& stopAsked = {});
  LinkError ReadHoldingRegister(LinkTarget target, const std::string& address, std::string& value,
                                const StopAsked& stopAsked = {});
  LinkError WriteRegister(LinkTarget target, const std::string& address, const std::string& value);
  LinkError ReadDeviceIdentity(LinkTarget target, std::string& release);

  // Name of the port last tried ("COM4"), and the detail of the last opening
  // or line failure: "COM4 = /dev/ttyS3: " + the reason ("in use by another
  // program" when another tool holds the port's lock).
  const std::string& PortName() const;
  const std::string& LastFailureDetail() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace quort61::link
