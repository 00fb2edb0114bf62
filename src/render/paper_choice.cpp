// The label test looks at commands and at what they print: the commands
// for the reset, the line spacing and the bands, and, from an interpreter
// on a wide carriage, where the bands stand and how far the print reaches.
// A stream from another program that happens to use ESC L still fails it
// unless its labels are spaced as Vantrel spaces them.
#include "render/paper_choice.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "letters/drawn_letters.h"
#include "platform/label_format.h"
#include "render/font.h"

namespace vantrel::render {

namespace {

constexpr uint8_t esc = 0x1B;
constexpr int labelLineSpacing = labelLineDots * pinPitch;
constexpr int labelPitch = labelLines * labelLineSpacing;
constexpr double mmPerInch = 25.4;

// Records the bands and the width, and nothing else.
class Probe : public PrintSink {
 public:
  void Text(TextRun&& run) override {
    widest = std::max(widest, RightEdge(run));
    reach = std::max(reach, CellsEdge(run));
  }
  void Image(ImageRun&& run) override {
    widest = std::max(widest, RightEdge(run));
    reach = std::max(reach, RightEdge(run));
    bands.push_back(run.y);
    ++images;
    if (RecognizeLetter(run.columns, run.columnPitch)) ++letters;
  }
  void PaperAt(int y) override { paper = std::max(paper, y); }
  void FormFeed(int y) override { paper = std::max(paper, y); }
  int widest = 0;
  int reach = 0;
  int paper = 0;
  std::vector<int> bands;
  int images = 0;
  int letters = 0;  // of the images, our drawn letters
};

// Every picture's first band a whole number of labels below the first.
bool SpacedAsLabels(const std::vector<int>& bands) {
  if (bands.empty()) return false;
  int previous = bands.front();
  for (const int y : bands) {
    const bool goesOn = y == previous || y == previous + labelLineSpacing;
    if (!goesOn && (y - bands.front()) % labelPitch != 0) return false;
    previous = y;
  }
  return true;
}

}  // namespace

namespace {

// The right edge of the first cells of a run.
int EdgeOf(const TextRun& run, size_t cells) {
  if (cells == 0) return 0;
  const int cell =
      fontColumns * run.style.columnPitch * (run.style.doubleWidth ? 2 : 1);
  return run.x + run.advance * (static_cast<int>(cells) - 1) + cell;
}

}  // namespace

int RightEdge(const TextRun& run) {
  size_t printing = run.chars.size();
  if (!run.style.underline && run.style.drawnLetter == 0) {
    while (printing > 0 && run.chars[printing - 1] == ' ') --printing;
  }
  return EdgeOf(run, printing);
}

int CellsEdge(const TextRun& run) { return EdgeOf(run, run.chars.size()); }

int RightEdge(const ImageRun& run) {
  return run.x + run.columnPitch * static_cast<int>(run.columns.size());
}

int FirstPage() { return PrintableHeight(Paper{}); }

PaperWatch::PaperWatch() : interpreter_(PrinterSetup{}, *this) {}

bool PaperWatch::Feed(std::string_view bytes) {
  held_ += bytes.size();
  interpreter_.Feed(bytes);
  return held_ >= paperLookAhead || paper_ >= FirstPage();
}

StreamLook LookAtStream(std::string_view head, const CharacterSet& characters) {
  bool first = true, reset = false, labelSpacing = false, otherSpacing = false,
       bandPrefix = false, otherImages = false;
  PrinterSetup setup;
  setup.characters = characters;
  setup.rightMargin = wideCarriage;
  Probe probe;
  StreamInterpreter interpreter(setup, probe);
  head = head.substr(0, paperLookAhead);
  EachCommand(head, [&](std::string_view command) {
    if (probe.paper >= FirstPage()) return;
    const int images = probe.images, letters = probe.letters;
    interpreter.Feed(command);
    const bool isEsc = static_cast<uint8_t>(command[0]) == esc;
    const char letter = isEsc && command.size() > 1 ? command[1] : '\0';
    // A label line's drawn letter is one image of its own.
    const bool drawnLetter =
        probe.images == images + 1 && probe.letters == letters + 1;
    if (first) reset = letter == '@';
    first = false;
    if (letter == 'A') {
      const bool four = command.size() > 2 && command[2] == labelLineDots;
      labelSpacing = labelSpacing || four;
      otherSpacing = otherSpacing || !four;
    }
    if (std::string_view("0123").find(letter) != std::string_view::npos &&
        letter != '\0') {
      otherSpacing = true;
    }
    if (letter == 'L') bandPrefix = true;
    if (std::string_view("KYZ*^").find(letter) != std::string_view::npos &&
        letter != '\0' && !drawnLetter) {
      otherImages = true;
    }
  });
  interpreter.Finish();
  StreamLook look;
  look.widest = probe.widest;
  look.reach = probe.reach;
  const int stock =
      static_cast<int>(Paper{}.widthMm / mmPerInch * unitsAcrossPerInch + 0.5);
  look.labelRun = reset && labelSpacing && !otherSpacing && bandPrefix &&
                  !otherImages && probe.reach <= stock &&
                  SpacedAsLabels(probe.bands);
  return look;
}

PaperChoice ChoosePaper(const StreamLook& look) {
  PaperChoice choice;
  if (look.labelRun) return choice;
  int width = 17 * unitsAcrossPerInch / 2;
  if (look.widest > narrowCarriage) {
    // Meant for a wide carriage: the widest line, to a whole inch.
    width = std::max(width, (look.widest + unitsAcrossPerInch - 1) /
                                unitsAcrossPerInch * unitsAcrossPerInch);
  }
  // Blanks beyond the narrow carriage print on, as on a wide one: the
  // narrow one would start a line of its own with them.
  if (look.reach > narrowCarriage) choice.rightMargin = wideCarriage;
  choice.paper.widthMm = width * mmPerInch / unitsAcrossPerInch;
  return choice;
}

PaperChoice PageOnSheet(const StreamLook& look, const Paper& sheet) {
  PaperChoice choice;
  choice.paper = sheet;
  choice.paper.pageWidth = std::max(narrowCarriage, look.widest);
  if (look.reach > narrowCarriage) choice.rightMargin = wideCarriage;
  return choice;
}

int PrintableWidth(const Paper& paper) {
  // All of the page, scaled: what is beyond it is what the sheet cuts.
  if (paper.cutSheet && paper.fit) return paper.pageWidth;
  const double mm = paper.widthMm - (paper.cutSheet ? 2 * paper.marginMm : 0);
  return static_cast<int>(mm / mmPerInch * unitsAcrossPerInch + 0.5);
}

void WidthWatch::Text(TextRun&& run) {
  widest_ = std::max(widest_, RightEdge(run));
  sink_.Text(std::move(run));
}

void WidthWatch::Image(ImageRun&& run) {
  widest_ = std::max(widest_, RightEdge(run));
  sink_.Image(std::move(run));
}

std::optional<std::string> BelowTheSheet(int deepest, const Paper& paper) {
  const int room = PrintableHeight(paper);
  if (!paper.cutSheet || paper.fit || deepest <= room) return std::nullopt;
  const auto inches = [](int units) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f",
                  static_cast<double>(units) / unitsDownPerInch);
    return std::string(text);
  };
  return "the print reaches " + inches(deepest) + " inches down a page, " +
         inches(deepest - room) + " inches below the " + inches(room) +
         " inches the sheet holds; that part is not shown";
}

std::optional<std::string> OutsideThePaper(int widest, const Paper& paper) {
  const int room = PrintableWidth(paper);
  if (widest <= room) return std::nullopt;
  const auto inches = [](int units) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f",
                  static_cast<double>(units) / unitsAcrossPerInch);
    return std::string(text);
  };
  return "the print reaches " + inches(widest) + " inches across, " +
         inches(widest - room) + " inches beyond the " + inches(room) +
         " inches the paper holds; that part is not shown";
}

}  // namespace vantrel::render
