/*
 * Decodes image bytes into a grid of ink values and writes a finished picture back out as PNG, PBM
 * or text art. DecodeImage picks a decoder from the leading bytes. Each decoder checks the size
 * before it makes room for pixels, applies invert itself and fills ink row by row, 255 being
 * black. Bad input ends in a PicturesError that begins with shownAs. The writers go the other way:
 * they read single dots and find the dot under an output pixel by dividing by the scale.
 */
#include "pictures/images.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>

#include "pictures/cairo_handles.h"
#include "pictures/dots.h"
#include "pictures/safe_files.h"
#include "platform/ascii.h"
#include "platform/picture_format.h"
#include "platform/plural.h"

namespace vantrel::pictures {

namespace {

// Larger images are refused before anything is allocated for them.
constexpr int mostSide = 16384;
// The side limit alone would let through 16384 x 16384, eight times this many; at full width 2048
// rows are the most.
constexpr long long mostPixels = 1LL << 25;

constexpr std::string_view pngSignature = "\x89PNG\r\n\x1a\n";
// Saved by some editors before text; it says nothing of the picture.
constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

// Takes long long so that header numbers arrive whole; callers narrow to int only after this has
// passed.
void CheckSize(long long width, long long height, const std::string& shownAs) {
  if (width < 1 || height < 1) {
    throw PicturesError(shownAs + ": the image has no pixels");
  }
  // The sides are tested first, so the product is formed only from numbers up to 16384 and cannot
  // overflow.
  if (width > mostSide || height > mostSide || width * height > mostPixels) {
    throw PicturesError(shownAs + ": the image is too large (" +
                        std::to_string(width) + " x " + std::to_string(height) +
                        " pixels)");
  }
}

// The weights add up to 1, so white stays 255. Adding 0.5 before the cut rounds to nearest: pure
// red gives 54.2 + 0.5, stored as 54.
uint8_t Luminance(double red, double green, double blue) {
  const double y = 0.2126 * red + 0.7152 * green + 0.0722 * blue;
  return static_cast<uint8_t>(std::clamp(y + 0.5, 0.0, 255.0));
}

// The read position handed to cairo as its closure. It only views the bytes, which must outlive
// the load.
struct PngReader {
  std::string_view bytes;
  size_t offset = 0;
};

// Cairo's read callback: it delivers exactly length bytes and moves on, or delivers none and
// reports an error, which DecodePng words as a file that ends too soon.
cairo_status_t ReadPngBytes(void* closure, unsigned char* data,
                            unsigned int length) {
  auto* reader = static_cast<PngReader*>(closure);
  // offset never passes the size, so the subtraction cannot wrap below zero.
  if (reader->bytes.size() - reader->offset < length) {
    return CAIRO_STATUS_READ_ERROR;
  }
  std::memcpy(data, reader->bytes.data() + reader->offset, length);
  reader->offset += length;
  return CAIRO_STATUS_SUCCESS;
}

// The size in the header (the IHDR chunk comes first), so that an image too
// large is refused before cairo makes room for it.
void CheckPngSize(std::string_view bytes, const std::string& shownAs) {
  // Eight signature bytes, then the chunk's length (4) and type (4, at offset 12), put the width
  // at 16 and the height at 20. The length test comes first because substr throws when it starts
  // past the end.
  constexpr size_t widthAt = 16;
  if (bytes.size() < widthAt + 8 || bytes.substr(12, 4) != "IHDR") {
    throw PicturesError(shownAs + ": the PNG image cannot be read (no header)");
  }
  // Four bytes, highest first: 00 00 01 2C is 1 * 256 + 44 = 300. The unsigned cast keeps bytes
  // from 0x80 up from counting as negative.
  const auto number = [&](size_t at) {
    long long value = 0;
    for (size_t i = at; i < at + 4; ++i) {
      value = value * 256 + static_cast<unsigned char>(bytes[i]);
    }
    return value;
  };
  CheckSize(number(widthAt), number(widthAt + 4), shownAs);
}

InkImage DecodePng(std::string_view bytes, bool invert,
                   const std::string& shownAs) {
  CheckPngSize(bytes, shownAs);
  PngReader reader{bytes};
  Surface loaded(
      cairo_image_surface_create_from_png_stream(ReadPngBytes, &reader),
      cairo_surface_destroy);
  // On failure cairo returns a surface in an error state, not null, so the status is the only
  // sign.
  if (const cairo_status_t status = cairo_surface_status(loaded.get());
      status != CAIRO_STATUS_SUCCESS) {
    // cairo says "out of memory" for every fault libpng finds (a bad CRC,
    // a missing palette, a bad filter byte); the size is checked above, so
    // it is the file that is at fault.
    throw PicturesError(shownAs + ": not a valid PNG image (" +
                        (status == CAIRO_STATUS_READ_ERROR
                             ? "it ends too soon"
                             : "its data is damaged") +
                        ")");
  }
  const int width = cairo_image_surface_get_width(loaded.get());
  const int height = cairo_image_surface_get_height(loaded.get());
  CheckSize(width, height, shownAs);
  // Whatever cairo loaded it as, read it as premultiplied ARGB.
  Surface argb(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height),
               cairo_surface_destroy);
  {
    // The inner block ends the context's life before the pixels are read. SOURCE copies colour and
    // alpha as they are instead of blending them.
    Context cr(cairo_create(argb.get()), cairo_destroy);
    cairo_set_operator(cr.get(), CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr.get(), loaded.get(), 0, 0);
    cairo_paint(cr.get());
  }
  // Cairo requires a flush before its pixel memory is read directly. The status is tested next,
  // since a failed surface has no data to point at.
  cairo_surface_flush(argb.get());
  if (cairo_surface_status(argb.get()) != CAIRO_STATUS_SUCCESS) {
    throw PicturesError(shownAs + ": the image is too large to convert");
  }
  const unsigned char* data = cairo_image_surface_get_data(argb.get());
  const int stride = cairo_image_surface_get_stride(argb.get());
  InkImage image{width, height, {}, false};
  image.ink.resize(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    // Rows lie stride bytes apart, which may be more than width * 4. A pixel is one native 32-bit
    // number, so the shifts below hold for either byte order.
    const auto* row = reinterpret_cast<const uint32_t*>(data + y * stride);
    for (int x = 0; x < width; ++x) {
      const uint32_t pixel = row[x];
      const int alpha = static_cast<int>(pixel >> 24);
      // Premultiplied: over white paper the lightness is Y + 255 - alpha,
      // and with the colours turned round the ink is Y itself.
      const uint8_t y8 =
          Luminance((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF);
      // Opaque grey of lightness 100 gives 255 - 100 = 155; black at alpha 128 gives 128. A fully
      // transparent pixel has Y 0 and alpha 0, so it is paper with or without invert.
      image.ink[static_cast<size_t>(y) * width + x] =
          invert ? y8 : static_cast<uint8_t>(std::max(0, alpha - y8));
    }
  }
  return image;
}

// The header and samples of a PBM, PGM or PPM file.
class NetpbmReader {
 public:
  // Keeps a view and a reference, not copies: both arguments must outlive the reader.
  NetpbmReader(std::string_view bytes, const std::string& shownAs)
      : bytes_(bytes), shownAs_(shownAs) {}

