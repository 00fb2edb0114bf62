#include "outputs/output_formats.h"

#include <string>

#include "platform/ascii.h"

namespace vantrel::outputs {

const Format* FileFormatFor(const std::filesystem::path& path) {
  const std::string extension = AsciiUpper(path.extension().string());
  for (const Format& format : formats) {
    if (format.file && AsciiUpper(format.extension) == extension) {
      return &format;
    }
  }
  return nullptr;
}

}  // namespace vantrel::outputs
