#include "platform/plain_letters.h"

#include <array>

namespace vantrel {

namespace {

// U+00C0 to U+00FF; the two signs among them (× and ÷) have no spelling.
constexpr std::array<std::string_view, 64> latin1 = {
    "A", "A", "A", "A", "Ae", "A", "Ae", "C",   // À Á Â Ã Ä Å Æ Ç
    "E", "E", "E", "E", "I",  "I", "I",  "I",   // È É Ê Ë Ì Í Î Ï
    "D", "N", "O", "O", "O",  "O", "Oe", "",    // Ð Ñ Ò Ó Ô Õ Ö ×
    "O", "U", "U", "U", "Ue", "Y", "Th", "ss",  // Ø Ù Ú Û Ü Ý Þ ß
    "a", "a", "a", "a", "ae", "a", "ae", "c",   // à á â ã ä å æ ç
    "e", "e", "e", "e", "i",  "i", "i",  "i",   // è é ê ë ì í î ï
    "d", "n", "o", "o", "o",  "o", "oe", "",    // ð ñ ò ó ô õ ö ÷
    "o", "u", "u", "u", "ue", "y", "th", "y",   // ø ù ú û ü ý þ ÿ
};

// Latin Extended-A, in runs that alternate capital and small letter from
// their first code on.
struct LetterRun {
  char32_t first, last;
  std::string_view capital, small;
};

constexpr std::array<LetterRun, 27> extendedA = {{
    {0x100, 0x105, "A", "a"},     {0x106, 0x10D, "C", "c"},
    {0x10E, 0x111, "D", "d"},     {0x112, 0x11B, "E", "e"},
    {0x11C, 0x123, "G", "g"},     {0x124, 0x127, "H", "h"},
    {0x128, 0x131, "I", "i"},     {0x132, 0x133, "IJ", "ij"},
    {0x134, 0x135, "J", "j"},     {0x136, 0x137, "K", "k"},
    {0x138, 0x138, "k", "k"},     {0x139, 0x142, "L", "l"},
    {0x143, 0x148, "N", "n"},     {0x149, 0x149, "n", "n"},
    {0x14A, 0x14B, "N", "n"},     {0x14C, 0x151, "O", "o"},
    {0x152, 0x153, "Oe", "oe"},   {0x154, 0x159, "R", "r"},
    {0x15A, 0x161, "S", "s"},     {0x162, 0x167, "T", "t"},
    {0x168, 0x173, "U", "u"},     {0x174, 0x175, "W", "w"},
    {0x176, 0x177, "Y", "y"},     {0x178, 0x178, "Y", "Y"},
    {0x179, 0x17E, "Z", "z"},     {0x17F, 0x17F, "s", "s"},
    {0x1E9E, 0x1E9E, "SS", "SS"},  // capital sharp s
}};

}  // namespace

std::string_view PlainSpelling(char32_t c) {
  if (c < 0xC0) return {};  // ASCII and the signs before the letters
  if (c <= 0xFF) return latin1[c - 0xC0];
  for (const LetterRun& run : extendedA) {
    if (c >= run.first && c <= run.last) {
      return (c - run.first) % 2 == 0 ? run.capital : run.small;
    }
  }
  return {};
}

}  // namespace vantrel
