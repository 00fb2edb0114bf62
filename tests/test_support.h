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
#include <utility>
#include <vector>

#include "job/program.h"
#include "platform/cp437.h"
#include "platform/keys.h"
#include "platform/memory/memory_terminal.h"
#include "platform/memory/test_machine.h"
#include "platform/utf8.h"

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
      AppendUtf8(cells, glyph);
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

// One label read back from a printer stream.
struct PrintedLabel {
  Bands bands;
  LabelLines lines;  // the texts beside bands 2, 6 and 10
  bool operator==(const PrintedLabel&) const = default;
};

// Reads the labels of a printer stream, from `at` on: each label three line
// ends, thirteen band lines (the graphics prefix, 88 band bytes, then
// nothing or four blanks and the text emphasized, and a line end), two line
// ends. Anything else fails the test and ends the reading.
inline std::vector<PrintedLabel> ReadLabels(std::string_view bytes,
                                            size_t at = 0) {
  const std::string lineEnd = "\r\n", prefix("\x1bLX\0", 4);
  const std::string emphasisOn =
                        "\x1b"
                        "E    ",
                    emphasisOff =
                        "\x1b"
                        "F";
  std::vector<PrintedLabel> labels;
  const auto take = [&](std::string_view expected) {
    if (bytes.substr(at, expected.size()) != expected) return false;
    at += expected.size();
    return true;
  };
  while (at < bytes.size()) {
    const size_t number = labels.size() + 1;
    PrintedLabel label;
    if (!take(lineEnd + lineEnd + lineEnd)) {
      ADD_FAILURE() << "label " << number << ": no top margin at " << at;
      return labels;
    }
    for (int band = 1; band <= 13; ++band) {
      if (!take(prefix) || at + 88 > bytes.size()) {
        ADD_FAILURE() << "label " << number << ", band " << band;
        return labels;
      }
      label.bands[band - 1] = std::string(bytes.substr(at, 88));
      at += 88;
      const size_t end = bytes.find(lineEnd, at);
      if (end == std::string_view::npos) {
        ADD_FAILURE() << "label " << number << ", band " << band
                      << ": no line end";
        return labels;
      }
      std::string_view text = bytes.substr(at, end - at);
      at = end + lineEnd.size();
      if (text.empty()) continue;
      const int line = band == 2 ? 0 : band == 6 ? 1 : band == 10 ? 2 : -1;
      if (line < 0 || !text.starts_with(emphasisOn) ||
          !text.ends_with(emphasisOff)) {
        ADD_FAILURE() << "label " << number << ", band " << band
                      << ": unexpected bytes after the band";
        return labels;
      }
      text.remove_prefix(emphasisOn.size());
      text.remove_suffix(emphasisOff.size());
      label.lines[static_cast<size_t>(line)] = std::string(text);
    }
    if (!take(lineEnd + lineEnd)) {
      ADD_FAILURE() << "label " << number << ": no bottom margin";
      return labels;
    }
    labels.push_back(label);
  }
  return labels;
}

// The labels of a whole job's stream: the reset and the line spacing must
// come first.
inline std::vector<PrintedLabel> ReadJob(std::string_view bytes) {
  const std::string start = resetBytes + lineSpacingBytes;
  if (!bytes.starts_with(start)) {
    ADD_FAILURE() << "the job does not start with the reset and the spacing";
    return {};
  }
  return ReadLabels(bytes, start.size());
}

// The bytes of one label, as ReadLabels reads them, for the tests that
// look at a stream cut in the middle of a label.
inline std::string LabelBytes(const Bands& bands, const LabelLines& lines) {
  const std::string lineEnd = "\r\n";
  std::string bytes = lineEnd + lineEnd + lineEnd;
  for (int band = 1; band <= 13; ++band) {
    bytes += std::string("\x1bLX\0", 4) + bands[band - 1];
    const int line = band == 2 ? 0 : band == 6 ? 1 : band == 10 ? 2 : -1;
    if (line >= 0 && !lines[static_cast<size_t>(line)].empty()) {
      bytes +=
          "\x1b"
          "E    " +
          lines[static_cast<size_t>(line)] +
          "\x1b"
          "F";
    }
    bytes += lineEnd;
  }
  return bytes + lineEnd + lineEnd;
}

// The bytes of one label with lines beside the bands given (band, text),
// in band order: a mailing of other than three lines.
inline std::string LabelBytesBeside(
    const Bands& bands,
    const std::vector<std::pair<int, std::string>>& beside) {
  const std::string lineEnd = "\r\n";
  std::string bytes = lineEnd + lineEnd + lineEnd;
  auto next = beside.begin();
  for (int band = 1; band <= 13; ++band) {
    bytes += std::string("\x1bLX\0", 4) + bands[band - 1];
    if (next != beside.end() && next->first == band) {
      bytes +=
          "\x1b"
          "E    " +
          next->second +
          "\x1b"
          "F";
      ++next;
    }
    bytes += lineEnd;
  }
  return bytes + lineEnd + lineEnd;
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
