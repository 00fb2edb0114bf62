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

// Built on the first call, kept for the run.
struct ErrorBoxImages {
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
                    ErrorBoxImages& images, int16_t errorCode);

}  // namespace vantrel
