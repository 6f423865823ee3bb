#pragma once
// Names and colours of the device's status codes.
#include <cstdint>
#include <string>

namespace quort61::link {

// Display name; a code without a name gives its decimal text (206 -> "206").
std::string StateName(uint16_t code);
// Windows COLORREF 0x00BBGGRR.
uint32_t StateColour(uint16_t code);

struct Rgb {
  uint8_t red, green, blue;
};
Rgb ColourRgb(uint32_t colorref);

// Colour of a legend box for the latest value: 0 dark slate grey, 1 red,
// anything else StateColour.
uint32_t LegendColour(uint16_t value);

}  // namespace quort61::link
