#include "addresses/shell_command.h"

#include <string_view>

#include "platform/host/printer_ports.h"
#include "platform/utf8.h"

namespace vantrel {

namespace {

// How many bytes at the start of text a terminal shows as they are: a
// printable ASCII byte, or a whole UTF-8 character that is no C1 control;
// 0 for a byte that must be escaped.
size_t ShownAsIs(std::string_view text) {
  const auto byte = static_cast<unsigned char>(text[0]);
  if (byte >= 0x20 && byte < 0x7F) return 1;
  const Utf8Char decoded = DecodeUtf8(text);
  if (decoded.valid() && decoded.length > 1 && decoded.code > 0x9F) {
    return decoded.length;
  }
  return 0;
}

bool NeedsEscapes(std::string_view word) {
  for (size_t i = 0; i < word.size();) {
    const size_t shown = ShownAsIs(word.substr(i));
    if (shown == 0) return true;
    i += shown;
  }
  return false;
}

// The word in ANSI-C quotes. bash, zsh and ksh take them; POSIX sh has them
// only since its 2024 edition, and dash, Debian's sh, not at all, which is
// why only a word that cannot be written otherwise gets them.
std::string EscapedWord(std::string_view word) {
  std::string quoted = "$'";
  for (size_t i = 0; i < word.size();) {
    const size_t shown = ShownAsIs(word.substr(i));
    if (shown > 0) {
      const char c = word[i];
      // A quote as \047, not \': interactive bash's history expansion takes
      // any ' for the end of the quotes, and a ! after it would be
      // expanded.
      if (c == '\\') {
        quoted += "\\\\";
      } else if (c == '\'') {
        quoted += "\\047";
      } else {
        quoted.append(word.substr(i, shown));
      }
      i += shown;
      continue;
    }
    const auto byte = static_cast<unsigned char>(word[i]);
    if (byte == '\t') {
      quoted += "\\t";
    } else if (byte == '\n') {
      quoted += "\\n";
    } else if (byte == '\r') {
      quoted += "\\r";
    } else {
      // Always three octal digits, so that no digit after the escape is
      // ever taken into it.
      quoted += '\\';
      quoted += static_cast<char>('0' + (byte >> 6));
      quoted += static_cast<char>('0' + ((byte >> 3) & 7));
      quoted += static_cast<char>('0' + (byte & 7));
    }
    ++i;
  }
  return quoted + "'";
}

}  // namespace

std::string ShellCommandLine(const std::vector<std::string>& words) {
  std::string line;
  for (const std::string& word : words) {
    if (!line.empty()) line += ' ';
    line += NeedsEscapes(word) ? EscapedWord(word) : ShellWord(word);
  }
  return line;
}

}  // namespace vantrel
