// The print run: label text entry, then the labels one after another.
#include "printing/print_run.h"

#include "letters/label_text.h"
#include "printing/picture_file.h"

namespace vantrel {

namespace {

constexpr int textColumn = 20;
constexpr int firstFieldRow = 8;  // line k is edited on row k + 8

// A text slot beside its band, in emphasized print after four blanks: the
// line's characters as the printer's bytes (ASCII, as typed, is its own).
void SendLabelText(Machine& machine, const PrinterSettings& settings,
                   const std::string& text) {
  const std::string emphasisOn =
      settings.escapeCode + (settings.doubleStrike ? "G" : "E");
  const std::string emphasisOff =
      settings.escapeCode + (settings.doubleStrike ? "H" : "F");
  machine.PrintText(emphasisOn);
  machine.PrintText(std::string(labelTextIndent, ' '));
  machine.PrintText(LabelTextBytes(text, settings.pitch));
  machine.PrintText(emphasisOff);
}

}  // namespace

void PrintRun(PrintRunContext& run) {
  if (run.job.samePicture) PrintSamePicture(run);
  PrintChangingPictures(run);
}

void PrintSamePicture(PrintRunContext& run) {
  const std::string picture =
      ReadPicture(run.machine, run.job, run.job.nextPicture);
  PictureToBands(picture, run.pictureBands);
  if (run.job.sameName) EnterLabelText(run, false, 0);
  run.machine.PrintText(run.settings.lineSpacingCommand);
  for (int labelNumber = 1; labelNumber <= run.job.labelCount; ++labelNumber) {
    AbortIfEscape(run);
    if (!run.job.sameName)
      EnterLabelText(run, true, static_cast<int16_t>(labelNumber));
    PrintLabel(run.machine, run.settings, run.pictureBands, run.textSlots);
  }
  run.machine.EndProgram();
}

void PrintChangingPictures(PrintRunContext& run) {
  if (run.job.sameName) EnterLabelText(run, false, 0);
  run.machine.PrintText(run.settings.lineSpacingCommand);
  for (int labelNumber = 1; labelNumber <= run.job.labelCount; ++labelNumber) {
    AbortIfEscape(run);
    const std::string picture = ReadNextPicture(run.machine, run.job);
    PictureToBands(picture, run.pictureBands);
    if (!run.job.sameName)
      EnterLabelText(run, true, static_cast<int16_t>(labelNumber));
    PrintLabel(run.machine, run.settings, run.pictureBands, run.textSlots);
  }
  run.machine.EndProgram();
}

void EnterLabelText(PrintRunContext& run, bool forOneLabel,
                    int16_t labelNumber) {
  Machine& machine = run.machine;
  const PrinterSettings& settings = run.settings;
  machine.ClearScreen();
  for (std::string& slot : run.textSlots) slot.clear();

  machine.MoveCursor(3, textColumn);
  machine.WriteText("ENTER ");
  machine.WriteNumber(settings.linesPerLabel);
  machine.WriteText(" LINES OF INFORMATION");
  machine.NewLine();
  machine.MoveCursor(4, textColumn);
  if (forOneLabel) {
    machine.WriteText("For label number ");
    machine.WriteNumber(labelNumber);
    machine.NewLine();
  }

  int line = 1;
  while (line <= settings.linesPerLabel) {
    const int row = line + firstFieldRow;
    machine.MoveCursor(row, textColumn);
    const int slot = settings.linePlacement[line][settings.linesPerLabel];
    EditField(machine, run.editor, {row, textColumn, settings.textWidth},
              run.textSlots[slot]);
    if (run.editor.escPressed) machine.EndProgram();
    if (run.editor.upPressed) {
      if (line > 1) --line;
    } else {
      ++line;
    }
  }
}

void AbortIfEscape(PrintRunContext& run) {
  if (run.machine.ReadKey() == KeyValue(1, keyEsc)) run.machine.EndProgram();
}

namespace {

// The label's lines, band k's graphics sent by SendGraphics(k), those of
// the line above the picture i by SendAbove(i).
template <typename SendGraphics, typename SendAbove>
void SendLabel(Machine& machine, const PrinterSettings& settings,
               const TextSlots& textSlots, SendGraphics sendGraphics,
               SendAbove sendAbove) {
  for (int i = 0; i < labelLinesAbove; ++i) {
    sendAbove(i);
    machine.PrintNewLine();
  }
  for (int band = 1; band <= bandCount; ++band) {
    sendGraphics(band);
    const std::string& text = textSlots[band];
    if (!text.empty()) SendLabelText(machine, settings, text);
    machine.PrintNewLine();
  }
  for (int i = 0; i < labelLinesBelow; ++i) machine.PrintNewLine();
}

}  // namespace

void PrintLabel(Machine& machine, const PrinterSettings& settings,
                const PictureBands& pictureBands, const TextSlots& textSlots) {
  SendLabel(
      machine, settings, textSlots,
      [&](int band) {
        machine.PrintText(settings.graphicsPrefix);
        machine.PrintText(pictureBands[band - 1]);
      },
      [](int) {});
}

void PrintLabelGraphics(Machine& machine, const PrinterSettings& settings,
                        const BandGraphics& bandGraphics,
                        const TextSlots& textSlots) {
  SendLabel(
      machine, settings, textSlots,
      [&](int band) { machine.PrintText(bandGraphics[band - 1]); }, [](int) {});
}

void PrintLabelWithLines(Machine& machine, const PrinterSettings& settings,
                         const PictureBands& pictureBands,
                         const LineGraphics& lineGraphics,
                         const TextSlots& textSlots) {
  SendLabel(
      machine, settings, textSlots,
      [&](int band) {
        machine.PrintText(settings.graphicsPrefix);
        machine.PrintText(pictureBands[band - 1]);
      },
      [&](int line) {
        const std::string& image = lineGraphics.above[line];
        if (!image.empty()) machine.PrintText(image);
      });
}

}  // namespace vantrel
