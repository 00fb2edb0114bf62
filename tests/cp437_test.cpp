#include "platform/cp437.h"

#include <gtest/gtest.h>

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
      {201, {TopLeft, '+'}},    {187, {TopRight, '+'}},
      {200, {BottomLeft, '+'}}, {188, {BottomRight, '+'}},
      {205, {Horizontal, '-'}}, {186, {Vertical, '|'}},
      {218, {TopLeft, '+'}},    {191, {TopRight, '+'}},
      {192, {BottomLeft, '+'}}, {217, {BottomRight, '+'}},
      {196, {Horizontal, '-'}}, {179, {Vertical, '|'}},
      {195, {TeeRight, '+'}},   {204, {TeeRight, '+'}},
      {180, {TeeLeft, '+'}},    {185, {TeeLeft, '+'}},
      {194, {TeeDown, '+'}},    {203, {TeeDown, '+'}},
      {193, {TeeUp, '+'}},      {202, {TeeUp, '+'}},
      {197, {Cross, '+'}},      {206, {Cross, '+'}},
      {213, {TopLeft, '+'}},    {183, {TopRight, '+'}},  // mixed lines
      {'A', {None, 'A'}},       {' ', {None, ' '}},
      {0, {None, ' '}},         {255, {None, ' '}},
      {27, {None, '<'}},        {24, {None, '^'}},
      {7, {None, '*'}},         {13, {None, '?'}},
      {127, {None, '?'}},       {130, {None, 'e'}},
      {128, {None, 'C'}},       {154, {None, 'U'}},
      {176, {None, '#'}},       {219, {None, '#'}},
      {225, {None, 'B'}},       {241, {None, '+'}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Cp437ToAscii(c.code), c.glyph) << "code " << int{c.code};
  }
  for (int code = 0; code < 256; ++code) {
    const char ascii = Cp437ToAscii(static_cast<uint8_t>(code)).ascii;
    EXPECT_TRUE(ascii >= 32 && ascii < 127) << "code " << code;
  }
}

}  // namespace
}  // namespace vantrel
