// The job record and the printer settings that start-up fixes for the run.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace vantrel {

// A label's text: so many lines of at most so many characters.
constexpr int16_t labelLineCount = 3;
constexpr int16_t labelTextWidth = 22;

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
  std::array<int16_t, 9> bitWeights{};                      // index 1 to 8
  std::array<std::array<int16_t, 16>, 16> linePlacement{};  // [k][n]
};

// Fills bitWeights and linePlacement from their constant list.
void FillTables(PrinterSettings& settings);
// Builds the printer commands and the layout constants.
void BuildPrinterCommands(PrinterSettings& settings);

}  // namespace vantrel