  // Never returns, so code after a failed test can rely on the test having held.
  [[noreturn]] void Fail(const std::string& what) const {
    throw PicturesError(shownAs_ + ": " + what);
  }

  // A header number or an ASCII sample, after blanks and comments; what
  // names it in a message when it is beyond any image.
  long long Number(const char* what = "a number") {
    SkipBlanksAndComments();
    if (pos_ >= bytes_.size() || bytes_[pos_] < '0' || bytes_[pos_] > '9') {
      Fail(pos_ >= bytes_.size() ? "the image ends too soon"
                                 : "a number was expected");
    }
    const size_t start = pos_;
    long long value = 0;
    while (pos_ < bytes_.size() && bytes_[pos_] >= '0' && bytes_[pos_] <= '9') {
      // The value sticks at the cap while the remaining digits are still consumed, so a number of
      // any length neither overflows nor leaves digits behind for the next read.
      value = std::min(value * 10 + (bytes_[pos_++] - '0'), mostNumber);
    }
    if (value >= mostNumber) {
      // Keeps the message short even when the file holds thousands of digits.
      constexpr size_t shownDigits = 40;
      const std::string_view digits = bytes_.substr(start, pos_ - start);
      Fail(std::string(what) + " " +
           std::string(digits.substr(0, shownDigits)) +
           (digits.size() > shownDigits ? "..." : "") + " is far too large");
    }
    return value;
  }

