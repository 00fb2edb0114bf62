#include "pictures/names.h"

#include "platform/host/cp437.h"

namespace vantrel::pictures {

namespace {

constexpr char dosEndOfFile = '\x1a';

bool IsTextByte(unsigned char byte) {
  return byte >= 0x20 ? byte != 0x7f
                      : byte == '\r' || byte == '\n' || byte == '\t';
}

void AppendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// The code point at text[i], advancing i; a byte that starts no valid
// sequence is taken alone as U+FFFD.
char32_t NextCodePoint(std::string_view text, size_t& i) {
  const auto lead = static_cast<unsigned char>(text[i]);
  const int length = lead < 0x80                    ? 1
                     : lead >= 0xC2 && lead <= 0xDF ? 2
                     : lead >= 0xE0 && lead <= 0xEF ? 3
                     : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                    : 0;
  if (length == 1) return text[i++];
  char32_t code = length == 2   ? lead & 0x1F
                  : length == 3 ? lead & 0x0F
                                : lead & 0x07;
  bool valid = length > 0 && i + length <= text.size();
  for (int k = 1; valid && k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[i + k]);
    valid = (next & 0xC0) == 0x80;
    code = (code << 6) | (next & 0x3F);
  }
  if (!valid) {
    ++i;
    return U'\uFFFD';
  }
  i += length;
  return code;
}

}  // namespace

std::optional<std::vector<std::string>> NamesFromCompanion(
    std::string_view bytes) {
  const size_t end = bytes.find(dosEndOfFile);
  if (end != std::string_view::npos) {
    if (bytes.find_first_not_of(dosEndOfFile, end) != std::string_view::npos) {
      return std::nullopt;
    }
    bytes = bytes.substr(0, end);
  }
  for (const char byte : bytes) {
    if (!IsTextByte(static_cast<unsigned char>(byte))) return std::nullopt;
  }
  std::vector<std::string> names;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t stop = bytes.find('\n', start);
    if (stop == std::string_view::npos) stop = bytes.size();
    std::string_view line = bytes.substr(start, stop - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // A CR alone in a line is no line end of ours: the bytes are not text.
    if (line.find('\r') != std::string_view::npos) return std::nullopt;
    names.emplace_back(line);
    start = stop + 1;
  }
  return names;
}

std::string CompanionFromNames(const std::vector<std::string>& names) {
  std::string bytes;
  for (const std::string& name : names) bytes += name + "\r\n";
  return bytes;
}

std::string NameFromUtf8(std::string_view text) {
  std::string name;
  for (size_t i = 0; i < text.size();) {
    const char32_t code = NextCodePoint(text, i);
    if (code < 0x20 || code == 0x7f || (code >= 0x80 && code < 0xA0)) {
      name += '_';
    } else if (code < 0x80) {
      name += static_cast<char>(code);
    } else if (const auto byte = UnicodeToCp437(code); byte && *byte >= 0x80) {
      name += static_cast<char>(*byte);
    } else {
      name += '?';
    }
  }
  return name;
}

std::string NameFromImageFile(const std::filesystem::path& file) {
  const std::string stem = file.stem().string();
  size_t digits = 0;
  while (digits < stem.size() && stem[digits] >= '0' && stem[digits] <= '9') {
    ++digits;
  }
  if (digits > 0 && digits + 1 < stem.size() && stem[digits] == '-') {
    return NameFromUtf8(stem.substr(digits + 1));
  }
  return NameFromUtf8(stem);
}

std::string DisplayName(std::string_view name, bool utf8) {
  std::string out;
  for (const char byte : name) {
    const auto code = static_cast<uint8_t>(byte);
    if (code < 0x20 || code == 0x7f) {
      out += '?';
    } else if (code < 0x80) {
      out += byte;
    } else if (utf8) {
      AppendUtf8(out, Cp437ToUnicode(code));
    } else {
      out += Cp437ToAscii(code).ascii;
    }
  }
  return out;
}

std::string FileNamePart(std::string_view name) {
  std::string out = DisplayName(name, true);
  for (char& ch : out) {
    if (ch == '/' || ch == '?') ch = '_';
  }
  return out;
}

void DropLastCharacter(std::string& text) {
  while (!text.empty()) {
    const auto byte = static_cast<unsigned char>(text.back());
    text.pop_back();
    if ((byte & 0xC0) != 0x80) return;
  }
}

}  // namespace vantrel::pictures
