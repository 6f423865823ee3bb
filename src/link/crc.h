#pragma once
// CRC-16/MODBUS: init 0xFFFF, reflected polynomial 0xA001. The frame carries
// it low byte first: the CRC of 01 03 00 00 00 01 is 0x0A84, sent as 84 0A.
// Shared with the simulator, which has no other code of the tool.
#include <array>
#include <cstddef>
#include <cstdint>

namespace quort61::link {

uint16_t Crc16(const uint8_t* data, size_t size);

// The 2-byte CRC field for `size` bytes, low byte first.
std::array<uint8_t, 2> FrameCrc(const uint8_t* data, size_t size);

}  // namespace quort61::link
