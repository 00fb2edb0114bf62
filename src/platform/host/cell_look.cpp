#include "platform/host/cell_look.h"

#include <cwchar>

#include "platform/cp437.h"

namespace vantrel {
namespace {

// PC colour number (blue 1, red 4) to curses colour number (red 1, blue 4).
constexpr short cursesColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr short cursesBlack = 0;
constexpr short cursesWhite = 7;

}  // namespace

Palette PaletteFor(bool hasColours, int colours, const char* noColour) {
  if (!hasColours || colours < 8) return Palette::Monochrome;
  if (noColour != nullptr && *noColour != '\0') return Palette::Monochrome;
  return colours >= 16 ? Palette::SixteenColours : Palette::EightColours;
}

CellLook LookOf(uint8_t attribute, Palette palette, bool ownColours) {
  const int foreground = attribute & 0x07;
  const bool intense = attribute & 0x08;
  const int background = (attribute >> 4) & 0x07;
  CellLook look;
  // The PC shows no text where it is drawn in the colour behind it.
  look.blank = foreground == background && !intense;
  if (palette == Palette::Monochrome) {
    // 07h normal, 70h reverse; nothing at all on black, intense or not.
    if (foreground == 0 && background == 0) {
      look.blank = true;
      return look;
    }
    look.reverse = background != 0;
  } else {
    look.foreground = cursesColour[foreground];
    look.background = cursesColour[background];
    if (ownColours) {
      if (look.foreground == cursesWhite) look.foreground = -1;
      if (look.background == cursesBlack) look.background = -1;
    }
    if (intense && palette == Palette::SixteenColours) {
      look.foreground = static_cast<short>(
          (look.foreground < 0 ? cursesWhite : look.foreground) + 8);
    }
  }
  if (!look.blank) {
    look.bold = intense && (palette != Palette::SixteenColours);
    look.blink = attribute & 0x80;
  }
  return look;
}

wchar_t WideGlyph(uint8_t code) {
  const auto glyph = static_cast<wchar_t>(Cp437ToUnicode(code));
  return wcwidth(glyph) == 1 ? glyph : Cp437ToAscii(code).ascii;
}

}  // namespace vantrel
