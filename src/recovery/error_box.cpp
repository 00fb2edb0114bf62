// The box covers rows 8 to 18, columns 24 to 55. Its frame and answer lines
// are built once; each call fills in the message, saves what lies under the
// box, draws over it, and puts it back once an answer has been given.
#include "recovery/error_box.h"

#include <algorithm>
#include <optional>

#include "platform/ascii.h"
#include "toolkit/keyboard.h"

namespace vantrel {
namespace {

constexpr int boxTop = 8, boxLeft = 24, boxRows = 11, boxCols = 32;
constexpr int textTop = 10, textLeft = 25, textRows = 7, textCols = 30;
// The Q, M, R and I of the answer lines, counted from 0.
constexpr size_t hotKeyFirst = 4, hotKeySecond = 17;

constexpr const char* blank = "                              ";

struct Message {
  int16_t number;
  const char* line1;
  const char* line2;
  const char* line3;
};

// Fixed texts: keep them exactly, misspellings included.
constexpr Message messages[] = {
    {1, "       NEXT WITHOUT FOR       ", blank, blank},
    {2, "         SYNTAX ERROR         ", blank, blank},
    {3, "     RETURN WITHOUT GOSUB     ", blank, blank},
    {4, "         OUT OF DATA          ", blank, blank},
    {5, "    ILLEGAL FUNCTION CALL     ", blank, blank},
    {6, "           OVERFLOW           ", blank, blank},
    {7, "        OUT OF MEMORY         ", blank, blank},
    {9, "    SUBSCRIPT OUT OF RANGE    ", blank, blank},
    {10, "     DUPLICATE DEFINITION     ", blank, blank},
    {11, "       DIVISION BY ZERO       ", blank, blank},
    {13, "        TYPE MISMATCH         ", blank, blank},
    {14, "      OUT OF STRING SPACE     ", blank, blank},
    {15, "        STRING TOO LONG       ", blank, blank},
    {16, "  STRING FORMULA TOO COMPLEX  ", blank, blank},
    {17, "   UNDEFINED USER FUNCTION    ", blank, blank},
    {19, "          NO RESUME           ", blank, blank},
    {20, "     RESUME WITHOUT ERROR     ", blank, blank},
    {21, "      UNPRINTABLE ERROR       ", blank, blank},
    {22, "       MISSING OPERAND        ", blank, blank},
    {23, "     LINE BUFFER OVERFLOW     ", blank, blank},
    {24, "        DEVICE TIMEOUT        ", "   CHECK TO SEE IF PRINTER    ",
     "  IS 'ON LINE' and PRESS 'R'  "},
    {25, "         DEVICE FAULT         ", blank, blank},
    {26, "       FOR WITHOUT NEXT       ", blank, blank},
    {27, "         OUT OF PAPER         ", "     CHECK AND SEE IF THE     ",
     "      PRINTER HAS PAPER       "},
    {29, "      WHILE WITHOUT WEND      ", blank, blank},
    {30, "      WEND WITHOUT WHILE      ", blank, blank},
    {50, "        FIELD OVERFLOW        ", blank, blank},
    {51, "        INTERNAL ERROR        ", blank, blank},
    {52, "       BAD FILE NUMBER        ", blank, blank},
    {53, "        FILE NOT FOUND        ", " THE FILE NAME YOU SPECIFIED  ",
     "        CAN'T BE FOUND        "},
    {54, "        BAD FILE MODE         ", blank, blank},
    {55, "      FILE ALREADY OPEN       ", blank, blank},
    {57, "       DEVICE I/O ERROR       ", blank, blank},
    {58, "     FILE ALREADY EXISTS      ", blank, blank},
    {61, "          DISK FULL           ", "     NO ROOM ON THE DISK      ",
     "        FOR MORE FILES        "},
    {62, "        INPUT PAST END        ", blank, blank},
    {63, "      BAD RECORD NUMBER       ", blank, blank},
    {64, "        BAD FILE NAME         ", " YOU USED INVALID CHARACTERS  ",
     "         IN FILE NAME         "},
    {67, "     TOO MANY OPEN FILES      ", "    TOO MANY FILES ARE OPEN   ",
     "          AT ONE TIME         "},
    {68, "      DEVICE UNAVALABLE       ", blank, blank},
    {69, "    COMM. BUFFER OVERFLOW     ", blank, blank},
    {70, "     DISK WRITE PROTECTED     ", " REMOVE THE WRITE PROTECT TAB ",
     " FROM YOUR DISK AND PRESS 'R' "},
    {71, "        DISK NOT READY        ", "  MAKE SURE DISK IS IN DRIVE  ",
     "    AND THE DOOR IS CLOSED    "},
    {72, "       DISK MEDIA ERROR       ", "  MAKE SURE DISK IS INSERTED  ",
     "    PROPERLY AND PRESS 'R'    "},
    {73, "       ADVANCED FEATURE       ", blank, blank},
    {74, "      RENAME ACROSS DISK      ", blank, blank},
    {75, "    PATH/FILE ACCESS ERROR    ", "     CAN'T FIND THE PATH      ",
     "     THAT YOU SPECIFIED       "},
    {76, "        PATH NOT FOUND        ", "     CAN'T FIND THE PATH      ",
     "     THAT YOU SPECIFIED       "},
    {202, "   OUT OF STRING TEMP SPACE   ", blank, blank},
    {203, "  MISMATCHED COMMON VARIABLE  ", blank, blank},
    {204, "  MISMATCHED PROGRAM OPTIONS  ", blank, blank},
    {205, "  MISMATCH PROGRAM REVISIONS  ", blank, blank},
    {206, "     INVALID PROGRAM FILE     ", blank, blank},
    {242, "     STRING MEMORY CORRUPT    ", blank, blank},
    {243, "   CHAIN/RUN from .EXE ONLY   ", blank, blank},
};

uint8_t ColourForMode(int16_t mode) {
  switch (mode) {
    case 1:
    case 3:
    case 4:
    case 6:
    case 8:
    case 9:
    case 10:
    case 13:
    case 14:
    case 15:
    case 16:
      return 0x40;  // black on red
    default:
      return 0x70;  // black on light grey
  }
}

void BuildBox(Machine& machine, ErrorBoxCells& boxCells) {
  int16_t mode = 0;
  GetVideoMode(machine, mode);
  boxCells.boxColour = ColourForMode(mode);
  const char colour = static_cast<char>(boxCells.boxColour);
  const char highlight = boxCells.boxColour == 0x40 ? '\x4E' : '\x07';

  boxCells.hotKeyAttributes.assign(textCols, colour);
  boxCells.hotKeyAttributes[hotKeyFirst] = highlight;
  boxCells.hotKeyAttributes[hotKeySecond] = highlight;

  const std::string bar(textCols, '\xCD');
  const std::string side = "\xBA" + std::string(textCols, ' ') + "\xBA";
  boxCells.frameChars = "\xC9" + bar + "\xBB";
  for (int row = 2; row < boxRows; ++row) boxCells.frameChars += side;
  boxCells.frameChars += "\xC8" + bar + "\xBC";
  boxCells.frameAttributes.assign(boxCells.frameChars.size(), colour);

  boxCells.choiceLines = std::string(blank) + blank +
                         "    Quit    goto Main menu    " +
                         "    Retry        Ignore       ";
  boxCells.boxBuilt = true;
}

// No answer yet for any other key.
std::optional<Choice> ChoiceForKey(const KeyValue& key) {
  if (key.size() != 1) return std::nullopt;
  switch (AsciiUpper(key[0])) {
    case 'Q':
      return Choice::Quit;
    case 'R':
      return Choice::Retry;
    case 'I':
      return Choice::Ignore;
    case 'M':
      return Choice::Menu;
    default:
      return std::nullopt;
  }
}

}  // namespace

std::array<std::string, 3> MessageLines(int16_t errorCode) {
  const auto* found =
      std::find_if(std::begin(messages), std::end(messages),
                   [&](const Message& m) { return m.number == errorCode; });
  if (found == std::end(messages)) {
    return {"            ERROR             ", blank, blank};
  }
  return {found->line1, found->line2, found->line3};
}

// Writes cells directly: the cursor and the current colours stay as the
// failed step left them.
Choice ShowErrorBox(Machine& machine, ScreenAccess& screen,
                    ErrorBoxCells& boxCells, int16_t errorCode) {
  // The colours are chosen once, by the mode of the first call.
  if (!boxCells.boxBuilt) BuildBox(machine, boxCells);

  const auto lines = MessageLines(errorCode);
  const std::string blockChars =
      lines[0] + lines[1] + lines[2] + boxCells.choiceLines;
  const std::string blockAttributes =
      std::string(5 * textCols, static_cast<char>(boxCells.boxColour)) +
      boxCells.hotKeyAttributes + boxCells.hotKeyAttributes;

  // Asked every time, so a mode change since the last box is picked up.
  DetectScreen(machine, screen);
  SaveScreenArea(machine, screen, boxTop, boxLeft, boxRows, boxCols,
                 boxCells.savedChars, boxCells.savedAttributes);
  RestoreScreenArea(machine, screen, boxTop, boxLeft, boxRows, boxCols,
                    boxCells.frameChars, boxCells.frameAttributes);
  RestoreScreenArea(machine, screen, textTop, textLeft, textRows, textCols,
                    blockChars, blockAttributes);

  KeyValue key;
  std::optional<Choice> choice;
  while (!choice) {
    WaitKey(machine, key);
    choice = ChoiceForKey(key);
  }

  RestoreScreenArea(machine, screen, boxTop, boxLeft, boxRows, boxCols,
                    boxCells.savedChars, boxCells.savedAttributes);
  // Answered, the box goes from the terminal too, not at the next key wait:
  // a retried output may take as long as the printer's time-out.
  machine.Present();
  return *choice;
}

}  // namespace vantrel
