// UTF-8 one code point at a time: the one decoder and encoder of the
// program, so that typed keys, address lists, picture names and command
// lines all refuse the same sequences.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vantrel {

constexpr char32_t replacementCharacter = U'\uFFFD';

enum class Utf8Status {
  Valid,
  Invalid,    // no code point starts here
  Truncated,  // good so far, but the bytes end inside the sequence
};

struct Utf8Char {
  char32_t code = replacementCharacter;  // U+FFFD unless valid
  size_t length = 0;
  Utf8Status status = Utf8Status::Truncated;

  bool valid() const { return status == Utf8Status::Valid; }
};

// The code point that bytes start with. Overlong forms, the surrogates
// U+D800 to U+DFFF, values above U+10FFFF, a continuation byte without its
// lead and a lead without enough continuation bytes are Invalid. length:
// 1 to 4 when valid; for Invalid the bad stretch to skip, the longest start
// of a sequence that could have been good (at least 1 byte), so a caller
// that skips it replaces each stretch once; for Truncated all of bytes
// (0 when bytes is empty).
Utf8Char DecodeUtf8(std::string_view bytes);

// Whether byte continues a sequence (10xxxxxx) rather than starting one.
constexpr bool IsUtf8Continuation(char byte) {
  return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// The characters of text as a line shows them: its bytes that start a
// sequence.
size_t CodePointCount(std::string_view text);

// code as UTF-8 at the end of out; a surrogate, or a value above U+10FFFF,
// as U+FFFD.
void AppendUtf8(std::string& out, char32_t code);

}  // namespace vantrel
