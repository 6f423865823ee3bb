/*
 * Maps device status codes to display names and colours by a front-to-back search of two constant
 * tables, with a fallback for any code not listed. StateName falls back to the code's decimal text
 * and StateColour to deep pink. LegendColour gives 0 and 1 its own colours before it asks
 * StateColour. ColourRgb splits any of these COLORREF values into bytes.
 */
#include "link/status_codes.h"

#include <string>

namespace quort61::link {
namespace {

struct Named {
  uint16_t code;
  const char* name;
};

// A linear search returns the first entry with a matching code, so a duplicate code would never be
// reached.
constexpr Named kNames[] = {
    {10, "Reset"},        {20, "Standby"},      {100, "Reset Req"},   {110, "Clear"},
    {130, "Muting"},      {150, "Over. Req"},   {160, "Override"},    {200, "Err A0/B0"},
    {201, "Err A1/B1"},   {202, "Err A2/B2"},   {203, "Err A3/B3"},   {204, "Err A4/B4"},
    {205, "Err A5/B5"},   {209, "Err A9/B9"},   {211, "Err C1/D1"},   {212, "Err C2/D2"},
    {213, "Err C3/D3"},   {214, "Err C4/D4"},   {215, "Err C5/D5"},   {221, "Err E1"},
    {222, "Err E2"},      {223, "Err E3"},      {224, "Err E4"},      {225, "Err E5"},
    {226, "Err E6"},      {227, "Err E7"},      {228, "Err E8"},      {229, "Err E9"},
    {241, "Err P1"},      {242, "Err P2"},      {243, "Err P3"},      {244, "Err P4"},
    {245, "Err P5"},      {246, "Err P6"},      {247, "Err P7"},      {248, "Err P8"},
    {249, "Err P9"},
};

struct Coloured {
  uint16_t code;
  uint32_t colour;
};

constexpr Coloured kColours[] = {
    {0, 0x808080},   {1, 0x808080},   {10, 0x000000},  {20, 0xE6D8AD},  {100, 0x00FFFF},
    {110, 0x90EE90}, {130, 0x00D7FF}, {150, 0x7AA0FF}, {160, 0x0045FF},
};
constexpr uint32_t kDeepPink = 0x9314FF;
constexpr uint32_t kDarkSlateGrey = 0x4F4F2F;
constexpr uint32_t kRed = 0x0000FF;

}  // namespace

std::string StateName(uint16_t code) {
  for (const auto& entry : kNames)
    if (entry.code == code) return entry.name;
  return std::to_string(code);
}

uint32_t StateColour(uint16_t code) {
  for (const auto& entry : kColours)
    if (entry.code == code) return entry.colour;
  // Any code missing from kColours gets this colour, for example 206 or 999.
  return kDeepPink;
}

// Red is the low byte of the value, so kRed (0x0000FF) gives {255, 0, 0}.
Rgb ColourRgb(uint32_t colorref) {
  return {static_cast<uint8_t>(colorref & 0xFF), static_cast<uint8_t>((colorref >> 8) & 0xFF),
          static_cast<uint8_t>((colorref >> 16) & 0xFF)};
}

uint32_t LegendColour(uint16_t value) {
  // These checks run before StateColour, so the entries kColours holds for 0 and 1 never decide a
  // legend colour.
  if (value == 0) return kDarkSlateGrey;
  if (value == 1) return kRed;
  return StateColour(value);
}

}  // namespace quort61::link
