// The lines a child program reports to the program that started it, on a
// descriptor of their own: "TAG: key=value key=value", one a line, in the
// manner of a print filter's PAGE: and ATTR: lines. A value has every byte
// that is no printable ASCII, a blank, '%' or '=' as %XX, so that any name
// or message goes through whole and a line never breaks.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantrel {

struct ReportLine {
  std::string tag;  // "DONE", "NOTE"
  std::vector<std::pair<std::string, std::string>> values;

  // The value of key, or nothing.
  std::optional<std::string> Get(std::string_view key) const;
  // The line as written, its line end included.
  std::string Text() const;
};

// Every well-formed line of text, in order; others are passed over.
std::vector<ReportLine> ReadReportLines(std::string_view text);

}  // namespace vantrel
