// Images in and out: PNG (through cairo), PBM, PGM and PPM (read P1 to P6,
// written as P4) and the sample library's text art (lines of '#' for a dot
// and '.' for blank paper).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/picture_format.h"
#include "render/braille.h"

namespace vantrel::pictures {

// How much ink each pixel asks for, 0 (paper) to 255 (black), row by row;
// transparent pixels are paper.
struct InkImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> ink;
  bool bilevel = false;  // a black-and-white format (PBM, text art)
  // Text art is drawn in characters about as tall for their width as the
  // printer's dots, so its cells are dots, whatever its size.
  bool textArt = false;
};

// Decodes the bytes of an image file; invert reads white as ink (for
// white-on-black art). The format comes from the content; shownAs names
// the file in messages.
InkImage DecodeImage(std::string_view bytes, bool invert,
                     const std::string& shownAs);

// Whether the file name is one this tool takes as an image in a directory.
bool IsImageFileName(const std::filesystem::path& file);

// A picture (pictureBytes) as a PNG image, black on white, in its shape on
// paper: each dot scale pixels wide and 5/3 of that tall (rows repeated),
// 88 x 87 pixels at scale 1. With dotGrid, each dot scale x scale pixels.
std::string PictureToPng(const std::string& picture, int scale, bool dotGrid);
// The programs' forms are dot grids, which import takes back as they are:
// a PBM of 88 x 52 dots, each scale x scale pixels, and text art.
std::string PictureToPbm(const std::string& picture, int scale,
                         std::string_view comment);
std::string PictureToTextArt(const std::string& picture);

// The picture as a grid of dots, one cell a dot.
render::DotGrid DotGridOf(const std::string& picture);

}  // namespace vantrel::pictures
