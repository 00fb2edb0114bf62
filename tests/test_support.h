// Helpers for the tests that run the program from its title screen: key
// scripts, runs to the end or to the next wait, screen rows, picture files
// with known dots and the printer bytes their labels must give.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "job/program.h"
#include "platform/host/cp437.h"
#include "platform/keys.h"
#include "platform/memory/memory_terminal.h"
#include "platform/memory/test_machine.h"

namespace vantrel::test {

inline const KeyValue enterKey(1, keyEnter);
inline const KeyValue escKey(1, keyEsc);
inline const KeyValue upKey = ExtendedKey(scan::up);
inline const KeyValue downKey = ExtendedKey(scan::down);

inline const std::string resetBytes = "\x1b@";
inline const std::string lineSpacingBytes = "\x1b\x41\x04";

// Each key a batch of its own.
inline void Keys(TestMachine& tm, std::initializer_list<KeyValue> keys) {
  for (const KeyValue& key : keys) tm.terminal.Type(key);
}

// Typed into a field and ended with Enter.
inline void Answer(TestMachine& tm, std::string_view text) {
  tm.terminal.TypeText(text);
  tm.terminal.Type(enterKey);
}

// Runs the program to its end; every scripted key must have been used.
inline int RunToEnd(TestMachine& tm) {
  const int exitCode = RunProgram(tm.machine);
  EXPECT_FALSE(tm.terminal.KeysLeft()) << "the program ended early";
  return exitCode;
}

// Runs the program until it waits for a key that the script does not have,
// so the screen can be looked at as the user sees it there.
inline void RunUntilWaiting(TestMachine& tm) {
  try {
    const int exitCode = RunProgram(tm.machine);
    ADD_FAILURE() << "the program ended (exit code " << exitCode
                  << ") instead of waiting for a key";
  } catch (const ScriptExhausted&) {
  }
}

// Row r without its trailing blanks.
inline std::string RowText(const TestMachine& tm, int row) {
  return vantrel::RowText(tm.machine.console(), row);
}

// Text from column `column` of row r, `length` characters.
inline std::string TextAt(const TestMachine& tm, int row, int column,
                          size_t length) {
  return tm.Row(row).substr(column - 1, length);
}

// The screen as the eye sees it: cells written in the colour of their
// background (the hidden listings) show as blanks.
inline std::string VisibleScreen(const TestMachine& tm) {
  std::string text;
  for (int row = 1; row <= screenRows; ++row) {
    std::string line = tm.Row(row);
    for (int column = 1; column <= screenCols; ++column) {
      const uint8_t attr = tm.Attr(row, column);
      if ((attr & 0x0F) == (attr >> 4 & 0x07)) line[column - 1] = ' ';
    }
    line.erase(line.find_last_not_of(' ') + 1);
    text += line;
    if (row < screenRows) text += '\n';
  }
  return text;
}

// Rows top to bottom as the eye sees them and with their attributes: each
// row's 80 cells between bars, in the glyphs code page 437 gives them
// (UTF-8, so a picture in a test reads as the screen), then its attribute
// bytes as runs of hexadecimal values ("07*23 70*32 07*25").
inline std::string ScreenPicture(const TestMachine& tm, int top, int bottom) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  for (int row = top; row <= bottom; ++row) {
    std::string cells = "|";
    for (int column = 1; column <= screenCols; ++column) {
      char32_t glyph = Cp437ToUnicode(
          static_cast<uint8_t>(tm.machine.console().At(row, column).ch));
      if (glyph == 0) glyph = U' ';
      // UTF-8 of one glyph of the basic plane.
      if (glyph < 0x80) {
        cells += static_cast<char>(glyph);
      } else if (glyph < 0x800) {
        cells += static_cast<char>(0xC0 | glyph >> 6);
        cells += static_cast<char>(0x80 | (glyph & 0x3F));
      } else {
        cells += static_cast<char>(0xE0 | glyph >> 12);
        cells += static_cast<char>(0x80 | (glyph >> 6 & 0x3F));
        cells += static_cast<char>(0x80 | (glyph & 0x3F));
      }
    }
    text += cells + "|\n ";
    for (int column = 1; column <= screenCols;) {
      const uint8_t attr = tm.Attr(row, column);
      int run = 1;
      while (column + run <= screenCols && tm.Attr(row, column + run) == attr)
        ++run;
      text += ' ';
      text += digits[attr >> 4];
      text += digits[attr & 15];
      text += "*" + std::to_string(run);
      column += run;
    }
    text += '\n';
  }
  return text;
}

