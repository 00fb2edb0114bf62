// The one UTF-8 decoder and encoder: what it takes, what it refuses, and
// how much of a bad stretch it skips.
#include "platform/utf8.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace vantrel {
namespace {

constexpr Utf8Status valid = Utf8Status::Valid;
constexpr Utf8Status invalid = Utf8Status::Invalid;
constexpr Utf8Status truncated = Utf8Status::Truncated;

TEST(Utf8Test, DecodesValidSequencesAndRefusesTheRest) {
  const struct {
    std::string bytes;
    char32_t code;  // for the valid ones
    size_t length;
    Utf8Status status;
  } cases[] = {
      // Each length at both of its ends.
      {"A", U'A', 1, valid},
      {std::string(1, '\0'), 0, 1, valid},
      {"\x7F", 0x7F, 1, valid},
      {"\xC2\x80", 0x80, 2, valid},
      {"\xDF\xBF", 0x7FF, 2, valid},
      {"\xE0\xA0\x80", 0x800, 3, valid},
      {"\xEF\xBF\xBF", 0xFFFF, 3, valid},
      {"\xF0\x90\x80\x80", 0x10000, 4, valid},
      {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4, valid},
      // Next to the surrogates, and what follows is not part of it.
      {"\xED\x9F\xBF", 0xD7FF, 3, valid},
      {"\xEE\x80\x80", 0xE000, 3, valid},
      {"\xC3\xA9xyz", 0xE9, 2, valid},
      // Overlong forms: only the lead is the bad stretch.
      {"\xC0\x80", 0, 1, invalid},
      {"\xC1\xBF", 0, 1, invalid},
      {"\xE0\x80\x80", 0, 1, invalid},
      {"\xE0\x9F\xBF", 0, 1, invalid},
      {"\xF0\x80\x80\x80", 0, 1, invalid},
      {"\xF0\x8F\xBF\xBF", 0, 1, invalid},
      // Surrogates.
      {"\xED\xA0\x80", 0, 1, invalid},
      {"\xED\xBF\xBF", 0, 1, invalid},
      // Above U+10FFFF, and leads that start nothing.
      {"\xF4\x90\x80\x80", 0, 1, invalid},
      {"\xF5\x80\x80\x80", 0, 1, invalid},
      {"\xFF", 0, 1, invalid},
      // A stray continuation byte.
      {"\x80", 0, 1, invalid},
      {"\xBF\x41", 0, 1, invalid},
      // Broken off by a byte that cannot continue: the good start goes.
      {"\xC3"
       "A",
       0, 1, invalid},
      {"\xE2\x82"
       "A",
       0, 2, invalid},
      {"\xF0\x9F\x98"
       "A",
       0, 3, invalid},
      {"\xE2\x82\xC3\xA9", 0, 2, invalid},
      // The bytes end inside a sequence that is good so far.
      {"", 0, 0, truncated},
      {"\xC3", 0, 1, truncated},
      {"\xE2\x82", 0, 2, truncated},
      {"\xF0\x9F\x98", 0, 3, truncated},
      {"\xF4\x8F", 0, 2, truncated},
  };
  for (const auto& c : cases) {
    std::string hex;
    for (const char byte : c.bytes) {
      hex += " " + std::to_string(static_cast<unsigned char>(byte));
    }
    SCOPED_TRACE("bytes" + hex);
    const Utf8Char decoded = DecodeUtf8(c.bytes);
    EXPECT_EQ(decoded.status, c.status);
    EXPECT_EQ(decoded.length, c.length);
    EXPECT_EQ(decoded.code, c.status == valid ? c.code : U'\uFFFD');
  }
}

TEST(Utf8Test, EncodesEveryCodePointSoThatItDecodesBack) {
  for (char32_t code = 0; code <= 0x10FFFF; ++code) {
    if (code == 0xD800) code = 0xE000;
    std::string bytes;
    AppendUtf8(bytes, code);
    const Utf8Char decoded = DecodeUtf8(bytes);
    ASSERT_TRUE(decoded.valid()) << std::hex << static_cast<uint32_t>(code);
    ASSERT_EQ(decoded.code, code);
    ASSERT_EQ(decoded.length, bytes.size());
  }
  std::string out = "x";
  AppendUtf8(out, U'\u00E9');
  AppendUtf8(out, 0x1F600);
  EXPECT_EQ(out, "x\xC3\xA9\xF0\x9F\x98\x80");
  // Nothing that stands for no character is ever written.
  for (const char32_t bad : {char32_t{0xD800}, char32_t{0xDFFF},
                             char32_t{0x110000}, char32_t{0xFFFFFFFF}}) {
    std::string replaced;
    AppendUtf8(replaced, bad);
    EXPECT_EQ(replaced, "\xEF\xBF\xBD")
        << std::hex << static_cast<uint32_t>(bad);
  }
}

}  // namespace
}  // namespace vantrel
