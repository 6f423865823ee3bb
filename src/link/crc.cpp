/*
 * Computes the CRC-16 bit by bit, shifting right and folding in 0xA001 whenever a 1 bit drops out,
 * and splits it low byte first.
 */
#include "link/crc.h"

namespace quort61::link {

uint16_t Crc16(const uint8_t* data, size_t size) {
  uint16_t crc = 0xFFFF;
  for (size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) {
      const bool lsb = crc & 1u;
      crc >>= 1;
      if (lsb) crc ^= 0xA001;
    }
  }
  return crc;
}

std::array<uint8_t, 2> FrameCrc(const uint8_t* data, size_t size) {
  const uint16_t crc = Crc16(data, size);
  return {static_cast<uint8_t>(crc & 0xFF), static_cast<uint8_t>(crc >> 8)};
}

}  // namespace quort61::link
