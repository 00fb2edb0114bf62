// The 80 x 25 text screen as the program sees it: character and attribute
// byte per cell, a cursor, the current attribute and the cursor's look.
// Both machines use this one model; the host terminal only shows it.
//
// Operations that can fail return an error number (0 = done); the machine
// hands a non-zero number to the armed trap.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vantrel {

constexpr int screenRows = 25;
constexpr int screenCols = 80;

struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;
  bool operator==(const Cell&) const = default;
};

class Console {
 public:
  Console();

  // All 25 rows blank in the current attribute, cursor to 1,1.
  void ClearScreen();
  // Attribute := (bg mod 8) * 16 + fg, fg 16..31 meaning fg - 16 with blink.
  int16_t SetColours(int foreground, int background);
  // 0 leaves that coordinate unchanged.
  int16_t MoveCursor(int row, int column);
  void ShowCursor(bool visible) {
    ++revision_;
    cursorVisible_ = visible;
  }
  int16_t SetCursorShape(int startLine, int stopLine);
  // Fit, wrap, scroll and the control codes 7, 9, 10, 13, 11, 12, 28..31.
  void WriteText(std::string_view text);
  void NewLine();
  void WriteNumber(long long value);
  // Each field (backslash, n blanks, backslash) takes the next text, cut or
  // padded to n + 2 characters; other characters are written as they stand.
  void WriteFormatted(std::string_view format,
                      std::initializer_list<std::string_view> texts);
  void Beep() {
    ++revision_;
    ++beepCount_;
  }

  int CursorRow() const { return cursorRow_; }
  int CursorColumn() const { return cursorCol_; }
  // 0 and error 5 for a cell off the screen.
  int16_t ScreenCharAt(int row, int column, int& code) const;

  // Direct cell access by cell offset 0..1999 (row-major from the top left).
  uint16_t CellWord(int cellOffset) const;
  void SetCellWord(int cellOffset, uint16_t word);

  const Cell& At(int row, int column) const {
    return cells_[(row - 1) * screenCols + (column - 1)];
  }
  // All cells, row by row from the top left.
  const std::array<Cell, screenRows * screenCols>& Cells() const {
    return cells_;
  }
  uint8_t Attribute() const { return attribute_; }
  bool CursorVisible() const { return cursorVisible_; }
  int CursorStart() const { return cursorStart_; }
  int CursorStop() const { return cursorStop_; }
  // Beeps asked for so far; the display sounds the new ones.
  unsigned BeepCount() const { return beepCount_; }
  // Goes up at every change to what the screen shows or sounds, so a
  // display can tell at once that nothing is new.
  unsigned Revision() const { return revision_; }

 private:
  void PutChar(uint8_t ch);
  void LineEnd();
  void ScrollUp();

  std::array<Cell, screenRows * screenCols> cells_{};
  int cursorRow_ = 1;
  int cursorCol_ = 1;
  uint8_t attribute_ = 0x07;
  bool cursorVisible_ = true;
  int cursorStart_ = 6;
  int cursorStop_ = 7;
  unsigned beepCount_ = 0;
  unsigned revision_ = 0;
};

}  // namespace vantrel
