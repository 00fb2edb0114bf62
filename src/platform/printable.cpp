#include "platform/printable.h"

#include "platform/utf8.h"

namespace vantrel {

std::string Printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (const Utf8Char decoded = DecodeUtf8(text.substr(i));
        decoded.valid() && decoded.length > 1) {
      // U+0080 to U+009F are the C1 controls written in UTF-8.
      const bool c1 = decoded.code <= 0x9F;
      out += c1 ? std::string_view("?") : text.substr(i, decoded.length);
      i += decoded.length;
      continue;
    }
    const bool control =
        byte < 0x20 || byte == 0x7F || (byte >= 0x80 && byte <= 0x9F);
    out += control ? '?' : text[i];
    ++i;
  }
  return out;
}

}  // namespace vantrel
