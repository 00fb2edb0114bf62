// How a screen cell looks on a terminal: its attribute byte as the colours
// and video attributes of the terminal's palette, and its code page 437
// code as a glyph the locale can show.
#pragma once

#include <cstdint>

namespace vantrel {

// The colours a terminal shows: none (fewer than 8, or NO_COLOR set to
// anything but empty), 8 with bold for the bright ones, or 16.
enum class Palette { Monochrome, EightColours, SixteenColours };
Palette PaletteFor(bool hasColours, int colours, const char* noColour);

// Colours are curses colour numbers (red 1, blue 4, bright ones 8 up); -1 is
// the terminal's own, as in monochrome, where the background shows as
// reverse video. A blank cell shows no glyph: its text would not be seen on
// the PC either.
struct CellLook {
  short foreground = -1;
  short background = -1;
  bool bold = false;
  bool blink = false;
  bool reverse = false;
  bool blank = false;
  bool operator==(const CellLook&) const = default;
};

// ownColours: the terminal's own colours stand for white text and a black
// background, so normal text needs no colour changes around it.
CellLook LookOf(uint8_t attribute, Palette palette, bool ownColours);

// The glyph of code in a UTF-8 locale: its own where the locale shows it
// one column wide, else its ASCII stand-in (a wider one would shift the
// row).
wchar_t WideGlyph(uint8_t code);

}  // namespace vantrel
