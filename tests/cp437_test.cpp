#include "platform/host/cp437.h"

#include <gtest/gtest.h>

#include "platform/host/host_terminal.h"

namespace vantrel {
namespace {

TEST(Cp437, GlyphsOfCodes) {
  const struct {
    uint8_t code;
    char32_t glyph;
  } cases[] = {
      {201, U'\u2554'},  // ╔
      {205, U'\u2550'},  // ═
      {1, U'\u263A'},    // ☺
      {27, U'\u2190'},   // ←: Esc is shown, never sent
      {127, U'\u2302'},  // ⌂
      {176, U'\u2591'},  // ░
      {130, U'\u00E9'},  // é
      {255, U'\u00A0'},  // no-break space
      {0, U' '},        {32, U' '}, {'A', U'A'},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Cp437ToUnicode(c.code), c.glyph) << "code " << int{c.code};
  }
}

// Every code but the blank has a glyph of its own, so a typed character
// comes back as the code that shows it.
TEST(Cp437, EveryGlyphMapsBackToItsCode) {
  for (int code = 1; code < 256; ++code) {
    const auto byte = static_cast<uint8_t>(code);
    EXPECT_EQ(UnicodeToCp437(Cp437ToUnicode(byte)), byte) << "code " << code;
  }
  EXPECT_EQ(UnicodeToCp437(U' '), uint8_t{32});
  EXPECT_EQ(UnicodeToCp437(U'\u20AC'), std::nullopt);  // €
}

// Where the locale is not UTF-8: frames as line drawing, double lines as
// single ones, and never a byte above 127 or a control code.
TEST(Cp437, StandInsForAnAsciiTerminal) {
  using enum LinePiece;
  const struct {
    uint8_t code;
    AsciiGlyph glyph;
  } cases[] = {
      {201, {topLeft, '+'}},    {187, {topRight, '+'}},
      {200, {bottomLeft, '+'}}, {188, {bottomRight, '+'}},
      {205, {horizontal, '-'}}, {186, {vertical, '|'}},
      {218, {topLeft, '+'}},    {191, {topRight, '+'}},
      {192, {bottomLeft, '+'}}, {217, {bottomRight, '+'}},
      {196, {horizontal, '-'}}, {179, {vertical, '|'}},
      {195, {teeRight, '+'}},   {204, {teeRight, '+'}},
      {180, {teeLeft, '+'}},    {185, {teeLeft, '+'}},
      {194, {teeDown, '+'}},    {203, {teeDown, '+'}},
      {193, {teeUp, '+'}},      {202, {teeUp, '+'}},
      {197, {cross, '+'}},      {206, {cross, '+'}},
      {213, {topLeft, '+'}},    {183, {topRight, '+'}},  // mixed lines
      {'A', {none, 'A'}},       {' ', {none, ' '}},
      {0, {none, ' '}},         {255, {none, ' '}},
      {27, {none, '<'}},        {24, {none, '^'}},
      {7, {none, '*'}},         {13, {none, '?'}},
      {127, {none, '?'}},       {130, {none, 'e'}},
      {128, {none, 'C'}},       {154, {none, 'U'}},
      {176, {none, '#'}},       {219, {none, '#'}},
      {225, {none, 'B'}},       {241, {none, '+'}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Cp437ToAscii(c.code), c.glyph) << "code " << int{c.code};
  }
  for (int code = 0; code < 256; ++code) {
    const char ascii = Cp437ToAscii(static_cast<uint8_t>(code)).ascii;
    EXPECT_TRUE(ascii >= 32 && ascii < 127) << "code " << code;
  }
}

TEST(CellLook, PaletteOfTheTerminal) {
  EXPECT_EQ(PaletteFor(false, 0, nullptr), Palette::monochrome);
  EXPECT_EQ(PaletteFor(true, 2, nullptr), Palette::monochrome);
  EXPECT_EQ(PaletteFor(true, 8, nullptr), Palette::eightColours);
  EXPECT_EQ(PaletteFor(true, 256, nullptr), Palette::sixteenColours);
  EXPECT_EQ(PaletteFor(true, 256, ""), Palette::sixteenColours);
  EXPECT_EQ(PaletteFor(true, 256, "1"), Palette::monochrome);
  EXPECT_EQ(PaletteFor(true, 8, "no"), Palette::monochrome);
}

TEST(CellLook, AttributesAsTheTerminalShowsThem) {
  using enum Palette;
  // Curses numbers: black 0, red 1, green 2, yellow 3, blue 4, white 7.
  const struct {
    uint8_t attribute;
    Palette palette;
    CellLook look;  // foreground, background, bold, blink, reverse, blank
  } cases[] = {
      {0x07, monochrome, {-1, -1, false, false, false, false}},
      {0x0F, monochrome, {-1, -1, true, false, false, false}},
      {0x87, monochrome, {-1, -1, false, true, false, false}},
      {0x70, monochrome, {-1, -1, false, false, true, false}},
      {0xF0, monochrome, {-1, -1, false, true, true, false}},
      {0x7F, monochrome, {-1, -1, true, false, true, false}},
      {0x40, monochrome, {-1, -1, false, false, true, false}},
      {0x00, monochrome, {-1, -1, false, false, false, true}},
      {0x08, monochrome, {-1, -1, false, false, false, true}},
      {0x88, monochrome, {-1, -1, false, false, false, true}},
      {0x77, monochrome, {-1, -1, false, false, true, true}},
      {0x07, eightColours, {7, 0, false, false, false, false}},
      {0x40, eightColours, {0, 1, false, false, false, false}},
      {0x4E, eightColours, {3, 1, true, false, false, false}},
      {0x4E, sixteenColours, {11, 1, false, false, false, false}},
      {0x1F, sixteenColours, {15, 4, false, false, false, false}},
      {0x9E, eightColours, {3, 4, true, true, false, false}},
      {0x00, eightColours, {0, 0, false, false, false, true}},
      {0x80, sixteenColours, {0, 0, false, false, false, true}},
      {0x08, sixteenColours, {8, 0, false, false, false, false}},
      {0x44, eightColours, {1, 1, false, false, false, true}},
  };
  for (const auto& c : cases) {
    const CellLook look = LookOf(c.attribute, c.palette);
    EXPECT_EQ(look, c.look)
        << std::hex << int{c.attribute} << " in palette "
        << static_cast<int>(c.palette) << ": " << std::dec << look.foreground
        << " on " << look.background << " bold " << look.bold << " blink "
        << look.blink << " reverse " << look.reverse << " blank " << look.blank;
  }
}

}  // namespace
}  // namespace vantrel
