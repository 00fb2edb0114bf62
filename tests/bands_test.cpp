// Pictures to printer bands, and the constant tables the printing reads.
#include "printing/bands.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "golden.h"
#include "printing/print_job.h"

namespace vantrel {
namespace {

// 52 rows of 11 bytes, 88 dots a row: 52 * 11 = 572. The helpers below write the row stride 11 out
// again, so they have to change together with this size.
constexpr int pictureSize = 572;

// A picture drawn as text rows from the top left, "#" a dot.
std::string Draw(const std::vector<std::string>& rows) {
  std::string picture(pictureSize, '\0');
  for (size_t r = 0; r < rows.size(); ++r) {
    for (size_t c = 0; c < rows[r].size(); ++c) {
      if (rows[r][c] == '#') {
        // The leftmost dot of a byte is its high bit: r = 6, c = 9 lands in byte 6 * 11 + 1 = 67
        // as 0x80 >> 1 = 0x40. Short rows leave the rest blank; one over 88 characters would run
        // on into the next row.
        picture[r * 11 + c / 8] |= static_cast<char>(0x80 >> (c % 8));
      }
    }
  }
  return picture;
}

// Blank but for one byte, with row and byteColumn both from 1: (4, 11) sets byte 3 * 11 + 10 = 43,
// the last of row 4.
std::string WithByte(int row, int byteColumn, uint8_t value) {
  std::string picture(pictureSize, '\0');
  picture[(row - 1) * 11 + (byteColumn - 1)] = static_cast<char>(value);
  return picture;
}

// Dot (row, column) of the picture, both from 1, by a plain bit test.
bool Dot(const std::string& picture, int row, int column) {
  const auto byte =
      static_cast<uint8_t>(picture[(row - 1) * 11 + (column - 1) / 8]);
  return (byte >> (7 - (column - 1) % 8)) & 1;
}

// The expected bands, worked out dot by dot. Band k takes picture rows 4k - 3 to 4k, and each of
// its bytes is one dot column, the top row in 0x80 down to the fourth in 0x10; the low four bits
// stay 0.
PictureBands PlainBands(const std::string& picture) {
  PictureBands bands;
  for (int k = 1; k <= bandCount; ++k) {
    for (int column = 1; column <= bandBytes; ++column) {
      int value = 0;
      for (int j = 1; j <= 4; ++j) {
        if (Dot(picture, 4 * (k - 1) + j, column)) value |= 0x80 >> (j - 1);
      }
      bands[k - 1] += static_cast<char>(value);
    }
  }
  return bands;
}

struct SetByte {
  int band;  // 1 to 13
  int byte;  // 1 to 88
  uint8_t value;
};

struct BandCase {
  const char* name;
  std::string picture;
  uint8_t background;  // every band byte not listed
  std::vector<SetByte> bytes;
};

class PictureToBandsCases : public testing::TestWithParam<BandCase> {};

TEST_P(PictureToBandsCases, GivesTheBandsOfThePicture) {
  const BandCase& c = GetParam();
  PictureBands expected;
  for (auto& band : expected) band.assign(bandBytes, char(c.background));
  for (const SetByte& b : c.bytes) {
    expected[b.band - 1][b.byte - 1] = static_cast<char>(b.value);
  }

  PictureBands bands;
  PictureToBands(c.picture, bands);
  for (int k = 0; k < bandCount; ++k) {
    EXPECT_EQ(bands[k], expected[k]) << "band " << k + 1;
  }
  EXPECT_EQ(bands, PlainBands(c.picture));
}

// Band 1 of the drawing: a diagonal, a bar and a box edge.
const std::vector<std::string> drawing = {
    "#.......################",
    ".#......#...............",
    "..#.....#...............",
    "...#....################",
    "",
    "",
    ".........#",
};

// In the drawing, columns 10 to 24 have dots in rows 1 and 4, hence 0x80 | 0x10 = 0x90, and column
// 9 has all four, hence 0xF0. Row 7 is the third row of band 2, hence 0x20 at byte 10.
INSTANTIATE_TEST_SUITE_P(
    Pictures, PictureToBandsCases,
    testing::Values(
        BandCase{"AllBlank", std::string(pictureSize, '\0'), 0x00, {}},
        BandCase{"AllDots", std::string(pictureSize, '\xFF'), 0xF0, {}},
        BandCase{"FirstDotOfRowOne", WithByte(1, 1, 0x80), 0, {{1, 1, 0x80}}},
        BandCase{"LastDotOfRowFour", WithByte(4, 11, 0x01), 0, {{1, 88, 0x10}}},
        BandCase{
            "FirstDotOfRowFiftyTwo", WithByte(52, 1, 0x80), 0, {{13, 1, 0x10}}},
        BandCase{"DiagonalInByteOne",
                 Draw({"#", ".#", "..#", "...#"}),
                 0,
                 {{1, 1, 0x80}, {1, 2, 0x40}, {1, 3, 0x20}, {1, 4, 0x10}}},
        BandCase{"Drawing",
                 Draw(drawing),
                 0,
                 {{1, 1, 0x80},  {1, 2, 0x40},  {1, 3, 0x20},  {1, 4, 0x10},
                  {1, 9, 0xF0},  {1, 10, 0x90}, {1, 11, 0x90}, {1, 12, 0x90},
                  {1, 13, 0x90}, {1, 14, 0x90}, {1, 15, 0x90}, {1, 16, 0x90},
                  {1, 17, 0x90}, {1, 18, 0x90}, {1, 19, 0x90}, {1, 20, 0x90},
                  {1, 21, 0x90}, {1, 22, 0x90}, {1, 23, 0x90}, {1, 24, 0x90},
                  {2, 10, 0x20}}}),
    [](const testing::TestParamInfo<BandCase>& info) {
      // GoogleTest puts this into the test's name, so each must be unique and made of letters,
      // digits or underscores.
      return std::string(info.param.name);
    });

TEST(PictureToBands, EqualsAPlainBitTestForAnyBytes) {
  // The fixed seed gives the same pictures on each run, so a failing round can be repeated.
  std::mt19937 random(572);
  std::string picture(pictureSize, '\0');
  PictureBands bands;
  for (int round = 0; round < 50; ++round) {
    for (char& byte : picture) byte = static_cast<char>(random() & 0xFF);
    PictureToBands(picture, bands);
    ASSERT_EQ(bands, PlainBands(picture)) << "round " << round;
  }
}

// One band starts too long, one too short and the others empty; each must come out at exactly
// bandBytes.
TEST(PictureToBands, OverwritesBandsOfAnyEarlierSize) {
  PictureBands bands;
  bands[0] = std::string(200, 'x');
  bands[5] = "short";
  PictureToBands(std::string(pictureSize, '\0'), bands);
  for (const std::string& band : bands) {
    EXPECT_EQ(band, std::string(bandBytes, '\0'));
  }
}

TEST(PictureToBands, ShortPictureDataReadsAsBlankBeyondItsEnd) {
  // Only row 1 is there: band 1 shows it, the rest is blank.
  std::string picture(11, '\xFF');
  PictureBands bands;
  PictureToBands(picture, bands);
  EXPECT_EQ(bands[0], std::string(bandBytes, '\x80'));
  for (int k = 1; k < bandCount; ++k) {
    EXPECT_EQ(bands[k], std::string(bandBytes, '\0')) << "band " << k + 1;
  }
  // The bands still hold row 1 from the call before, so an empty picture must clear them, not
  // leave them alone.
  PictureToBands(std::string_view(), bands);
  EXPECT_EQ(bands[0], std::string(bandBytes, '\0'));
}

// The two tables against their list in tests/data: the weights, and for
// each line count n the band beside which line k stands. Every other entry
// stays 0.
TEST(PrinterTables, HoldTheWeightsAndThePlacementOfEveryLineCount) {
  PrinterSettings settings;
  settings.linePlacement[0][0] = 99;  // cleared by the fill
  FillTables(settings);
  std::string text = "bit weights 1 to 8:";
  for (int i = 1; i <= 8; ++i)
    text += " " + std::to_string(settings.bitWeights[i]);
  text += "\n";
  for (int n = 0; n < 16; ++n) {
    std::string row;
    for (int k = 0; k < 16; ++k) {
      // The first index is the line, the second the line count. A stray non-zero entry shows in
      // the text: the 99 set above, if left, would add a row for 0 lines.
      if (settings.linePlacement[k][n] != 0) {
        row += " " + std::to_string(settings.linePlacement[k][n]);
      }
    }
    if (!row.empty()) {
      text += "lines " + std::to_string(n) + ", bands:" + row + "\n";
    }
  }
  EXPECT_EQ(settings.bitWeights[0], 0);
  test::ExpectGoldenText("printer_tables.txt", text);
}

}  // namespace
}  // namespace vantrel
