// The printer commands and the two constant tables of the run.
#include "printing/print_job.h"

namespace vantrel {

namespace {

// The eight bit weights (index 1 to 8), then the slot of line k of a label
// with n lines, for n = 1 to 7 and k = 1 to n within each n.
constexpr std::array<int16_t, 36> tableValues = {
    128, 64, 32, 16, 8,  4,  2,  1,  //
    7,                               // n = 1
    4,   10,                         // n = 2
    2,   6,  10,                     // n = 3
    2,   5,  8,  11,                 // n = 4
    1,   4,  7,  10, 13,             // n = 5
    2,   4,  6,  8,  10, 12,         // n = 6
    1,   3,  5,  7,  9,  11, 13,     // n = 7
};

}  // namespace

void FillTables(PrinterSettings& settings) {
  size_t next = 0;
  for (int i = 1; i <= 8; ++i) settings.bitWeights[i] = tableValues[next++];
  for (auto& row : settings.linePlacement) row.fill(0);
  for (int n = 1; n <= 7; ++n) {
    for (int k = 1; k <= n; ++k) {
      settings.linePlacement[k][n] = tableValues[next++];
    }
  }
}

void BuildPrinterCommands(PrinterSettings& settings) {
  settings.escapeCode = std::string(1, '\x1B');
  settings.graphicsPrefix = settings.escapeCode + "L" +
                            std::string(1, pictureWidth) + std::string(1, '\0');
  settings.lineSpacingCommand =
      settings.escapeCode + "A" + std::string(1, labelLineDots);
  settings.resetCommand = settings.escapeCode + "@";
  settings.linesPerLabel = labelLineCount;
  settings.textWidth = labelTextWidth;
}

void SetLabelPitch(PrinterSettings& settings, LabelPitch pitch) {
  settings.pitchCommand.clear();
  settings.pitch = pitch;
  if (pitch == LabelPitch::elite)
    settings.pitchCommand = settings.escapeCode + "M";
  if (pitch == LabelPitch::condensed) settings.pitchCommand = "\x0F";
  settings.doubleStrike = !Emphasized(pitch);
}

}  // namespace vantrel
