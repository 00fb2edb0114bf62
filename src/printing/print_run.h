// The print run: label text entry and the labels sent one after another.
// It ends the program.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/machine.h"
#include "printing/bands.h"
#include "printing/print_job.h"
#include "toolkit/line_editor.h"

namespace vantrel {

using TextSlots = std::array<std::string, 31>;  // slots 1 to 30

// Everything the run reads and its working data.
struct PrintRunContext {
  Machine& machine;
  EditorFlags& editor;
  const PrinterSettings& settings;
  PrintJob& job;
  TextSlots textSlots{};
  PictureBands pictureBands{};
};

[[noreturn]] void PrintRun(PrintRunContext& run);
[[noreturn]] void PrintSamePicture(PrintRunContext& run);
[[noreturn]] void PrintChangingPictures(PrintRunContext& run);
void EnterLabelText(PrintRunContext& run, bool forOneLabel,
                    int16_t labelNumber);
void AbortIfEscape(PrintRunContext& run);
void PrintLabel(Machine& machine, const PrinterSettings& settings,
                const PictureBands& pictureBands, const TextSlots& textSlots);
// Each band line's graphics as whole printer commands, in place of the
// graphics prefix and a picture's band.
using BandGraphics = std::array<std::string, bandCount>;
// A label whose band lines carry bandGraphics (a code in the picture's
// place), its text where PrintLabel puts it.
void PrintLabelGraphics(Machine& machine, const PrinterSettings& settings,
                        const BandGraphics& bandGraphics,
                        const TextSlots& textSlots);
// Bit images the lines above the picture carry (a code in the text
// column), each before its line end; empty strings for none.
struct LineGraphics {
  std::array<std::string, labelLinesAbove> above;
};
// PrintLabel with lineGraphics on the lines that have them.
void PrintLabelWithLines(Machine& machine, const PrinterSettings& settings,
                         const PictureBands& pictureBands,
                         const LineGraphics& lineGraphics,
                         const TextSlots& textSlots);

}  // namespace vantrel
