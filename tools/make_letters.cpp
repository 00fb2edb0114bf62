// Makes the table of drawn letters from their text art.
//
//   make_letters <art file> <output .cpp>
//
// The art holds one block a letter: "char U+XXXX" (the letter itself may
// follow), then 9 rows of 11 or 12 columns, "#" a dot and "." none. The
// table gives, in rising order of code, each letter's 12 columns as pin
// masks, bit 0 the top pin. Two letters with the same dots are refused:
// the renderer tells a drawn letter by its dots alone.
#include <array>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <string>

namespace {

constexpr int rows = 9;
constexpr int columns = 12;

using Glyph = std::array<unsigned, columns>;

int Fail(const std::string& where, const std::string& what) {
  std::cerr << "make_letters: " << where << ": " << what << "\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: make_letters ART OUTPUT\n";
    return 2;
  }
  const std::string file = argv[1];
  std::ifstream art(file);
  if (!art) return Fail(file, "cannot be read");
  std::map<unsigned long, Glyph> letters;
  std::set<Glyph> drawn;
  std::string line;
  int lineNumber = 0;
  while (std::getline(art, line)) {
    ++lineNumber;
    if (line.empty() || line[0] == '#') continue;
    const std::string where = file + ":" + std::to_string(lineNumber);
    if (line.rfind("char U+", 0) != 0 || line.size() < 11) {
      return Fail(where, "expected \"char U+XXXX\"");
    }
    const std::string hex = line.substr(7, 4);
    if (hex.find_first_not_of("0123456789ABCDEF") != std::string::npos) {
      return Fail(where, "expected four hexadecimal digits after U+");
    }
    const unsigned long code = std::stoul(hex, nullptr, 16);
    if (code < 0x80) return Fail(where, "an ASCII character is not drawn");
    Glyph glyph{};
    for (int row = 0; row < rows; ++row) {
      if (!std::getline(art, line)) return Fail(where, "fewer than 9 rows");
      ++lineNumber;
      if (line.size() != 11 && line.size() != 12) {
        return Fail(file + ":" + std::to_string(lineNumber),
                    "a row has 11 or 12 columns");
      }
      for (size_t c = 0; c < line.size(); ++c) {
        if (line[c] == '#') {
          glyph[c] |= 1u << row;
        } else if (line[c] != '.') {
          return Fail(file + ":" + std::to_string(lineNumber),
                      "only '#' and '.'");
        }
      }
    }
    if (!letters.emplace(code, glyph).second) {
      return Fail(where, "drawn twice");
    }
    if (!drawn.insert(glyph).second) {
      return Fail(where, "the same dots as another letter");
    }
  }
  std::ofstream out(argv[2]);
  out << "// Made by make_letters from " << file << "; do not edit.\n"
      << "#include \"letters/drawn_letters.h\"\n\nnamespace vantrel {\n\n"
      << "const DrawnLetter drawnLetterTable[] = {\n";
  for (const auto& [code, glyph] : letters) {
    out << "    {0x" << std::hex << code << std::dec << ", {";
    for (int c = 0; c < columns; ++c) out << (c ? ", " : "") << glyph[c];
    out << "}},\n";
  }
  out << "};\nconst size_t drawnLetterCount = " << letters.size()
      << ";\n\n}  // namespace vantrel\n";
  return out ? 0 : Fail(argv[2], "cannot be written");
}
