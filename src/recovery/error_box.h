// The framed error box in the middle of the screen and its four answers.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/machine.h"
#include "toolkit/screen_access.h"

namespace vantrel {

// The four answers, numbered as the box lists them.
enum class Choice { Quit = 1, Retry, Ignore, Menu };

// The box's characters and attributes, built on the first call and kept
// for the run, and the cells of the screen it covers while it is open.
struct ErrorBoxCells {
  bool boxBuilt = false;
  uint8_t boxColour = 0x70;
  std::string hotKeyAttributes;
  std::string frameChars, frameAttributes;
  std::string choiceLines;
  std::string savedChars, savedAttributes;
};

// The three 30-character message lines for an error number.
std::array<std::string, 3> MessageLines(int16_t errorCode);

// Shows the box for errorCode, waits for Q, R, I or M and puts the screen
// back.
Choice ShowErrorBox(Machine& machine, ScreenAccess& screen,
                    ErrorBoxCells& boxCells, int16_t errorCode);

}  // namespace vantrel
