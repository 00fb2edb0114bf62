#include "letters/label_text.h"

#include <algorithm>
#include <vector>

#include "letters/drawn_letters.h"
#include "platform/cp437.h"
#include "platform/utf8.h"

namespace vantrel {

namespace {

constexpr char esc = '\x1B';

// The characters that code page 437 lacks and a national set of ESC R
// holds: the set and the byte that prints it there.
struct NationalCharacter {
  char32_t code;
  char country;
  char byte;
};
constexpr NationalCharacter nationalCharacters[] = {
    {U'\u00D8', 4, '\\'},  // Ø, Denmark I
    {U'\u00F8', 4, '|'},   // ø
    {U'\u00A7', 2, '@'},   // §, Germany
};

const NationalCharacter* FindNational(char32_t code) {
  for (const NationalCharacter& national : nationalCharacters) {
    if (national.code == code) return &national;
  }
  return nullptr;
}

bool InTable(char32_t code) {
  const std::optional<uint8_t> byte = UnicodeToCp437(code);
  return byte && *byte >= 0x80;
}

void AppendImage(std::string& out, const DrawnLetter& letter,
                 LabelPitch pitch) {
  const std::vector<uint16_t> image =
      LetterImage(letter, pitch, Emphasized(pitch));
  const bool ninthPin =
      std::any_of(image.begin(), image.end(),
                  [](uint16_t column) { return column & 0x100; });
  switch (pitch) {
    case LabelPitch::elite:
      out += "\x1B*\x07";  // 144 an inch
      break;
    case LabelPitch::condensed:
      out += "\x1B*\x03";  // 240 an inch
      break;
    case LabelPitch::pica:
      // 120 an inch; the 9-pin image when the letter reaches pin 9.
      out += ninthPin ? "\x1B^\x01" : "\x1BL";
      break;
  }
  out += static_cast<char>(image.size());
  out += '\0';
  for (const uint16_t column : image) {
    // The image's top pin is the command's bit 7.
    unsigned byte = 0;
    for (int pin = 0; pin < 8; ++pin) {
      if (column & (1u << pin)) byte |= 0x80u >> pin;
    }
    out += static_cast<char>(byte);
    if (ninthPin) out += (column & 0x100) ? '\x80' : '\0';
  }
}

}  // namespace

LabelGlyph HowPrinted(char32_t code) {
  if (code >= 0x20 && code < 0x7F) return LabelGlyph::Ascii;
  if (InTable(code)) return LabelGlyph::Table;
  if (FindNational(code) != nullptr) return LabelGlyph::National;
  if (FindDrawnLetter(code) != nullptr) return LabelGlyph::Drawn;
  return LabelGlyph::None;
}

bool NeedsCharacterTable(std::string_view line) {
  for (size_t pos = 0; pos < line.size();) {
    if (line[pos] >= 0x20 && line[pos] < 0x7F) {  // ASCII needs no table
      ++pos;
      continue;
    }
    const Utf8Char decoded = DecodeUtf8(line.substr(pos));
    if (decoded.valid() && InTable(decoded.code)) return true;
    pos += decoded.length > 0 ? decoded.length : 1;
  }
  return false;
}

std::string LabelTextBytes(std::string_view line, LabelPitch pitch) {
  // Most lines are ASCII: their own bytes, as the run sends them.
  if (std::all_of(line.begin(), line.end(),
                  [](char c) { return c >= 0x20 && c < 0x7F; })) {
    return std::string(line);
  }
  std::string out;
  out.reserve(line.size());
  int country = 0;  // the national set switched to, 0 for USA
  for (size_t pos = 0; pos < line.size();) {
    const Utf8Char decoded = DecodeUtf8(line.substr(pos));
    pos += decoded.length > 0 ? decoded.length : 1;
    const char32_t code = decoded.valid() ? decoded.code : U'?';
    const NationalCharacter* national = FindNational(code);
    // Back to USA right after the characters of a national set, so the
    // rest of the line prints as it would without them.
    if (country != 0 && (national == nullptr || national->country != country)) {
      out += {esc, 'R', '\0'};
      country = 0;
    }
    if (national != nullptr) {
      if (country == 0) out += {esc, 'R', national->country};
      country = national->country;
      out += national->byte;
    } else if (code >= 0x20 && code < 0x7F) {
      out += static_cast<char>(code);
    } else if (InTable(code)) {
      out += static_cast<char>(*UnicodeToCp437(code));
    } else if (const DrawnLetter* letter = FindDrawnLetter(code)) {
      AppendImage(out, *letter, pitch);
    } else {
      out += '?';
    }
  }
  if (country != 0) out += {esc, 'R', '\0'};
  return out;
}

}  // namespace vantrel
