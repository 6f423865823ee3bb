/*
 * Maps a LinkError code to the message shown in the communication error box. Codes 1 to 6 become
 * the device's exception text with its number, the tool's own codes have fixed texts, and every
 * other code gets a generic text, including 15 and kCancelled.
 */
#include <string>

#include "common/text.h"
#include "link/link.h"

namespace quort61::link {

std::string LinkErrorText(LinkError code, const std::string& portName) {
  static const char* const kExceptionNames[] = {
      "Illegal function code", "Illegal data address", "Illegal data value",
      "Slave device failure",  "Acknowledge",          "Slave device busy",
  };
  // Codes 1..6 index the table from zero. Code 2 gives "Received command exception 2:", then kCr2,
  // then "Illegal data address".
  if (code >= 1 && code <= 6) {
    std::string text = "Received command exception ";
    text += std::to_string(code);
    text += ':';
    text += kCr2;
    text += kExceptionNames[code - 1];
    return text;
  }
  switch (code) {
    case kParameterNotValid: return "Parameter not valid";
    // Only this text uses portName, the name of the port last tried.
    case kPortNotAvailable: return portName + " port not available";
    case kTimeout: return "Timeout: replay not received";
    case kBadChecksum: return "Received bad checksum";
    case kBadSlaveAddress: return "Received bad slave address";
    case kBadFunctionCode: return "Received bad function code";
    case kBadByteCount: return "Received bad number of bytes";
    case kNoValidTarget: return "Reached maximum number of communication attempts";
    case kBadCountMicro1: return "Received bad bytes count from Microprocessor 1";
    case kBadCountMicro2: return "Received bad bytes count from Microprocessor 2";
    case kMicrosDisagree: return "Received different values from Microprocessor 1 and 2";
    case kBadEchoAddressMicro1: return "Received bad register address from Microprocessor 1";
    case kBadEchoAddressMicro2: return "Received bad register address from Microprocessor 2";
    case kBadEchoValueMicro1: return "Received bad register value from Microprocessor 1";
    case kBadEchoValueMicro2: return "Received bad register value from Microprocessor 2";
    // Code 0 also lands here; ReportLinkError returns before asking for a text for it.
    default: return "Received unknown command exception";
  }
}

}  // namespace quort61::link
