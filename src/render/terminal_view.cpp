// A page is cut into blocks by their top: a picture with the runs printed
// beside it (from its top to its bottom, right of it), or a line of text
// alone. Blocks are written top to bottom, a picture as rows of braille
// with the text placed beside the row of its top pin.
#include "render/terminal_view.h"

#include <algorithm>
#include <climits>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/utf8.h"
#include "render/braille.h"
#include "render/font.h"

namespace vantrel::render {

namespace {

constexpr int cellAcross = 144;        // a character column of the view
constexpr int rowDown = 4 * pinPitch;  // a braille row: four pins

// The runs of one line of the view, each at its character column: each
// glyph's own character (a drawn letter's too), or the ASCII character
// standing for it; a blank where nothing is printed.
void Place(std::u32string& line, int column, const TextRun& run, bool utf8) {
  column = std::max(column, 0);
  const size_t start = static_cast<size_t>(column);
  if (line.size() < start) line.resize(start, U' ');
  for (size_t i = 0; i < run.chars.size(); ++i) {
    const char plain = PrintedChar(static_cast<uint8_t>(run.chars[i]));
    const char32_t shown = plain == ' ' ? U' '
                                        : (utf8 ? RunCharacter(run, i)
                                                : static_cast<char32_t>(plain));
    if (start + i < line.size()) {
      if (shown != U' ') line[start + i] = shown;
    } else {
      line += shown;
    }
  }
}

std::string ForTerminal(const std::u32string& line) {
  std::string text;
  for (const char32_t c : line) AppendUtf8(text, c);
  return text;
}

struct Block {
  int top = 0;
  int picture = -1;  // index, or -1 for a line of text alone
  std::vector<const TextRun*> runs;
};

// The blocks whose top is from `from` up to `to`, label numbers counted
// on from labelsBefore.
void WriteBlocks(const PageModel& model, const std::vector<Picture>& pictures,
                 size_t labelsBefore, int from, int to, bool utf8, bool dotGrid,
                 std::ostream& out) {
  std::vector<Block> blocks;
  for (size_t i = 0; i < pictures.size(); ++i) {
    blocks.push_back({pictures[i].top, static_cast<int>(i), {}});
  }
  // The pictures by their top, to find the one a run is printed beside.
  std::vector<size_t> byTop(pictures.size());
  for (size_t i = 0; i < byTop.size(); ++i) byTop[i] = i;
  std::stable_sort(byTop.begin(), byTop.end(), [&](size_t a, size_t b) {
    return pictures[a].top < pictures[b].top;
  });
  std::map<int, size_t> loose;  // a line of text alone, by its height
  for (const TextRun& run : model.texts()) {
    const int line = LineTop(run);
    auto after = std::upper_bound(
        byTop.begin(), byTop.end(), line,
        [&](int y, size_t index) { return y < pictures[index].top; });
    bool placed = false;
    for (auto it = after; it != byTop.begin() && !placed;) {
      const Picture& picture = pictures[*--it];
      if (picture.top <= line && line < picture.bottom && run.x >= picture.x) {
        blocks[*it].runs.push_back(&run);
        placed = true;
      }
      if (line - picture.top > 64 * rowDown) break;
    }
    if (placed) continue;
    const auto [entry, added] = loose.try_emplace(line, blocks.size());
    if (added) blocks.push_back({line, -1, {}});
    blocks[entry->second].runs.push_back(&run);
  }
  std::stable_sort(
      blocks.begin(), blocks.end(),
      [](const Block& a, const Block& b) { return a.top < b.top; });

  for (const Block& block : blocks) {
    if (block.top < from || block.top >= to) continue;
    if (block.picture < 0) {
      std::u32string line;
      for (const TextRun* run : block.runs) {
        Place(line, run->x / cellAcross, *run, utf8);
      }
      out << ForTerminal(line) << '\n';
      continue;
    }
    const Picture& picture = pictures[static_cast<size_t>(block.picture)];
    const DotGrid grid = PictureGrid(model, picture);
    // A dot's height over its width on paper.
    const double heightOverWidth =
        static_cast<double>(pinPitch * unitsAcrossPerInch) /
        (static_cast<double>(unitsDownPerInch) *
         std::max(1, picture.columnPitch));
    const DotGrid shown = dotGrid ? grid : PaperShape(grid, heightOverWidth);
    const std::vector<std::string> rows = TerminalRows(shown, utf8);
    std::vector<std::u32string> beside(rows.size());
    const int right = picture.x + picture.columns * picture.columnPitch;
    for (const TextRun* run : block.runs) {
      // The dot row of the run's top pin, as a row of the view.
      const long long dotRow = (LineTop(*run) - picture.top) / pinPitch;
      const size_t row = static_cast<size_t>(
          grid.height > 0 ? dotRow * shown.height / grid.height / 4 : 0);
      if (row >= beside.size()) continue;
      Place(beside[row], (run->x - right) / cellAcross, *run, utf8);
    }
    out << "Label " << labelsBefore + static_cast<size_t>(block.picture) + 1
        << '\n';
    for (size_t row = 0; row < rows.size(); ++row) {
      std::u32string text = beside[row];
      text.erase(text.find_last_not_of(U' ') + 1);
      out << rows[row];
      if (!text.empty()) out << ' ' << ForTerminal(text);
      out << '\n';
    }
    out << '\n';
  }
}

}  // namespace

void WriteTerminalView(const PageModel& model, bool utf8, bool dotGrid,
                       std::ostream& out) {
  WriteBlocks(model, model.Pictures(), 0, INT_MIN, INT_MAX, utf8, dotGrid, out);
}

void TerminalViewWriter::Page(const PageView& page) {
  std::ostringstream text;
  WriteBlocks(page.model, page.pictures, page.picturesBefore, page.span.top,
              page.last ? INT_MAX : page.span.bottom, utf8_, dotGrid_, text);
  if (ok_ && !text.view().empty()) ok_ = write_(text.view());
}

}  // namespace vantrel::render
