// Makes the printer's draft font table from its text art.
//
//   make_font <art file> <output .cpp>
//
// The art holds every character from blank to "~" as a block: "char X"
// ("char space" for the blank), then 9 rows of 11 columns, "#" a dot and
// "." none. The table gives, for each character, its 12 columns as pin
// masks (bit 0 the top pin), the twelfth column blank.
#include <array>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

namespace {

constexpr int rows = 9;
constexpr int drawnColumns = 11;
constexpr int cellColumns = 12;
constexpr int first = ' ';
constexpr int last = '~';

using Glyph = std::array<unsigned, cellColumns>;

int Fail(const std::string& where, const std::string& what) {
  std::cerr << "make_font: " << where << ": " << what << "\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: make_font ART OUTPUT\n";
    return 2;
  }
  std::ifstream art(argv[1]);
  if (!art) return Fail(argv[1], "cannot be read");
  std::map<int, Glyph> glyphs;
  std::string line;
  int lineNumber = 0;
  const std::string file = argv[1];
  while (std::getline(art, line)) {
    ++lineNumber;
    if (line.empty() || line[0] == '#') continue;
    const std::string where = file + ":" + std::to_string(lineNumber);
    if (line.rfind("char ", 0) != 0) return Fail(where, "expected \"char X\"");
    const std::string name = line.substr(5);
    int code = 0;
    if (name == "space") {
      code = ' ';
    } else if (name.size() == 1 && name[0] > ' ' && name[0] <= last) {
      code = static_cast<unsigned char>(name[0]);
    } else {
      return Fail(where, "not a character from blank to ~: " + name);
    }
    if (glyphs.count(code)) return Fail(where, "drawn twice: " + name);
    Glyph glyph{};
    for (int row = 0; row < rows; ++row) {
      ++lineNumber;
      const std::string rowWhere = file + ":" + std::to_string(lineNumber);
      if (!std::getline(art, line)) return Fail(rowWhere, "missing row");
      if (static_cast<int>(line.size()) != drawnColumns ||
          line.find_first_not_of("#.") != std::string::npos) {
        return Fail(rowWhere, "a row is 11 of '#' and '.'");
      }
      for (int column = 0; column < drawnColumns; ++column) {
        if (line[static_cast<size_t>(column)] == '#') {
          glyph[static_cast<size_t>(column)] |= 1u << row;
        }
      }
    }
    glyphs[code] = glyph;
  }
  for (int code = first; code <= last; ++code) {
    if (!glyphs.count(code)) {
      return Fail(file, "character " + std::to_string(code) + " not drawn");
    }
  }
  std::ostringstream out;
  out << "// Made by make_font from " << file << "; do not edit.\n"
      << "#include \"render/font.h\"\n\n"
      << "namespace vantrel::render {\n\n"
      << "const uint16_t draftFont[fontCharacters][fontColumns] = {\n";
  for (int code = first; code <= last; ++code) {
    out << "    {";
    for (int column = 0; column < cellColumns; ++column) {
      out << (column ? ", " : "") << glyphs[code][static_cast<size_t>(column)];
    }
    out << "},\n";
  }
  out << "};\n\n}  // namespace vantrel::render\n";
  std::ofstream output(argv[2]);
  output << out.str();
  if (!output) return Fail(argv[2], "cannot be written");
  return 0;
}
