// Cells are reached through screen memory, one 16-bit word per cell:
// character in the low byte, attribute in the high byte. On a colour
// adapter every transfer waits for a retrace so that it does not show as
// snow; interrupts stay off from the end of that wait until the one cell
// has been moved.
#include "toolkit/screen_access.h"

namespace vantrel {
namespace {

constexpr uint16_t colourSegment = 0xB800;
constexpr uint16_t monoSegment = 0xB000;
constexpr uint16_t statusPort = 0x3DA;

// Lets a retrace under way pass, then waits for the next one and returns
// with interrupts disabled.
void WaitForRetrace(Machine& machine) {
  while ((machine.ReadPort(statusPort) & 0x01) != 0) {
  }
  machine.DisableInterrupts();
  while ((machine.ReadPort(statusPort) & 0x09) == 0) {
  }
}

uint16_t CellByteOffset(int cellOffset) {
  return static_cast<uint16_t>(2 * cellOffset);
}

void ReadScreenRow(Machine& machine, int count, int16_t colour,
                   std::string& cellChars, std::string& cellAttributes,
                   int index, uint16_t segment, int cellOffset) {
  for (int i = 0; i < count; ++i) {
    if (colour != 0) WaitForRetrace(machine);
    const uint16_t word =
        machine.PeekWord(segment, CellByteOffset(cellOffset + i));
    if (colour != 0) machine.EnableInterrupts();
    cellChars[index + i] = static_cast<char>(word & 0xFF);
    cellAttributes[index + i] = static_cast<char>(word >> 8);
  }
}

void WriteScreenRow(Machine& machine, int count, int16_t colour,
                    const std::string& cellChars,
                    const std::string& cellAttributes, int index,
                    uint16_t segment, int cellOffset) {
  for (int i = 0; i < count; ++i) {
    const uint16_t word = static_cast<uint16_t>(
        static_cast<uint8_t>(cellChars[index + i]) |
        (static_cast<uint8_t>(cellAttributes[index + i]) << 8));
    if (colour != 0) WaitForRetrace(machine);
    machine.PokeWord(segment, CellByteOffset(cellOffset + i), word);
    if (colour != 0) machine.EnableInterrupts();
  }
}

}  // namespace

void GetVideoMode(Machine& machine, int16_t& mode) {
  Registers registers;
  registers.ax = 0x0F00;  // read the current video state
  machine.CallInterrupt(0x10, registers);
  mode = static_cast<int16_t>(registers.ax & 0x00FF);
}

void DetectScreen(Machine& machine, ScreenAccess& screen) {
  GetVideoMode(machine, screen.videoMode);
  screen.screenSegment = screen.videoMode < 7 ? colourSegment : monoSegment;
  screen.colourScreen = screen.screenSegment == colourSegment ? -1 : 0;
}

void SaveScreenArea(Machine& machine, const ScreenAccess& screen, int top,
                    int left, int rows, int cols, std::string& cellChars,
                    std::string& cellAttributes) {
  const size_t n = static_cast<size_t>(rows) * static_cast<size_t>(cols);
  cellChars.assign(n, '\0');
  cellAttributes.assign(n, '\0');
  const int base = (top - 1) * screenCols + (left - 1);
  int index = 0;
  for (int r = 1; r <= rows; ++r) {
    ReadScreenRow(machine, cols, screen.colourScreen, cellChars, cellAttributes,
                  index, screen.screenSegment, (r - 1) * screenCols + base);
    index += cols;
  }
}

void RestoreScreenArea(Machine& machine, const ScreenAccess& screen, int top,
                       int left, int rows, int cols,
                       const std::string& cellChars,
                       const std::string& cellAttributes) {
  const int base = (top - 1) * screenCols + (left - 1);
  int index = 0;
  for (int r = 1; r <= rows; ++r) {
    WriteScreenRow(machine, cols, screen.colourScreen, cellChars,
                   cellAttributes, index, screen.screenSegment,
                   (r - 1) * screenCols + base);
    index += cols;
  }
}

}  // namespace vantrel
