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

// Where a field lies: its first position and how many positions it has.
struct FieldPlace {
  int row = 1;
  int column = 1;
  int length = 1;
};

// The colours of the text while it is edited and once the edit is over;
// every question of the program uses the same, light grey on black.
struct FieldColours {
  int editForeground = 7;
  int editBackground = 0;
  int doneForeground = 7;
  int doneBackground = 0;
};

// Edits text in place in the field.
void EditField(Machine& machine, EditorFlags& flags, FieldPlace place,
               std::string& text, FieldColours colours = {});

}  // namespace vantrel
