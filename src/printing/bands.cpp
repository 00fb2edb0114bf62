// Picture to printer bands. Each band byte is one dot column of four dot
// rows: bit 128 the band's first row down to bit 16 its fourth. The work is
// done eight columns at a time: a table spreads the eight bits of a picture
// byte over eight output bytes (value 128 each), and the four rows of a
// band are shifted into place and joined with one OR per row.
#include "printing/bands.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace vantrel {

namespace {

constexpr int bytesPerRow = 11;
constexpr int pictureSize = bytesPerRow * 4 * bandCount;  // 572

// spread[v]: the eight output bytes of picture byte v for a band's first
// row, laid out so that storing the word writes the leftmost dot first.
constexpr std::array<uint64_t, 256> MakeSpread() {
  std::array<uint64_t, 256> spread{};
  for (int value = 0; value < 256; ++value) {
    uint64_t word = 0;
    for (int column = 0; column < 8; ++column) {
      if ((value & (0x80 >> column)) == 0) continue;
      const int byteIndex =
          std::endian::native == std::endian::little ? column : 7 - column;
      word |= uint64_t{0x80} << (8 * byteIndex);
    }
    spread[value] = word;
  }
  return spread;
}

constexpr std::array<uint64_t, 256> spread = MakeSpread();

void ConvertFull(const unsigned char* picture, PictureBands& pictureBands) {
  for (int band = 0; band < bandCount; ++band) {
    std::string& out = pictureBands[band];
    out.resize(bandBytes);
    char* target = out.data();
    const unsigned char* row = picture + band * 4 * bytesPerRow;
    for (int c = 0; c < bytesPerRow; ++c) {
      // 0x80 >> j stays inside its byte for j up to 3, so no shift carries
      // a dot into the neighbouring column.
      const uint64_t word = spread[row[c]] | spread[row[bytesPerRow + c]] >> 1 |
                            spread[row[2 * bytesPerRow + c]] >> 2 |
                            spread[row[3 * bytesPerRow + c]] >> 3;
      std::memcpy(target + 8 * c, &word, sizeof word);
    }
  }
}

}  // namespace

void PictureToBands(std::string_view pictureData, PictureBands& pictureBands) {
  if (pictureData.size() >= static_cast<size_t>(pictureSize)) {
    ConvertFull(reinterpret_cast<const unsigned char*>(pictureData.data()),
                pictureBands);
    return;
  }
  // A short picture reads as if its missing bytes were blank paper.
  unsigned char padded[pictureSize] = {};
  if (!pictureData.empty()) {
    std::memcpy(padded, pictureData.data(), pictureData.size());
  }
  ConvertFull(padded, pictureBands);
}

}  // namespace vantrel
