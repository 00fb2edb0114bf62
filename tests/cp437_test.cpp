#include "platform/host/cp437.h"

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

}  // namespace
}  // namespace vantrel
