#include "toolkit/frames.h"

#include <string>

namespace vantrel {
namespace {

constexpr char topLeft = '\xC9', topRight = '\xBB';
constexpr char bottomLeft = '\xC8', bottomRight = '\xBC';
constexpr char horizontal = '\xCD', vertical = '\xBA';

void PutAt(Machine& machine, int row, int column, std::string_view text) {
  machine.MoveCursor(row, column);
  machine.WriteText(text);
}

}  // namespace

// The corners go last, over the line characters, so that the cursor ends
// just right of the top-right corner.
void DrawFrame(Machine& machine, int top, int left, int height, int width) {
  const int bottom = top + height - 1;
  const int right = left + width - 1;
  const std::string line(static_cast<size_t>(width - 1), horizontal);
  PutAt(machine, top, left, std::string(1, topLeft));
  PutAt(machine, top, left + 1, line);
  PutAt(machine, bottom, left + 1, line);
  for (int row = top + 1; row <= bottom; ++row) {
    PutAt(machine, row, left, std::string(1, vertical));
    PutAt(machine, row, right, std::string(1, vertical));
  }
  PutAt(machine, bottom, left, std::string(1, bottomLeft));
  PutAt(machine, bottom, right, std::string(1, bottomRight));
  PutAt(machine, top, right, std::string(1, topRight));
}

}  // namespace vantrel
