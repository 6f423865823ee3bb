/*
 * Checks the tables that turn a device state code into a label and a colour. Named states and
 * error codes map to text, and every other code prints as decimal. Colours are 0xBBGGRR values,
 * which ColourRgb splits into red, green and blue.
 */
#include "link/status_codes.h"

#include <gtest/gtest.h>

#include <set>

namespace quort61::link {
namespace {

TEST(StateName, NamedCodesAndDecimalForTheRest) {
  // Codes next to the named error codes, such as 206, 210, 216, 220, 230, 240 and 250, fall back
  // to their decimal text.
  const std::pair<uint16_t, const char*> cases[] = {
      {10, "Reset"},        {20, "Standby"},      {100, "Reset Req"},   {110, "Clear"},
      {130, "Muting"},      {150, "Over. Req"},   {160, "Override"},    {200, "Err A0/B0"},
      {205, "Err A5/B5"},   {209, "Err A9/B9"},   {211, "Err C1/D1"},   {215, "Err C5/D5"},
      {221, "Err E1"},      {229, "Err E9"},      {241, "Err P1"},      {249, "Err P9"},
      {206, "206"},         {207, "207"},         {208, "208"},         {210, "210"},
      {216, "216"},         {220, "220"},         {230, "230"},         {240, "240"},
      {250, "250"},         {0, "0"},             {1, "1"},             {65535, "65535"},
  };
  for (const auto& [code, name] : cases) EXPECT_EQ(StateName(code), name) << code;
}

TEST(StateColour, TableColoursAndDeepPinkForTheRest) {
  const std::pair<uint16_t, uint32_t> cases[] = {
      {0, 0x808080},   {1, 0x808080},   {10, 0x000000},  {20, 0xE6D8AD},
      {100, 0x00FFFF}, {110, 0x90EE90}, {130, 0x00D7FF}, {150, 0x7AA0FF},
      {160, 0x0045FF}, {2, 0x9314FF},   {65535, 0x9314FF},
  };
  for (const auto& [code, colour] : cases) EXPECT_EQ(StateColour(code), colour) << code;
  // Every code from 200 through 249, named or not, takes the same colour as unknown codes.
  for (uint16_t code = 200; code <= 249; ++code) EXPECT_EQ(StateColour(code), 0x9314FFu) << code;

  // The seven named states must each get a distinct colour.
  std::set<uint32_t> states;
  for (uint16_t code : {10, 20, 100, 110, 130, 150, 160}) states.insert(StateColour(code));
  EXPECT_EQ(states.size(), 7u);
}

TEST(ColourRgb, SplitsTheBgrValue) {
  // 0x00D7FF splits with its low byte as red: 0xFF = 255, 0xD7 = 215, 0x00 = 0.
  const Rgb gold = ColourRgb(StateColour(130));
  EXPECT_EQ(gold.red, 255);
  EXPECT_EQ(gold.green, 215);
  EXPECT_EQ(gold.blue, 0);
  const Rgb lightBlue = ColourRgb(StateColour(20));
  EXPECT_EQ(lightBlue.red, 173);
  EXPECT_EQ(lightBlue.green, 216);
  EXPECT_EQ(lightBlue.blue, 230);
}

TEST(LegendColour, OffAndOnHaveTheirOwnBoxes) {
  // Codes 0 and 1 have legend colours of their own, whereas StateColour gives both 0x808080; other
  // codes follow StateColour.
  EXPECT_EQ(LegendColour(0), 0x4F4F2Fu);
  EXPECT_EQ(LegendColour(1), 0x0000FFu);
  EXPECT_EQ(LegendColour(160), StateColour(160));
  EXPECT_EQ(LegendColour(205), 0x9314FFu);
}

}  // namespace
}  // namespace quort61::link
