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

}  // namespace
}  // namespace vantrel
