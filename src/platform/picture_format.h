// The picture format: a picture is 88 x 52 dots in 572 bytes, 52 rows of
// 11 bytes from the top, each byte 8 dots with the leftmost in its top
// bit. A picture set is a picture file of fixed-length records and a
// companion file of the same base name: DAT records are the picture
// alone, SHP records hold it after 4 leading bytes and before 1 trailing
// byte, none of the five read.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace vantrel {

constexpr int pictureBytes = 572;
constexpr int pictureWidth = 88;   // dots, 8 to a byte, leftmost the top bit
constexpr int pictureHeight = 52;  // rows of 11 bytes, top row first
constexpr int pictureRowBytes = pictureWidth / 8;

// Whether dot (x, y) of the picture in bytes (pictureBytes of them) is
// printed: x from 0 to 87 (left to right), y from 0 to 51 (top to bottom).
constexpr bool DotAt(std::string_view bytes, int x, int y) {
  const auto byte = static_cast<unsigned char>(
      bytes[static_cast<size_t>(y * pictureRowBytes + x / 8)]);
  return (byte & (0x80 >> (x % 8))) != 0;
}

// One picture's dots.
class Picture {
 public:
  Picture() : bytes_(pictureBytes, '\0') {}  // blank paper
  // The first pictureBytes of bytes; a short picture is filled out with
  // blank rows.
  explicit Picture(std::string_view bytes)
      : bytes_(bytes.substr(0, pictureBytes)) {
    bytes_.resize(pictureBytes, '\0');
  }

  bool DotAt(int x, int y) const { return vantrel::DotAt(bytes_, x, y); }
  void SetDot(int x, int y) {
    bytes_[y * pictureRowBytes + x / 8] |= static_cast<char>(0x80 >> (x % 8));
  }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

// The two kinds of picture set: NAM beside DAT, SDR beside SHP.
struct PictureSetKind {
  std::string_view companionExtension;
  std::string_view pictureExtension;
  int recordLength;
  int pictureOffset;
};
constexpr std::array<PictureSetKind, 2> pictureSetKinds{
    {{"NAM", "DAT", 572, 0}, {"SDR", "SHP", 577, 4}}};

// The kind whose picture file or companion file ends in extension (upper
// case, without its dot), or null.
constexpr const PictureSetKind* KindOf(std::string_view extension) {
  for (const PictureSetKind& kind : pictureSetKinds) {
    if (kind.pictureExtension == extension ||
        kind.companionExtension == extension) {
      return &kind;
    }
  }
  return nullptr;
}

// A file of length bytes holds this many pictures: length / recordLength
// rounded to the nearest count, an exact half to the even one.
constexpr long long PictureCount(long long length, int recordLength) {
  long long count = length / recordLength;
  const long long twiceRest = 2 * (length % recordLength);
  if (twiceRest > recordLength || (twiceRest == recordLength && count % 2)) {
    ++count;
  }
  return count;
}

}  // namespace vantrel
