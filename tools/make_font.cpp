// Makes the printer's draft font table from its text art.
//
//   make_font <draft art> <script art> <output .cpp>
//
// The art holds every character from blank to "~" and from 0x80 to 0xFF
// as a block: "char X" ("char space" for the blank, "char 0xHH" for a code
// outside blank to "~"), then 9 rows of 11 columns, "#" a dot and "."
// none; a block may have 12 rows (reaching down to the next 1/6-inch line)
// and 12 columns (reaching the next cell). The table gives, for each of
// the 256 codes, its 12 columns as pin masks (bit 0 the top pin); a code
// not drawn is blank.
//
// It also makes the letter-quality font from the draft: twice as fine
// both ways (24 columns 1/240 inch apart, 18 rows half a pin apart, as the
// printer's two passes half a dot apart place them), each draft dot a
// block of four, and the dots of a stroke that the draft leaves apart for
// its print head (a gap in a row, a step across a diagonal) joined by the
// line between them. Frame pieces keep their draft form.
//
// The script art holds the glyphs of superscript and subscript in the
// same way, 7 rows a character, for every character of the draft but the
// frame pieces, which are never made smaller; their letter-quality form
// is made from them as the draft's is.
#include <array>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <utility>

namespace {

constexpr int rows = 9;
constexpr int tallRows = 12;
constexpr int scriptRows = 7;
constexpr int drawnColumns = 11;
constexpr int cellColumns = 12;
constexpr int first = ' ';
constexpr int last = '~';

constexpr int fineColumns = 2 * cellColumns;
constexpr int fineRows = 2 * rows;

using Glyph = std::array<unsigned, cellColumns>;
using FineGlyph = std::array<unsigned long, fineColumns>;

bool Dot(const Glyph& glyph, int column, int row) {
  return column >= 0 && column < cellColumns && row >= 0 && row < rows &&
         (glyph[static_cast<size_t>(column)] >> row & 1u);
}

void SetFine(FineGlyph& fine, int column, int row) {
  if (column >= 0 && column < fineColumns && row >= 0 && row < fineRows) {
    fine[static_cast<size_t>(column)] |= 1ul << row;
  }
}

// The line between the fine blocks of two draft dots, drawn with a block
// of their size, so that a stroke keeps its weight where it is joined.
void Join(FineGlyph& fine, int c1, int r1, int c2, int r2) {
  const int steps = 4;
  for (int s = 0; s <= steps; ++s) {
    // The block's corner s/steps of the way, to the nearest fine dot.
    const int x = (2 * c1 * (steps - s) + 2 * c2 * s + steps / 2) / steps;
    const int y = (2 * r1 * (steps - s) + 2 * r2 * s + steps / 2) / steps;
    for (int k = 0; k < 4; ++k) SetFine(fine, x + k % 2, y + k / 2);
  }
}

FineGlyph LetterQuality(const Glyph& draft) {
  FineGlyph fine{};
  for (int c = 0; c < cellColumns; ++c) {
    for (int r = 0; r < rows; ++r) {
      if (!Dot(draft, c, r)) continue;
      for (const auto& [dc, dr] :
           {std::pair{2, 0}, {1, 1}, {-1, 1}, {2, 1}, {-2, 1}}) {
        const int c2 = c + dc, r2 = r + dr;
        if (!Dot(draft, c2, r2)) continue;
        // Joined already when a dot sits at the elbow between them.
        const int middle = c + dc / 2;
        const bool elbow =
            dr != 0 && (Dot(draft, c2, r) || Dot(draft, c, r2) ||
                        (middle != c &&
                         (Dot(draft, middle, r) || Dot(draft, middle, r2))));
        if (!elbow) Join(fine, c, r, c2, r2);
      }
      for (int k = 0; k < 4; ++k) SetFine(fine, 2 * c + k % 2, 2 * r + k / 2);
    }
  }
  return fine;
}

bool FramePiece(int code) { return code >= 0xB0 && code <= 0xDF; }

int Fail(const std::string& where, const std::string& what) {
  std::cerr << "make_font: " << where << ": " << what << "\n";
  return 1;
}

// Reads the blocks of an art file, each of shortRows or longRows rows;
// 0 when all is well.
int ReadArt(const std::string& file, int shortRows, int longRows,
            std::map<int, Glyph>& glyphs) {
  const std::string rowCount =
      "a character has " + std::to_string(shortRows) +
      (longRows != shortRows ? " or " + std::to_string(longRows) : "") +
      " rows";
  std::ifstream art(file);
  if (!art) return Fail(file, "cannot be read");
  std::string line;
  int lineNumber = 0;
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
    } else if (name.size() == 4 && name.rfind("0x", 0) == 0 &&
               name.find_first_not_of("0123456789ABCDEF", 2) ==
                   std::string::npos) {
      code = std::stoi(name.substr(2), nullptr, 16);
    } else {
      return Fail(where, "not a character from blank to ~ nor 0xHH: " + name);
    }
    if (glyphs.count(code)) return Fail(where, "drawn twice: " + name);
    Glyph glyph{};
    int row = 0;
    size_t width = 0;
    for (; row < longRows; ++row) {
      const std::string rowWhere = file + ":" + std::to_string(lineNumber + 1);
      if (!std::getline(art, line) || line.empty()) {
        if (row == shortRows) break;
        return Fail(rowWhere, rowCount);
      }
      ++lineNumber;
      if (width == 0) width = line.size();
      if ((width != drawnColumns && width != cellColumns) ||
          line.size() != width ||
          line.find_first_not_of("#.") != std::string::npos) {
        return Fail(rowWhere, "a row is 11 or 12 of '#' and '.', all alike");
      }
      for (size_t column = 0; column < width; ++column) {
        if (line[column] == '#') glyph[column] |= 1u << row;
      }
    }
    if (row == longRows && std::getline(art, line)) {
      ++lineNumber;
      if (!line.empty()) {
        return Fail(file + ":" + std::to_string(lineNumber), rowCount);
      }
    }
    glyphs[code] = glyph;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: make_font DRAFT-ART SCRIPT-ART OUTPUT\n";
    return 2;
  }
  const std::string file = argv[1];
  const std::string scriptFile = argv[2];
  std::map<int, Glyph> glyphs;
  if (ReadArt(file, rows, tallRows, glyphs) != 0) return 1;
  std::map<int, Glyph> scripts;
  if (ReadArt(scriptFile, scriptRows, scriptRows, scripts) != 0) return 1;
  for (int code = first; code < 256; ++code) {
    if (code != last + 1 && !glyphs.count(code)) {
      return Fail(file, "character " + std::to_string(code) + " not drawn");
    }
  }
  for (const auto& [code, glyph] : glyphs) {
    if (!FramePiece(code) && !scripts.count(code)) {
      return Fail(scriptFile,
                  "character " + std::to_string(code) + " not drawn");
    }
  }
  for (const auto& [code, glyph] : scripts) {
    if (FramePiece(code) || !glyphs.count(code)) {
      return Fail(scriptFile,
                  "character " + std::to_string(code) + " has no script form");
    }
  }
  std::ostringstream out;
  out << "// Made by make_font from " << file << " and " << scriptFile
      << "; do not edit.\n"
      << "#include \"render/font.h\"\n\n"
      << "namespace vantrel::render {\n\n"
      << "const uint16_t draftFont[fontCharacters][fontColumns] = {\n";
  for (int code = 0; code < 256; ++code) {
    out << "    {";
    for (int column = 0; column < cellColumns; ++column) {
      out << (column ? ", " : "") << glyphs[code][static_cast<size_t>(column)];
    }
    out << "},\n";
  }
  out << "};\n\n"
      << "const uint32_t letterQualityFont[fontCharacters][lqColumns] = {\n";
  for (int code = 0; code < 256; ++code) {
    const FineGlyph fine =
        FramePiece(code) ? FineGlyph{} : LetterQuality(glyphs[code]);
    out << "    {";
    for (int column = 0; column < fineColumns; ++column) {
      out << (column ? ", " : "") << fine[static_cast<size_t>(column)];
    }
    out << "},\n";
  }
  out << "};\n\n"
      << "const uint16_t scriptFont[fontCharacters][fontColumns] = {\n";
  for (int code = 0; code < 256; ++code) {
    out << "    {";
    for (int column = 0; column < cellColumns; ++column) {
      out << (column ? ", " : "") << scripts[code][static_cast<size_t>(column)];
    }
    out << "},\n";
  }
  out << "};\n\n"
      << "const uint32_t letterQualityScriptFont[fontCharacters][lqColumns] = "
         "{\n";
  for (int code = 0; code < 256; ++code) {
    const FineGlyph fine = LetterQuality(scripts[code]);
    out << "    {";
    for (int column = 0; column < fineColumns; ++column) {
      out << (column ? ", " : "") << fine[static_cast<size_t>(column)];
    }
    out << "},\n";
  }
  out << "};\n\n}  // namespace vantrel::render\n";
  std::ofstream output(argv[3]);
  output << out.str();
  if (!output) return Fail(argv[3], "cannot be written");
  return 0;
}