// Rows of a screen picture, each ended by a line break.
inline std::string Rows(std::initializer_list<std::string> rows) {
  std::string text;
  for (const std::string& row : rows) text += row + "\n";
  return text;
}

inline unsigned Beeps(const TestMachine& tm) {
  return tm.machine.console().BeepCount();
}

// From the title screen to the picture set selection: any key, the drive,
// the path (empty: the drive's current directory).
inline void ToSelection(TestMachine& tm, std::string_view drive = "A",
                        std::string_view path = "") {
  Keys(tm, {" "});
  Answer(tm, drive);
  Answer(tm, path);
}

// Pictures and picture files.

constexpr size_t pictureSize = 572;

// Every one of the 572 bytes is `byte`: each dot row repeats its pattern.
inline std::string UniformPicture(uint8_t byte) {
  return std::string(pictureSize, static_cast<char>(byte));
}

inline std::string DatFile(const std::vector<std::string>& pictures) {
  std::string file;
  for (const std::string& picture : pictures) file += picture;
  return file;
}

// Records of 577 bytes; the four leading bytes and the last one are filler
// that must never reach the printer.
inline std::string ShpFile(const std::vector<std::string>& pictures) {
  std::string file;
  for (const std::string& picture : pictures)
    file += std::string("\xEE\xEE\xEE\xEE") + picture + "\xEE";
  return file;
}

// Writes the companion file and a picture file of `count` uniform pictures
// with the bytes first, first + 1, ...
inline void WriteUniformSet(TestMachine& tm, char drive,
                            const std::string& baseName, bool shp, int count,
                            uint8_t first = 1) {
  std::vector<std::string> pictures;
  for (int n = 0; n < count; ++n)
    pictures.push_back(UniformPicture(static_cast<uint8_t>(first + n)));
  tm.WriteFile(drive, baseName + (shp ? ".SDR" : ".NAM"), "names\r\n");
  tm.WriteFile(drive, baseName + (shp ? ".SHP" : ".DAT"),
               shp ? ShpFile(pictures) : DatFile(pictures));
}

// Printer bytes.

using Bands = std::array<std::string, 13>;
using LabelLines = std::array<std::string, 3>;

// The 13 bands of a uniform picture: every dot row the same, so a column
// is either printed on all four pins of the band (F0) or on none.
inline Bands UniformBands(uint8_t pictureByte) {
  std::string band;
  for (int byte = 0; byte < 11; ++byte)
    for (int bit = 7; bit >= 0; --bit)
      band += static_cast<char>((pictureByte >> bit & 1) ? 0xF0 : 0x00);
  Bands bands;
  bands.fill(band);
  return bands;
}

// One label as the printer outputs that make it, one string per output, so
// a failed output can be named by its number. Lines 1 to 3 stand beside
// bands 2, 6 and 10.
inline std::vector<std::string> LabelOutputs(const Bands& bands,
                                             const LabelLines& lines) {
  const std::string lineEnd = "\r\n";
  std::vector<std::string> outputs(3, lineEnd);
  for (int band = 1; band <= 13; ++band) {
    outputs.push_back("\x1b\x4c\x58");
    outputs.back() += '\0';
    outputs.push_back(bands[band - 1]);
    const std::string* text = band == 2    ? &lines[0]
                              : band == 6  ? &lines[1]
                              : band == 10 ? &lines[2]
                                           : nullptr;
    if (text != nullptr && !text->empty()) {
      outputs.insert(outputs.end(), {"\x1b\x45", "    ", *text, "\x1b\x46"});
    }
    outputs.push_back(lineEnd);
  }
  outputs.push_back(lineEnd);
  outputs.push_back(lineEnd);
  return outputs;
}

inline std::string Joined(const std::vector<std::string>& outputs) {
  std::string bytes;
  for (const std::string& output : outputs) bytes += output;
  return bytes;
}

inline std::string LabelBytes(const Bands& bands, const LabelLines& lines) {
  return Joined(LabelOutputs(bands, lines));
}

// Printer bytes as hexadecimal, so a mismatch shows where it lies.
inline std::string Hex(std::string_view bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  for (unsigned char byte : bytes) {
    text += digits[byte >> 4];
    text += digits[byte & 15];
    text += ' ';
  }
  return text;
}

}  // namespace vantrel::test
