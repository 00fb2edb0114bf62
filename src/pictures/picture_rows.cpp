// The rows are laid out in bands: as many blocks side by side as the
// columns allow (at least one), each blockWidth cells wide and blockGap
// apart. A band is a heading line (number and name of each, cut or padded
// to its block) and then the picture rows, a blank line between bands;
// every block of a band is as tall as a blank picture's.
#include "pictures/picture_rows.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "pictures/dots.h"
#include "pictures/images.h"
#include "pictures/names.h"
#include "platform/host/terminal_size.h"
#include "platform/picture_format.h"
#include "platform/utf8.h"
#include "render/braille.h"

namespace vantrel::pictures {

namespace {

constexpr int blockWidth = pictureWidth / 2;  // cells, in either form
constexpr int blockGap = 2;
constexpr int defaultColumns = 80;

// Characters shown, counting a UTF-8 sequence as one.
int CharacterCount(std::string_view text) {
  return static_cast<int>(std::count_if(text.begin(), text.end(), [](char ch) {
    return !IsUtf8Continuation(ch);
  }));
}

// text cut to width characters, then padded with blanks to it.
std::string Fit(std::string text, int width) {
  int characters = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (!IsUtf8Continuation(text[i]) && characters++ == width) {
      text.resize(i);
      break;
    }
  }
  text.append(static_cast<size_t>(width - CharacterCount(text)), ' ');
  return text;
}

// The last block of a line gets no padding after it.
void TrimEnd(std::string& line) {
  while (!line.empty() && line.back() == ' ') line.pop_back();
}

}  // namespace

std::vector<std::string> PictureRows(const std::vector<ShownPicture>& pictures,
                                     int columns, bool utf8, bool dotGrid) {
  const auto shaped = [&](const std::string& picture) {
    const render::DotGrid grid = DotGridOf(picture);
    return dotGrid ? grid : render::PaperShape(grid, dotHeightOverWidth);
  };
  const int blockHeight = static_cast<int>(
      render::TerminalRows(shaped(std::string(pictureBytes, '\0')), utf8)
          .size());
  const int across =
      std::max(1, (columns + blockGap) / (blockWidth + blockGap));
  const std::string gap(blockGap, ' ');
  std::vector<std::string> lines;
  for (size_t first = 0; first < pictures.size();
       first += static_cast<size_t>(across)) {
    const size_t last =
        std::min(pictures.size(), first + static_cast<size_t>(across));
    if (first > 0) lines.emplace_back();
    std::string heading;
    std::vector<std::string> block(static_cast<size_t>(blockHeight));
    for (size_t i = first; i < last; ++i) {
      const ShownPicture& shown = pictures[i];
      std::string title = std::to_string(shown.number);
      if (!shown.name.empty()) title += " " + shown.name;
      if (i > first) heading += gap;
      heading += Fit(title, blockWidth);
      const std::vector<std::string> rows =
          render::TerminalRows(shaped(shown.picture), utf8);
      for (size_t r = 0; r < block.size(); ++r) {
        if (i > first) block[r] += gap;
        block[r] += r < rows.size() ? rows[r] : std::string(blockWidth, ' ');
      }
    }
    TrimEnd(heading);
    lines.push_back(std::move(heading));
    for (std::string& row : block) lines.push_back(std::move(row));
  }
  return lines;
}

int TerminalColumns() {
  if (const int columns = QueryTerminalSize(STDOUT_FILENO).columns;
      columns > 0) {
    return columns;
  }
  if (const char* columns = std::getenv("COLUMNS")) {
    const int value = std::atoi(columns);
    if (value > 0) return value;
  }
  return defaultColumns;
}

}  // namespace vantrel::pictures