  // One ASCII bit of P1: '0' or '1', blanks optional between them.
  int Bit() {
    // Takes a single character, so "0110" is four pixels where Number would read one value, 110.
    SkipBlanksAndComments();
    if (pos_ >= bytes_.size()) Fail("the image ends too soon");
    const char ch = bytes_[pos_++];
    if (ch != '0' && ch != '1') Fail("a bit of 0 or 1 was expected");
    return ch - '0';
  }

  // The raster of a binary format starts after one blank.
  std::string_view Raster(size_t length) {
    // Number stops right behind its last digit, so this must be the separating blank. Only one is
    // skipped: a second byte that looks like a blank is already a sample.
    if (pos_ >= bytes_.size() || !IsBlank(bytes_[pos_])) {
      Fail("the header ends without a blank");
    }
    ++pos_;
    // Bytes beyond length are ignored.
    if (bytes_.size() - pos_ < length) Fail("the image ends too soon");
    return bytes_.substr(pos_, length);
  }

 private:
  // A comment runs from '#' to the end of its line.
  void SkipBlanksAndComments() {
    while (pos_ < bytes_.size() &&
           (IsBlank(bytes_[pos_]) || bytes_[pos_] == '#')) {
      // The line end itself is left for the next turn, which skips it as a blank.
      if (bytes_[pos_] == '#') {
        while (pos_ < bytes_.size() && bytes_[pos_] != '\n') ++pos_;
      } else {
        ++pos_;
      }
    }
  }

  static bool IsBlank(char ch) {
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\v' ||
           ch == '\f';
  }

  // Beyond every size and sample, and far from overflow.
  static constexpr long long mostNumber = 1LL << 40;

