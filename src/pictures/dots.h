// An image turned into a picture: scaled to fit the picture's box on paper
// with its proportions kept there and centred on blank paper, then a dot
// wherever the ink passes a threshold, or spread by error diffusion so that
// grey tones come out as dots of the right density. The printer's dots are
// not square (1/120 inch across, 1/72 inch down), so an image of square
// pixels is resampled by a different factor each way.
#pragma once

#include <string>

#include "pictures/images.h"

namespace vantrel::pictures {

enum class Toning {
  Automatic,  // threshold for line art, error diffusion for anything else
  Threshold,
  Dither,
};

// A printed dot is 1/120 inch wide and 1/72 inch tall, so the 88 x 52
// picture is 0.733 x 0.722 inch on paper.
constexpr int dotsAcrossPerInch = 120;
constexpr int dotsDownPerInch = 72;
// How much taller a dot is than wide.
constexpr double dotHeightOverWidth =
    static_cast<double>(dotsAcrossPerInch) / dotsDownPerInch;

enum class Fitting {
  Automatic,  // dot grids for 88 x 52, its whole multiples and text art
  Paper,      // square pixels, kept in shape on paper
  DotGrid,    // a pixel a dot: scaled to fit 88 x 52 dots as they are
};

struct ToningChoice {
  Toning toning = Toning::Automatic;
  int thresholdPercent = 50;  // a dot where the ink is more than this
  Fitting fitting = Fitting::Automatic;
};

// Whether the image is taken as a dot grid: 88 x 52 pixels, or k x 88 by
// k x 52, as export writes a picture.
bool IsDotGrid(const InkImage& image);

// Line art: a black-and-white format, or at least 95 % of the pixels
// nearly black or nearly white (the edges of a drawn logo are few).
bool IsLineArt(const InkImage& image);

// The picture (pictureBytes) made from image.
std::string ImageToPicture(const InkImage& image, const ToningChoice& choice);

}  // namespace vantrel::pictures
