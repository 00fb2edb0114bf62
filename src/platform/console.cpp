// The cells are held row by row from the top left: cell offset 80 * (row
// - 1) + (column - 1), rows and columns counting from 1 as the program
// does. Every change moves revision_ on, so a terminal can tell an
// unchanged screen without comparing it.
#include "platform/console.h"

#include <algorithm>
#include <string>

#include "platform/error_numbers.h"

namespace vantrel {

namespace {

// Checks nothing, so row and column must already be in range; row 2, column 1 gives 80.
int Offset(int row, int column) {
  return (row - 1) * screenCols + (column - 1);
}

}  // namespace

Console::Console() { ClearScreen(); }

void Console::ClearScreen() {
  ++revision_;
  cells_.fill(Cell{' ', attribute_});
  cursorRow_ = 1;
  cursorCol_ = 1;
}

int16_t Console::SetColours(int foreground, int background) {
  if (foreground < 0 || foreground > 31 || background < 0 || background > 15)
    return errorIllegalFunctionCall;
  // Blink takes the attribute's top bit, so backgrounds 8 to 15 fold onto 0 to 7. Foreground 20 on
  // background 1 gives 0x80 | 0x10 | 0x04 = 0x94.
  const int blink = foreground >= 16 ? 0x80 : 0;
  attribute_ =
      static_cast<uint8_t>(blink | (background % 8) << 4 | (foreground % 16));
  // revision_ stays put because cells already written keep their attribute; the new one shows from
  // the next write, clear or scroll.
  return 0;
}

int16_t Console::MoveCursor(int row, int column) {
  if (row < 0 || row > screenRows || column < 0 || column > screenCols)
    return errorIllegalFunctionCall;
  ++revision_;
  if (row != 0) cursorRow_ = row;
  if (column != 0) cursorCol_ = column;
  return 0;
}

int16_t Console::SetCursorShape(int startLine, int stopLine) {
  if (startLine < 0 || startLine > 31 || stopLine < 0 || stopLine > 31)
    return errorIllegalFunctionCall;
  ++revision_;
  cursorStart_ = startLine;
  cursorStop_ = stopLine;
  return 0;
}

void Console::ScrollUp() {
  // Rows 1 to 24 move up; row 25 is never part of the scroll.
  std::copy(cells_.begin() + screenCols, cells_.begin() + 24 * screenCols,
            cells_.begin());
  std::fill(cells_.begin() + 23 * screenCols, cells_.begin() + 24 * screenCols,
            Cell{' ', attribute_});
}

void Console::LineEnd() {
  ++revision_;
  // A line ended on row 25 also scrolls the rows above it and puts the cursor on row 24, leaving
  // row 25 as it was.
  if (cursorRow_ >= 24) {
    ScrollUp();
    cursorRow_ = 24;
  } else {
    ++cursorRow_;
  }
  cursorCol_ = 1;
}

void Console::NewLine() { LineEnd(); }

void Console::PutChar(uint8_t ch) {
  ++revision_;
  switch (ch) {
    case 7:
      Beep();
      return;
    case 9:
      // Blanks up to the next tab stop (columns 9, 17, ...).
      do {
        // These blanks overwrite cells and can wrap. From column 5 four are written, up to column
        // 9; from column 73 on the last one wraps to column 1, itself a stop, which ends the loop.
        PutChar(' ');
      } while ((cursorCol_ - 1) % 8 != 0);
      return;
    case 10:
    case 13:
      LineEnd();
      return;
    case 11:
      cursorRow_ = 1;
      cursorCol_ = 1;
      return;
    case 12:
      ClearScreen();
      return;
    case 28:
      if (cursorCol_ < screenCols) ++cursorCol_;
      return;
    case 29:
      if (cursorCol_ > 1) --cursorCol_;
      return;
    case 30:
      if (cursorRow_ > 1) --cursorRow_;
      return;
    case 31:
      if (cursorRow_ < screenRows) ++cursorRow_;
      return;
    default:
      break;
  }
  cells_[Offset(cursorRow_, cursorCol_)] = Cell{ch, attribute_};
  // Wraps at once, not at the next character, so writing column 80 of row 24 already scrolls.
  if (cursorCol_ == screenCols)
    LineEnd();
  else
    ++cursorCol_;
}

void Console::WriteText(std::string_view text) {
  // The whole length is tested once, control codes included: at column 75 seven characters give 74
  // + 7 = 81 and start a new line, while six stay.
  if ((cursorCol_ - 1) + static_cast<int>(text.size()) > screenCols) LineEnd();
  for (char c : text) PutChar(static_cast<uint8_t>(c));
}

void Console::WriteNumber(long long value) {
  std::string text = value < 0 ? "-" : " ";
  // Negated as unsigned, since the lowest long long has no positive counterpart and a signed
  // negation would overflow.
  const unsigned long long magnitude =
      value < 0 ? 0ULL - static_cast<unsigned long long>(value)
                : static_cast<unsigned long long>(value);
  text += std::to_string(magnitude);
  text += ' ';
  WriteText(text);
}

void Console::WriteFormatted(std::string_view format,
                             std::initializer_list<std::string_view> texts) {
  std::string out;
  auto next = texts.begin();
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '\\') {
      // A backslash without a partner after the blanks is written as it stands. Two blanks between
      // give j - i + 1 = 4, so ABCDEF is cut to ABCD; once texts runs out, a field is all blanks.
      size_t j = i + 1;
      while (j < format.size() && format[j] == ' ') ++j;
      if (j < format.size() && format[j] == '\\') {
        const size_t width = j - i + 1;
        std::string field;
        if (next != texts.end()) field = std::string(*next++);
        field.resize(width, ' ');
        out += field;
        i = j;
        continue;
      }
    }
    out += format[i];
  }
  WriteText(out);
}

int16_t Console::ScreenCharAt(int row, int column, int& code) const {
  if (row < 1 || row > screenRows || column < 1 || column > screenCols) {
    code = 0;
    return errorIllegalFunctionCall;
  }
  code = At(row, column).ch;
  return 0;
}

// The character is the low byte and the attribute the high one: A in 0x07 reads as 0x0741.
uint16_t Console::CellWord(int cellOffset) const {
  const Cell& cell = cells_[cellOffset];
  return static_cast<uint16_t>(cell.ch | cell.attr << 8);
}

void Console::SetCellWord(int cellOffset, uint16_t word) {
  ++revision_;
  cells_[cellOffset] =
      Cell{static_cast<uint8_t>(word & 0xFF), static_cast<uint8_t>(word >> 8)};
}

}  // namespace vantrel
