// An image turned into a picture: scaled to fit 88 x 52 dots with its
// proportions kept and centred on blank paper, then a dot wherever the ink
// passes a threshold, or spread by error diffusion so that grey tones come
// out as dots of the right density.
#pragma once

#include <string>

#include "pictures/images.h"

namespace vantrel::pictures {

enum class Toning {
  Automatic,  // threshold for line art, error diffusion for anything else
  Threshold,
  Dither,
};

struct ToningChoice {
  Toning toning = Toning::Automatic;
  int thresholdPercent = 50;  // a dot where the ink is more than this
};

// Line art: a black-and-white format, or at least 95 % of the pixels
// nearly black or nearly white (the edges of a drawn logo are few).
bool IsLineArt(const InkImage& image);

// The picture (pictureBytes) made from image.
std::string ImageToPicture(const InkImage& image, const ToningChoice& choice);

}  // namespace vantrel::pictures