  std::string_view bytes_;
  const std::string& shownAs_;
  // Starts behind the two-character format mark, such as P4.
  size_t pos_ = 2;
};

// Reads the header in file order, then the pixels: P1 to P3 hold them as ASCII, P4 to P6 as bytes.
// DecodeImage has made sure that the second character is 1 to 6.
InkImage DecodeNetpbm(std::string_view bytes, bool invert,
                      const std::string& shownAs) {
  NetpbmReader reader(bytes, shownAs);
  const char format = bytes[1];
  const long long width = reader.Number("the width");
  const long long height = reader.Number("the height");
  CheckSize(width, height, shownAs);
  const bool bitmap = format == '1' || format == '4';
  // Bitmaps have no such field; reading one would swallow pixels.
  const long long maxValue = bitmap ? 1 : reader.Number("the largest sample");
  if (maxValue < 1 || maxValue > 65535) {
    reader.Fail("the largest sample value must be 1 to 65535");
  }
  const int channels = (format == '3' || format == '6') ? 3 : 1;
  const size_t pixels = static_cast<size_t>(width * height);
  InkImage image{static_cast<int>(width), static_cast<int>(height), {}, bitmap};
  image.ink.resize(pixels);

  // Lightness 0 to 255 of each pixel, from samples 0 to maxValue.
  std::vector<double> samples(static_cast<size_t>(channels));
  // index counts samples, not bytes: from a largest value of 256 on, each sample takes two bytes,
  // high byte first.
  auto sampleAt = [&](std::string_view raster, size_t index) -> long long {
    if (maxValue < 256) return static_cast<unsigned char>(raster[index]);
    return static_cast<unsigned char>(raster[2 * index]) * 256 +
           static_cast<unsigned char>(raster[2 * index + 1]);
  };
  // light is at most 255 because larger samples are refused below, so rounding stays within a
  // byte.
  auto setPixel = [&](size_t index, const std::vector<double>& light) {
    uint8_t value = channels == 3 ? Luminance(light[0], light[1], light[2])
                                  : static_cast<uint8_t>(light[0] + 0.5);
    image.ink[index] = invert ? value : static_cast<uint8_t>(255 - value);
  };
  if (bitmap) {
    // Each P4 row is padded to a whole byte: 10 pixels take 2 bytes.
    const size_t rowBytes = static_cast<size_t>((width + 7) / 8);
    std::string_view raster;
    if (format == '4') raster = reader.Raster(rowBytes * height);
    for (long long y = 0; y < height; ++y) {
      for (long long x = 0; x < width; ++x) {
        // The leftmost pixel is the highest bit: x = 10 is in byte 1, shifted down by 7 - 2 = 5.
        // P1 bits are consumed in this same order, row by row.
        const int bit =
            format == '1'
                ? reader.Bit()
                : (static_cast<unsigned char>(raster[y * rowBytes + x / 8]) >>
                   (7 - x % 8)) &
                      1;
        // In a bitmap 1 is black.
        const uint8_t ink = bit ? 255 : 0;
        image.ink[y * width + x] = invert ? 255 - ink : ink;
      }
    }
    return image;
  }
  const bool ascii = format == '2' || format == '3';
  std::string_view raster;
  if (!ascii) {
    // Asking for the whole raster at once proves its length, so sampleAt needs no bounds test.
    raster = reader.Raster(pixels * channels * (maxValue < 256 ? 1 : 2));
  }
  for (size_t i = 0; i < pixels; ++i) {
    for (int c = 0; c < channels; ++c) {
      long long sample =
          ascii ? reader.Number() : sampleAt(raster, i * channels + c);
      if (sample > maxValue) reader.Fail("a sample is above the largest value");
      // Sample 10 of a largest 15 becomes lightness 170, hence ink 85, or 170 when inverted.
      samples[c] =
          255.0 * static_cast<double>(sample) / static_cast<double>(maxValue);
    }
    setPixel(i, samples);
  }
  return image;
}

// Every row must be as long as the first and hold only '#' and '.'; errors give the line and
// column counted from 1.
InkImage DecodeTextArt(std::string_view bytes, bool invert,
                       const std::string& shownAs) {
  // Otherwise the line end after the last row would count as one more, empty row.
  while (!bytes.empty() && (bytes.back() == '\n' || bytes.back() == '\r')) {
    bytes.remove_suffix(1);
  }
  // The size is known before a row is kept, so that it is refused whole.
  const long long lines = std::count(bytes.begin(), bytes.end(), '\n') + 1;
  InkImage image;
  image.bilevel = true;
  image.textArt = true;
  int line = 0;
  size_t start = 0;
  while (start <= bytes.size()) {
    size_t stop = bytes.find('\n', start);
    if (stop == std::string_view::npos) stop = bytes.size();
    std::string_view row = bytes.substr(start, stop - start);
    if (!row.empty() && row.back() == '\r') row.remove_suffix(1);
    ++line;
    const std::string where = shownAs + " line " + std::to_string(line);
    if (line == 1) {
      if (row.empty()) {
        throw PicturesError(where +
                            " is empty: text art begins with its "
                            "first row of '#' and '.'");
      }
      // Capped so that the cast is defined; CheckSize gets the true length and refuses it if too
      // long.
      image.width = static_cast<int>(std::min<size_t>(row.size(), INT_MAX));
      CheckSize(static_cast<long long>(row.size()), lines, shownAs);
    } else if (static_cast<int>(row.size()) != image.width) {
      throw PicturesError(
          where + " has " +
          Plural(static_cast<long long>(row.size()), "character") +
          ", line 1 has " + std::to_string(image.width));
    }
    for (size_t column = 0; column < row.size(); ++column) {
      if (row[column] != '#' && row[column] != '.') {
        throw PicturesError(where + " column " + std::to_string(column + 1) +
                            ": only '#' (a dot) and '.' (paper) may be used");
      }
      // Comparing with invert flips the meaning: when it is set, '.' becomes the dot.
      const bool dot = (row[column] == '#') != invert;
      image.ink.push_back(dot ? 255 : 0);
    }
    // The last row has stop at the end of the bytes, so start passes it and the loop ends.
    start = stop + 1;
  }
  image.height = line;
  return image;
}

// Text art as an editor may save it: a byte-order mark, blank lines or
// blanks before the first row. Such a file is told what is wrong with it.
bool LooksLikeTextArt(std::string_view bytes) {
  // Only the first character that is not blank decides. A row " #.#" is accepted here, and
  // DecodeTextArt then reports column 1.
  const size_t first = bytes.find_first_not_of(" \t\r\n");
  return first != std::string_view::npos &&
         (bytes[first] == '#' || bytes[first] == '.');
}

}  // namespace

// The signatures are tried before text art, and the byte-order mark is dropped only after them.
InkImage DecodeImage(std::string_view bytes, bool invert,
                     const std::string& shownAs) {
  if (bytes.empty()) throw PicturesError(shownAs + " is empty");
  if (bytes.starts_with(pngSignature)) return DecodePng(bytes, invert, shownAs);
  // The length test guards bytes[1] and the reader's start at offset 2.
  if (bytes.size() > 2 && bytes[0] == 'P' && bytes[1] >= '1' &&
      bytes[1] <= '6') {
    return DecodeNetpbm(bytes, invert, shownAs);
  }
  if (bytes.starts_with(byteOrderMark)) bytes.remove_prefix(3);
  if (LooksLikeTextArt(bytes)) return DecodeTextArt(bytes, invert, shownAs);
  throw PicturesError(shownAs +
                      ": not an image this tool reads (PNG, PBM, PGM, PPM or "
                      "text art of '#' and '.')");
}

// Goes by the extension alone, in any letter case; the content is not opened.
bool IsImageFileName(const std::filesystem::path& file) {
  const std::string ext = AsciiUpper(file.extension().string());
  static constexpr std::array<std::string_view, 6> known{
      ".PNG", ".PBM", ".PGM", ".PPM", ".PNM", ".TXT"};
  return std::find(known.begin(), known.end(), ext) != known.end();
}

render::DotGrid DotGridOf(const std::string& picture) {
  render::DotGrid grid{pictureWidth, pictureHeight, {}};
  grid.dots.resize(static_cast<size_t>(pictureWidth) * pictureHeight);
  for (int y = 0; y < pictureHeight; ++y) {
    for (int x = 0; x < pictureWidth; ++x) {
      grid.dots[static_cast<size_t>(y) * pictureWidth + x] =
          DotAt(picture, x, y) ? 1 : 0;
    }
  }
  return grid;
}

// scale must be at least 1, as it is a divisor. PaperShape sets the number of rows, while the
// columns are widened here.
std::string PictureToPng(const std::string& picture, int scale, bool dotGrid) {
  // Rows of pixels, each scale pixels a dot across.
  const render::DotGrid rows = render::PaperShape(
      DotGridOf(picture), dotGrid ? scale : scale * dotHeightOverWidth);
  // cairo writes an A8 surface as an 8-bit grey PNG, its values as they
  // are: 0 black, 255 white paper.
  Surface surface(cairo_image_surface_create(CAIRO_FORMAT_A8,
                                             pictureWidth * scale, rows.height),
                  cairo_surface_destroy);
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
    throw PicturesError("the scale is too large for a PNG image");
  }
  // Direct writes must stand between this flush and the mark_dirty below, or cairo may not see
  // them.
  cairo_surface_flush(surface.get());
  unsigned char* data = cairo_image_surface_get_data(surface.get());
  const int stride = cairo_image_surface_get_stride(surface.get());
  for (int y = 0; y < rows.height; ++y) {
    unsigned char* row = data + y * stride;
    for (int x = 0; x < pictureWidth * scale; ++x) {
      // rows still has one cell a dot across: at scale 3, x 0 to 2 read cell 0.
      row[x] = rows.At(x / scale, y) ? 0 : 255;
    }
  }
  cairo_surface_mark_dirty(surface.get());
  std::string png;
  if (cairo_surface_write_to_png_stream(surface.get(), AppendBytes, &png) !=
      CAIRO_STATUS_SUCCESS) {
    throw PicturesError("a PNG image could not be made");
  }
  return png;
}

