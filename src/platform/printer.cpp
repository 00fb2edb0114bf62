// The width rule of LPT1:, kept apart from the port so that a failed output
// can be framed again from the same column.
#include "platform/printer.h"

namespace vantrel {

std::string PrinterChannel::WithLineBreaks(std::string_view text,
                                           int& columnAfter) const {
  static constexpr std::string_view lineEnd = "\r\n";
  std::string out;
  out.reserve(text.size() + 4);
  int column = column_;
  // A text that does not fit in the rest of the line starts a new one.
  if (static_cast<long long>(column) + static_cast<long long>(text.size()) >
      width_) {
    out += lineEnd;
    column = 0;
  }
  // Line ends inside the text are bytes like any other: the count only
  // knows about the line ends this layer sends.
  if (static_cast<long long>(column) + static_cast<long long>(text.size()) <
      width_) {
    // The usual case, every label output: no line end falls inside.
    out += text;
    columnAfter = column + static_cast<int>(text.size());
    return out;
  }
  for (const char byte : text) {
    out += byte;
    if (++column >= width_) {
      out += lineEnd;
      column = 0;
    }
  }
  columnAfter = column;
  return out;
}

}  // namespace vantrel
