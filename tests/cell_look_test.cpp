/*
 * Checks how a text cell is shown on a terminal, in three parts: what the terminal can do picks a
 * palette, the palette and an attribute byte pick colours and effects, and a character code picks
 * a wide glyph. The first two are compared with fixed inputs and results. The glyphs depend on the
 * process-wide C locale, so that test switches it and puts it back at the end.
 */
#include "platform/host/cell_look.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace vantrel {
namespace {

TEST(CellLook, PaletteOfTheTerminal) {
  EXPECT_EQ(PaletteFor(false, 0, nullptr), Palette::Monochrome);
  EXPECT_EQ(PaletteFor(true, 2, nullptr), Palette::Monochrome);
  EXPECT_EQ(PaletteFor(true, 8, nullptr), Palette::EightColours);
  EXPECT_EQ(PaletteFor(true, 256, nullptr), Palette::SixteenColours);
  EXPECT_EQ(PaletteFor(true, 256, ""), Palette::SixteenColours);
  // The text counts by being non-empty, not by what it says: "no" turns colour off just as "1"
  // does, while null and "" change nothing.
  EXPECT_EQ(PaletteFor(true, 256, "1"), Palette::Monochrome);
  EXPECT_EQ(PaletteFor(true, 8, "no"), Palette::Monochrome);
}

// The attribute's low four bits are the foreground, the next three the background and the top one
// blink. PC and curses numbers differ: in 0x4E background 4 becomes 1, and foreground 14, a bright
// 6, becomes 3 in bold with eight colours or 3 + 8 = 11 with sixteen.
TEST(CellLook, AttributesAsTheTerminalShowsThem) {
  using enum Palette;
  // Curses numbers: black 0, red 1, green 2, yellow 3, blue 4, white 7.
  const struct {
    uint8_t attribute;
    Palette palette;
    // Puts -1 for foreground 7 and background 0 only: 0x17 gives -1 on 4, but 0x70 stays 0 on 7.
    bool ownColours;
    CellLook look;  // foreground, background, bold, blink, reverse, blank
  } cases[] = {
      {0x07, Monochrome, false, {-1, -1, false, false, false, false}},
      {0x0F, Monochrome, false, {-1, -1, true, false, false, false}},
      {0x87, Monochrome, false, {-1, -1, false, true, false, false}},
      {0x70, Monochrome, false, {-1, -1, false, false, true, false}},
      {0xF0, Monochrome, false, {-1, -1, false, true, true, false}},
      {0x7F, Monochrome, false, {-1, -1, true, false, true, false}},
      {0x40, Monochrome, false, {-1, -1, false, false, true, false}},
      {0x00, Monochrome, false, {-1, -1, false, false, false, true}},
      {0x08, Monochrome, false, {-1, -1, false, false, false, true}},
      {0x88, Monochrome, false, {-1, -1, false, false, false, true}},
      {0x77, Monochrome, false, {-1, -1, false, false, true, true}},
      {0x07, EightColours, false, {7, 0, false, false, false, false}},
      {0x40, EightColours, false, {0, 1, false, false, false, false}},
      {0x4E, EightColours, false, {3, 1, true, false, false, false}},
      {0x4E, SixteenColours, false, {11, 1, false, false, false, false}},
      {0x1F, SixteenColours, false, {15, 4, false, false, false, false}},
      {0x9E, EightColours, false, {3, 4, true, true, false, false}},
      {0x00, EightColours, false, {0, 0, false, false, false, true}},
      {0x80, SixteenColours, false, {0, 0, false, false, false, true}},
      {0x08, SixteenColours, false, {8, 0, false, false, false, false}},
      {0x44, EightColours, false, {1, 1, false, false, false, true}},
      // White on black in the terminal's own colours; bright white stays.
      {0x07, EightColours, true, {-1, -1, false, false, false, false}},
      {0x0F, EightColours, true, {-1, -1, true, false, false, false}},
      {0x0F, SixteenColours, true, {15, -1, false, false, false, false}},
      {0x70, SixteenColours, true, {0, 7, false, false, false, false}},
      {0x17, SixteenColours, true, {-1, 4, false, false, false, false}},
      {0x07, Monochrome, true, {-1, -1, false, false, false, false}},
  };
  for (const auto& c : cases) {
    const CellLook look = LookOf(c.attribute, c.palette, c.ownColours);
    // int{} keeps the attribute from printing as a character, and std::dec comes back before the
    // colours so that -1 does not print as ffffffff.
    EXPECT_EQ(look, c.look)
        << std::hex << int{c.attribute} << " in palette "
        << static_cast<int>(c.palette) << ": " << std::dec << look.foreground
        << " on " << look.background << " bold " << look.bold << " blink "
        << look.blink << " reverse " << look.reverse << " blank " << look.blank;
  }
}

// A glyph the locale cannot show one column wide becomes its stand-in.
TEST(CellLook, GlyphsInTheLocale) {
  // Copied, since a later setlocale call may overwrite the text its result points to.
  const std::string before = std::setlocale(LC_CTYPE, nullptr);
  ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  EXPECT_EQ(WideGlyph('A'), L'A');
  EXPECT_EQ(WideGlyph(0xC9), L'\u2554');  // a frame corner
  EXPECT_EQ(WideGlyph(0x07), L'\u2022');  // the bullet of code 7
  EXPECT_EQ(WideGlyph(0), L' ');
  std::setlocale(LC_CTYPE, "C");
  EXPECT_EQ(WideGlyph(0xC9), L'+');
  EXPECT_EQ(WideGlyph(0x07), L'*');
  std::setlocale(LC_CTYPE, before.c_str());
}

}  // namespace
}  // namespace vantrel