// comment must hold no line break, since the rest of it would be read as header.
std::string PictureToPbm(const std::string& picture, int scale,
                         std::string_view comment) {
  const int width = pictureWidth * scale;
  const int height = pictureHeight * scale;
  std::string out = "P4\n";
  if (!comment.empty()) out += "# " + std::string(comment) + "\n";
  // The line end after the height is the single blank that Raster skips.
  out += std::to_string(width) + " " + std::to_string(height) + "\n";
  const size_t rowBytes = static_cast<size_t>((width + 7) / 8);
  std::string row(rowBytes, '\0');
  for (int y = 0; y < height; ++y) {
    // The buffer is reused and bits are only ever set, so the last row's dots must be cleared.
    std::fill(row.begin(), row.end(), '\0');
    for (int x = 0; x < width; ++x) {
      if (DotAt(picture, x / scale, y / scale)) {
        // Highest bit first, as DecodeNetpbm reads it: x = 10 sets 0x20 in byte 1.
        row[static_cast<size_t>(x / 8)] |= static_cast<char>(0x80 >> (x % 8));
      }
    }
    out += row;
  }
  return out;
}

std::string PictureToTextArt(const std::string& picture) {
  std::string out;
  // 88 characters and a line end for each of 52 rows, 4628 bytes.
  out.reserve((pictureWidth + 1) * pictureHeight);
  for (int y = 0; y < pictureHeight; ++y) {
    for (int x = 0; x < pictureWidth; ++x)
      out += DotAt(picture, x, y) ? '#' : '.';
    out += '\n';
  }
  return out;
}

}  // namespace vantrel::pictures
