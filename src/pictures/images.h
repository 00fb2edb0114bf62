// Images in and out: PNG (through cairo), PBM, PGM and PPM (read P1 to P6,
// written as P4) and the sample library's text art (lines of '#' for a dot
// and '.' for blank paper).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::pictures {

// How much ink each pixel asks for, 0 (paper) to 255 (black), row by row;
// transparent pixels are paper.
struct InkImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> ink;
  bool bilevel = false;  // a black-and-white format (PBM, text art)
};

// Decodes the bytes of an image file; invert reads white as ink (for
// white-on-black art). The format comes from the content; shownAs names
// the file in messages.
InkImage DecodeImage(std::string_view bytes, bool invert,
                     const std::string& shownAs);

// Whether the file name is one this tool takes as an image in a directory.
bool IsImageFileName(const std::filesystem::path& file);

// A picture (pictureBytes) as an image of 88 x 52 dots, each dot scale x
// scale pixels, black on white.
std::string PictureToPng(const std::string& picture, int scale);
std::string PictureToPbm(const std::string& picture, int scale,
                         std::string_view comment);
std::string PictureToTextArt(const std::string& picture);

// Whether dot (x, y) of a picture is printed.
bool DotAt(const std::string& picture, int x, int y);

}  // namespace vantrel::pictures
