// Direct access to the screen cells: the video mode, the screen segment, and
// rectangles of cells copied to and from area images (two byte strings,
// characters and attributes, row-major, top row first).
#pragma once

#include <cstdint>
#include <string>

#include "platform/machine.h"

namespace vantrel {

struct ScreenAccess {
  int16_t videoMode = 0;
  uint16_t screenSegment = 0;
  int16_t colourScreen = 0;  // -1 when the segment is B800h
};

void GetVideoMode(Machine& machine, int16_t& mode);
void DetectScreen(Machine& machine, ScreenAccess& screen);
void SaveScreenArea(Machine& machine, const ScreenAccess& screen, int top,
                    int left, int rows, int cols, std::string& cellChars,
                    std::string& cellAttributes);
void RestoreScreenArea(Machine& machine, const ScreenAccess& screen, int top,
                       int left, int rows, int cols,
                       const std::string& cellChars,
                       const std::string& cellAttributes);

}  // namespace vantrel
