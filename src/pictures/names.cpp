#include "pictures/names.h"

#include "platform/cp437.h"
#include "platform/utf8.h"

namespace vantrel::pictures {

namespace {

constexpr char dosEndOfFile = '\x1a';

bool IsTextByte(unsigned char byte) {
  return byte >= 0x20 ? byte != 0x7f
                      : byte == '\r' || byte == '\n' || byte == '\t';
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
    // A bad stretch is one U+FFFD, so one '?'.
    const Utf8Char decoded = DecodeUtf8(text.substr(i));
    const char32_t code = decoded.code;
    i += decoded.length;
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
    const char byte = text.back();
    text.pop_back();
    if (!IsUtf8Continuation(byte)) return;
  }
}

}  // namespace vantrel::pictures
