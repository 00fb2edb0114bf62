// The line editor through which every typed answer passes.
#pragma once

#include <cstdint>
#include <string>

#include "platform/machine.h"

namespace vantrel {

// Set by every edit: which key ended it.
struct EditorFlags {
  int16_t escPressed = 0;
  int16_t upPressed = 0;
};

// Edits text in place in a field of fieldLength positions at (row, column).
void EditField(Machine& machine, EditorFlags& flags, int row, int column,
               int fieldLength, std::string& text, int editForeground,
               int editBackground, int doneForeground, int doneBackground);

}  // namespace vantrel
