/*
 * Positions, writes and ends one line, in that order, since writing starts at the cursor.
 */
#include "toolkit/screen_lines.h"

namespace vantrel {

void WriteLineAt(Machine& machine, int row, int column, std::string_view text) {
  machine.MoveCursor(row, column);
  machine.WriteText(text);
  machine.NewLine();
}

}  // namespace vantrel
