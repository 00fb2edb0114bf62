// Arbitrary bytes as an image file and as a companion file. An image that
// decodes has the pixels its size says and becomes one picture with every
// toning; a bilevel image of 88 x 52 comes out dot for dot. A refusal is a
// PicturesError, never a crash.
#include "pictures/images.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "pictures/dots.h"
#include "pictures/names.h"
#include "pictures/safe_files.h"
#include "printing/picture_file.h"

namespace {

using namespace vantrel;
using namespace vantrel::pictures;

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  NamesFromCompanion(bytes);
  for (const bool invert : {false, true}) {
    InkImage image;
    try {
      image = DecodeImage(bytes, invert, "fuzz");
    } catch (const PicturesError&) {
      continue;
    }
    Check(image.width > 0 && image.height > 0 &&
          image.ink.size() == static_cast<size_t>(image.width) * image.height);
    for (const Toning toning :
         {Toning::Automatic, Toning::Threshold, Toning::Dither}) {
      const std::string bytes = ImageToPicture(image, {toning, 50});
      Check(bytes.size() == static_cast<size_t>(pictureBytes));
      const Picture picture(bytes);
      if (image.bilevel && image.width == pictureWidth &&
          image.height == pictureHeight) {
        for (int y = 0; y < pictureHeight; ++y) {
          for (int x = 0; x < pictureWidth; ++x) {
            Check(picture.DotAt(x, y) ==
                  (image.ink[static_cast<size_t>(y) * pictureWidth + x] != 0));
          }
        }
      }
    }
  }
  return 0;
}
