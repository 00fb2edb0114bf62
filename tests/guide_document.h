// The guide as a test reads it: its fenced blocks, each with the marker
// comment before it, and the 80 x 25 screen pictures among them.
#pragma once

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "read_file.h"

namespace vantrel::guide {

// A fenced block of a document, with the marker comment before it.
struct Block {
  std::string marker;  // the text inside <!-- -->, empty when none
  std::string language;
  size_t bodyBegin = 0, bodyEnd = 0;  // offsets of the text inside the fence
  int line = 0;                       // the opening fence's line
};

inline std::vector<Block> Blocks(const std::string& text) {
  std::vector<Block> blocks;
  std::string lastMarker;
  int lineNumber = 0;
  for (size_t at = 0; at < text.size();) {
    const size_t end = std::min(text.find('\n', at), text.size());
    const std::string line = text.substr(at, end - at);
    ++lineNumber;
    if (line.starts_with("<!--") && line.ends_with("-->")) {
      lastMarker = line.substr(4, line.size() - 7);
      lastMarker.erase(0, lastMarker.find_first_not_of(' '));
      lastMarker.erase(lastMarker.find_last_not_of(' ') + 1);
    } else if (line.starts_with("```")) {
      Block block{lastMarker, line.substr(3), end + 1, 0, lineNumber};
      const size_t close = text.find("\n```", end);
      block.bodyEnd = close == std::string::npos ? text.size() : close + 1;
      blocks.push_back(block);
      at = std::min(text.find('\n', block.bodyEnd), text.size()) + 1;
      lineNumber += static_cast<int>(std::count(
          text.begin() + static_cast<long>(end),
          text.begin() + static_cast<long>(std::min(at, text.size())), '\n'));
      lastMarker.clear();
      continue;
    } else if (!line.empty()) {
      lastMarker.clear();
    }
    at = end + 1;
  }
  return blocks;
}

inline std::string Body(const std::string& text, const Block& block) {
  return text.substr(block.bodyBegin, block.bodyEnd - block.bodyBegin);
}

// The rows of the screen picture marked <!-- screen: name --> in the guide,
// without the border and without trailing blanks; empty when there is none.
inline std::vector<std::string> ScreenRows(const std::string& name) {
  const std::string guide =
      test::ReadFile(std::filesystem::path(VANTREL_DOC) / "guide.md");
  for (const Block& block : Blocks(guide)) {
    if (block.marker != "screen: " + name) continue;
    std::vector<std::string> rows;
    std::stringstream lines(Body(guide, block));
    for (std::string line; std::getline(lines, line);) {
      if (!line.starts_with("|")) continue;  // the border's top and bottom
      line = line.substr(1, line.size() - 2);
      line.erase(line.find_last_not_of(' ') + 1);
      rows.push_back(line);
    }
    return rows;
  }
  return {};
}

}  // namespace vantrel::guide
