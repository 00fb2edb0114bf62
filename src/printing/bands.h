// A picture of 88 x 52 dots as 13 printer bands of 88 graphics bytes.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "platform/label_format.h"

namespace vantrel {

constexpr int bandCount = labelBandCount;
constexpr int bandBytes = pictureWidth;

using PictureBands = std::array<std::string, bandCount>;

// pictureData: 572 bytes, 52 rows of 11, top row first, MSB leftmost; a
// band byte weighs its four dot rows 128, 64, 32 and 16, as bitWeights 1 to
// 4 of the printer settings do.
void PictureToBands(std::string_view pictureData, PictureBands& pictureBands);

}  // namespace vantrel
