#include "pictures/dots.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/picture_format.h"

namespace vantrel::pictures {

namespace {

constexpr int nearlyClear = 32;  // ink below this, or above 255 minus it
constexpr double lineArtShare = 0.95;

// Source pixels that cover one target pixel along an axis, each with the
// share of it that falls inside.
struct Cover {
  int first = 0;
  std::vector<double> weights;
};

// The source range [i, i+1) * source / target, as a box filter: a larger
// source is averaged, a smaller one repeated.
std::vector<Cover> Covers(int source, int target) {
  std::vector<Cover> covers(static_cast<size_t>(target));
  const double step = static_cast<double>(source) / target;
  for (int i = 0; i < target; ++i) {
    const double begin = i * step;
    const double end = (i + 1) * step;
    Cover& cover = covers[static_cast<size_t>(i)];
    cover.first = static_cast<int>(std::floor(begin));
    for (int s = cover.first; s < end && s < source; ++s) {
      const double inside =
          std::min<double>(end, s + 1) - std::max<double>(begin, s);
      cover.weights.push_back(inside / step);
    }
  }
  return covers;
}

}  // namespace

bool IsLineArt(const InkImage& image) {
  if (image.bilevel) return true;
  const auto clear = std::count_if(
      image.ink.begin(), image.ink.end(),
      [](uint8_t ink) { return ink < nearlyClear || ink > 255 - nearlyClear; });
  return static_cast<double>(clear) >=
         lineArtShare * static_cast<double>(image.ink.size());
}

bool IsDotGrid(const InkImage& image) {
  return image.width % pictureWidth == 0 && image.height % pictureHeight == 0 &&
         image.width / pictureWidth == image.height / pictureHeight;
}

std::string ImageToPicture(const InkImage& image, const ToningChoice& choice) {
  const bool grid = choice.fitting == Fitting::DotGrid ||
                    (choice.fitting == Fitting::Automatic &&
                     (image.textArt || IsDotGrid(image)));
  // The scale in dots a pixel across; down it is that over the dot's
  // height, on paper, unless the pixels are dots.
  const double across =
      grid ? std::min(static_cast<double>(pictureWidth) / image.width,
                      static_cast<double>(pictureHeight) / image.height)
           : std::min(static_cast<double>(pictureWidth) / image.width,
                      pictureHeight * dotHeightOverWidth / image.height);
  const double down = grid ? across : across / dotHeightOverWidth;
  const int width = std::clamp(
      static_cast<int>(std::lround(image.width * across)), 1, pictureWidth);
  const int height = std::clamp(
      static_cast<int>(std::lround(image.height * down)), 1, pictureHeight);
  const int left = (pictureWidth - width) / 2;
  const int top = (pictureHeight - height) / 2;

  // Ink 0 to 1 of every dot of the scaled image.
  const std::vector<Cover> columns = Covers(image.width, width);
  const std::vector<Cover> rows = Covers(image.height, height);
  std::vector<double> ink(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    const Cover& rowCover = rows[static_cast<size_t>(y)];
    for (int x = 0; x < width; ++x) {
      const Cover& columnCover = columns[static_cast<size_t>(x)];
      double sum = 0;
      for (size_t r = 0; r < rowCover.weights.size(); ++r) {
        const size_t base =
            static_cast<size_t>(rowCover.first + static_cast<int>(r)) *
            image.width;
        double line = 0;
        for (size_t c = 0; c < columnCover.weights.size(); ++c) {
          line +=
              columnCover.weights[c] * image.ink[base + columnCover.first + c];
        }
        sum += rowCover.weights[r] * line;
      }
      ink[static_cast<size_t>(y) * width + x] = sum / 255.0;
    }
  }

  const bool dither = choice.toning == Toning::Dither ||
                      (choice.toning == Toning::Automatic && !IsLineArt(image));
  Picture picture;
  if (!dither) {
    const double level = choice.thresholdPercent / 100.0;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        if (ink[static_cast<size_t>(y) * width + x] > level) {
          picture.SetDot(left + x, top + y);
        }
      }
    }
    return picture.bytes();
  }

  // Floyd and Steinberg's error diffusion, every other row right to left so
  // the error does not drift one way.
  auto spread = [&](int x, int y, double error) {
    if (x >= 0 && x < width && y < height) {
      ink[static_cast<size_t>(y) * width + x] += error;
    }
  };
  for (int y = 0; y < height; ++y) {
    const bool forward = y % 2 == 0;
    const int dx = forward ? 1 : -1;
    for (int i = 0; i < width; ++i) {
      const int x = forward ? i : width - 1 - i;
      const double value = ink[static_cast<size_t>(y) * width + x];
      const bool dot = value >= 0.5;
      if (dot) picture.SetDot(left + x, top + y);
      const double error = value - (dot ? 1.0 : 0.0);
      spread(x + dx, y, error * 7 / 16);
      spread(x - dx, y + 1, error * 3 / 16);
      spread(x, y + 1, error * 5 / 16);
      spread(x + dx, y + 1, error * 1 / 16);
    }
  }
  return picture.bytes();
}

}  // namespace vantrel::pictures
