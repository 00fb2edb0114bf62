// The job record and the printer settings that start-up fixes for the run.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/label_format.h"
#include "platform/label_pitch.h"

namespace vantrel {

// A label's text: so many lines of at most so many characters, as the
// entry screen takes them; a mailing's labels take up to mostLabelLines.
constexpr int16_t labelLineCount = 3;
constexpr int16_t labelTextWidth = defaultLineCharacters;
constexpr int16_t mostLabelLines = 7;

struct PrintJob {
  std::string drive;          // ends in ":"
  std::string path;           // empty, or begins and ends with "\"
  std::string setName;        // base name of the chosen picture set
  std::string dataExtension;  // ".DAT" or ".SHP"
  int16_t pictureCount = 0;
  int16_t nextPicture = 0;
  int16_t samePicture = 0;
  int16_t sameName = 0;
  int16_t labelCount = 0;
};

// Printer commands and layout constants, filled once at start-up.
struct PrinterSettings {
  std::string escapeCode;
  std::string graphicsPrefix;
  std::string lineSpacingCommand;
  std::string resetCommand;
  int16_t linesPerLabel = 0;
  int16_t textWidth = 0;
  // Sent once after the line spacing; empty for pica, the printer's own.
  std::string pitchCommand;
  LabelPitch pitch = LabelPitch::pica;  // of the text, as pitchCommand sets it
  bool doubleStrike = false;            // the text struck twice, not emphasized
  std::array<int16_t, 9> bitWeights{};  // index 1 to 8
  std::array<std::array<int16_t, 16>, 16> linePlacement{};  // [k][n]
};

// Fills bitWeights and linePlacement from their constant list.
void FillTables(PrinterSettings& settings);
// Builds the printer commands and the layout constants.
void BuildPrinterCommands(PrinterSettings& settings);
// The label text at pitch: elite ESC M; condensed SI, struck twice (ESC G)
// as a 9-pin printer cannot emphasize it.
void SetLabelPitch(PrinterSettings& settings, LabelPitch pitch);

}  // namespace vantrel
