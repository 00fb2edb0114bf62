// Images turned into pictures: the formats read, the fit to 88 x 52 dots,
// threshold and error diffusion, and the names of the companion files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "pictures/dots.h"
#include "pictures/images.h"
#include "pictures/names.h"
#include "pictures/safe_files.h"
#include "printing/picture_file.h"

namespace vantrel::pictures {
namespace {

// A picture with dots where pattern(x, y) says.
template <class Pattern>
std::string PictureOf(Pattern pattern) {
  std::string picture(pictureBytes, '\0');
  for (int y = 0; y < pictureHeight; ++y) {
    for (int x = 0; x < pictureWidth; ++x) {
      if (pattern(x, y)) {
        picture[static_cast<size_t>(y * 11 + x / 8)] |=
            static_cast<char>(0x80 >> (x % 8));
      }
    }
  }
  return picture;
}

// Blocks of 4 x 4 dots in a checkerboard, a diagonal and a frame: no two
// neighbouring rows or columns alike.
bool Known(int x, int y) {
  return ((x / 4 + y / 4) % 2 == 0) != (x == y) || x == 0 ||
         y == pictureHeight - 1;
}

int DotCount(const std::string& picture) {
  int count = 0;
  for (const char byte : picture) {
    count += __builtin_popcount(static_cast<unsigned char>(byte));
  }
  return count;
}

// A PGM of width x height whose grey level (0 black to 255) is shade(x, y).
template <class Shade>
std::string Pgm(int width, int height, Shade shade) {
  std::string out = "P5\n# made by the test\n" + std::to_string(width) + " " +
                    std::to_string(height) + "\n255\n";
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) out += static_cast<char>(shade(x, y));
  }
  return out;
}

// A PNG of one pixel row made by hand, its deflate data one stored block:
// colour type and the row's bytes (filter byte first) as given, and with
// palette false no PLTE chunk whatever the colour type.
std::string HandMadePng(uint8_t colourType, const std::string& row,
                        bool palette) {
  const auto crc = [](const std::string& bytes) {
    uint32_t value = 0xFFFFFFFFu;
    for (const char byte : bytes) {
      value ^= static_cast<uint8_t>(byte);
      for (int bit = 0; bit < 8; ++bit) {
        value = (value >> 1) ^ (0xEDB88320u & (0u - (value & 1u)));
      }
    }
    return ~value;
  };
  const auto be32 = [](uint32_t value) {
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) {
      out += static_cast<char>((value >> shift) & 0xFF);
    }
    return out;
  };
  const auto chunk = [&](const std::string& type, const std::string& data) {
    return be32(static_cast<uint32_t>(data.size())) + type + data +
           be32(crc(type + data));
  };
  uint32_t a = 1, b = 0;
  for (const char byte : row) {
    a = (a + static_cast<uint8_t>(byte)) % 65521;
    b = (b + a) % 65521;
  }
  const uint16_t length = static_cast<uint16_t>(row.size());
  std::string deflate = "\x78\x01\x01";
  deflate += static_cast<char>(length & 0xFF);
  deflate += static_cast<char>(length >> 8);
  deflate += static_cast<char>(~length & 0xFF);
  deflate += static_cast<char>((~length >> 8) & 0xFF);
  deflate += row + be32(b << 16 | a);
  const std::string header =
      be32(1) + be32(1) +
      std::string{8, static_cast<char>(colourType), 0, 0, 0};
  return std::string("\x89PNG\r\n\x1a\n") + chunk("IHDR", header) +
         (palette ? chunk("PLTE", std::string(3, '\0')) : "") +
         chunk("IDAT", deflate) + chunk("IEND", "");
}

std::string Convert(const std::string& bytes, ToningChoice choice = {},
                    bool invert = false) {
  return ImageToPicture(DecodeImage(bytes, invert, "test image"), choice);
}

TEST(PictureImagesTest, KnownPatternComesBackFromEveryFormat) {
  const std::string picture = PictureOf(Known);
  // PNG and PBM at whole scales, text art: each the same dots again,
  // whichever toning is asked for.
  for (const ToningChoice choice :
       {ToningChoice{}, ToningChoice{Toning::Dither, 50},
        ToningChoice{Toning::Threshold, 10},
        ToningChoice{Toning::Threshold, 90}}) {
    EXPECT_EQ(Convert(PictureToPng(picture, 1, true), choice), picture);
    EXPECT_EQ(Convert(PictureToTextArt(picture), choice), picture);
    // As an editor on Windows saves it.
    EXPECT_EQ(Convert("\xEF\xBB\xBF" + PictureToTextArt(picture), choice),
              picture);
    for (const int scale : {1, 2, 3, 5}) {
      EXPECT_EQ(Convert(PictureToPbm(picture, scale, "x"), choice), picture)
          << "PBM at scale " << scale;
      EXPECT_EQ(Convert(PictureToPng(picture, scale, true), choice), picture)
          << "PNG at scale " << scale;
    }
  }
}

TEST(PictureImagesTest, OtherSizesKeepTheirShapeOnPaper) {
  // A dot is 1/120 inch wide and 1/72 inch tall, the picture 0.733 x 0.722
  // inch: a square image is 87 dots wide and 52 tall, centred.
  const auto black = [](int width, int height) {
    return Pgm(width, height, [](int, int) { return 0; });
  };
  const auto columns = [](int from, int to) {
    return PictureOf([=](int x, int) { return x >= from && x < to; });
  };
  EXPECT_EQ(Convert(black(10, 10)), columns(0, 87));
  EXPECT_EQ(Convert(black(400, 400)), columns(0, 87));
  // Taller: 43 columns of a 4 x 8 image.
  EXPECT_EQ(Convert(black(4, 8)), columns(22, 65));
  // Wider: as wide as the picture, 27 rows (100 x 52 pixels is 0.733 x
  // 0.381 inch), 12 blank above.
  EXPECT_EQ(Convert(black(100, 52)),
            PictureOf([](int, int y) { return y >= 12 && y < 39; }));
  // 88 x 52 square pixels asked to keep their shape: 88 across, 31 down.
  ToningChoice paper;
  paper.fitting = Fitting::Paper;
  EXPECT_EQ(Convert(black(88, 52), paper),
            PictureOf([](int, int y) { return y >= 10 && y < 41; }));
}

TEST(PictureImagesTest, DotGridsComeInDotForDot) {
  // 88 x 52 and its whole multiples are dot grids, whatever their format.
  const std::string picture = PictureOf(Known);
  const auto pgm = [&](int scale) {
    return Pgm(88 * scale, 52 * scale, [&](int x, int y) {
      return Known(x / scale, y / scale) ? 0 : 255;
    });
  };
  for (const int scale : {1, 2, 4}) {
    const InkImage image = DecodeImage(pgm(scale), false, "grid");
    EXPECT_TRUE(IsDotGrid(image)) << scale;
    EXPECT_EQ(ImageToPicture(image, {}), picture) << "scale " << scale;
  }
  EXPECT_FALSE(IsDotGrid(
      DecodeImage(Pgm(88, 104, [](int, int) { return 0; }), false, "tall")));

  // Text art of any size is dots: 22 x 13 is scaled four times each way.
  std::string art;
  for (int y = 0; y < 13; ++y) {
    for (int x = 0; x < 22; ++x) art += Known(x, y) ? '#' : '.';
    art += '\n';
  }
  EXPECT_EQ(Convert(art),
            PictureOf([](int x, int y) { return Known(x / 4, y / 4); }));

  // With --dots any image is a dot grid: half size, every pixel 2 x 2.
  ToningChoice dots;
  dots.fitting = Fitting::DotGrid;
  const std::string half =
      Pgm(44, 26, [](int x, int y) { return Known(x, y) ? 0 : 255; });
  EXPECT_EQ(Convert(half, dots),
            PictureOf([](int x, int y) { return Known(x / 2, y / 2); }));
  EXPECT_EQ(Convert(Pgm(10, 10, [](int, int) { return 0; }), dots),
            PictureOf([](int x, int) { return x >= 18 && x < 70; }));
}

TEST(PictureImagesTest, PngExportShowsThePaperShape) {
  // Each dot a pixel wide and 5/3 of a pixel tall: 88 x 87 pixels, every
  // dot row repeated once or twice and none lost.
  const std::string picture = PictureOf(Known);
  const InkImage shaped =
      DecodeImage(PictureToPng(picture, 1, false), false, "shaped");
  ASSERT_EQ(shaped.width, 88);
  ASSERT_EQ(shaped.height, 87);
  const InkImage grid =
      DecodeImage(PictureToPng(picture, 3, true), false, "grid");
  EXPECT_EQ(grid.width, 264);
  EXPECT_EQ(grid.height, 156);
  int row = 0;
  for (int y = 0; y < pictureHeight; ++y) {
    int repeats = 0;
    for (; row < shaped.height; ++row, ++repeats) {
      bool same = true;
      for (int x = 0; x < pictureWidth && same; ++x) {
        same = (shaped.ink[static_cast<size_t>(row * 88 + x)] != 0) ==
               DotAt(picture, x, y);
      }
      if (!same) break;
    }
    EXPECT_TRUE(repeats == 1 || repeats == 2) << "dot row " << y;
  }
  EXPECT_EQ(row, shaped.height);
}

TEST(PictureImagesTest, ThresholdAndDitheringTurnGreyIntoDots) {
  // Three quarters light: a quarter of full ink.
  const std::string grey = Pgm(88, 52, [](int, int) { return 191; });
  const int all = pictureWidth * pictureHeight;

  // Many grey tones, so error diffusion by default: a quarter of the dots,
  // spread evenly (each half of the picture has its share).
  const std::string dithered = Convert(grey);
  EXPECT_NEAR(DotCount(dithered), all / 4, all / 100);
  EXPECT_EQ(dithered, Convert(grey, {Toning::Dither, 50}));
  const int topHalf = DotCount(dithered.substr(0, pictureBytes / 2));
  EXPECT_NEAR(topHalf, all / 8, all / 100);

  EXPECT_EQ(DotCount(Convert(grey, {Toning::Threshold, 50})), 0);
  EXPECT_EQ(DotCount(Convert(grey, {Toning::Threshold, 20})), all);
  // Inverted, the same grey holds three quarters of full ink.
  EXPECT_EQ(DotCount(Convert(grey, {Toning::Threshold, 50}, true)), all);
  EXPECT_NEAR(DotCount(Convert(grey, {}, true)), all * 3 / 4, all / 100);

  // A left-to-right ramp comes out denser to the right.
  const std::string ramp =
      Convert(Pgm(88, 52, [](int x, int) { return 255 - x * 255 / 87; }));
  const auto columnDots = [&](int from, int to) {
    const Picture dots(ramp);
    int count = 0;
    for (int y = 0; y < pictureHeight; ++y) {
      for (int x = from; x < to; ++x) count += dots.DotAt(x, y);
    }
    return count;
  };
  EXPECT_LT(columnDots(0, 22), columnDots(22, 44));
  EXPECT_LT(columnDots(22, 44), columnDots(44, 66));
  EXPECT_LT(columnDots(44, 66), columnDots(66, 88));
}

TEST(PictureImagesTest, LineArtIsThresholdedByDefault) {
  // A drawn logo: black and white, with a few grey pixels at its edges.
  const std::string logo = Pgm(88, 52, [](int x, int y) {
    if (x == 20) return 128;
    return (x > 20 && x < 60 && y > 10 && y < 40) ? 0 : 255;
  });
  const InkImage image = DecodeImage(logo, false, "logo");
  EXPECT_TRUE(IsLineArt(image));
  EXPECT_EQ(Convert(logo), Convert(logo, {Toning::Threshold, 50}));
  EXPECT_FALSE(IsLineArt(DecodeImage(
      Pgm(88, 52, [](int x, int) { return x * 2; }), false, "photograph")));
}

TEST(PictureImagesTest, NetpbmVariantsAgree) {
  // One 3 x 2 image, black pixels at (0, 0) and (2, 1), in four forms.
  const std::string expected = Convert("P1\n3 2\n1 0 0\n0 0 1\n");
  for (const std::string& form :
       {std::string("P1\n# a comment\n3 2\n100001\n"),
        std::string("P4\n3 2\n\x80\x20", 9),
        std::string("P2\n3 2\n15\n0 15 15\n15 15 0\n"),
        std::string("P3 3 2 1  0 0 0  1 1 1  1 1 1  1 1 1  1 1 1  0 0 0\n"),
        std::string("P5\n3 2\n65535\n\0\0\xff\xff\xff\xff\xff\xff\xff\xff\0\0",
                    25)}) {
    EXPECT_EQ(Convert(form), expected) << form;
  }
  EXPECT_GT(DotCount(expected), 0);
}

TEST(PictureImagesTest, UnreadableImagesAreRefusedWithTheirName) {
  // The hand-made PNGs below are sound but for the one fault each has.
  EXPECT_NO_THROW(
      DecodeImage(HandMadePng(3, std::string("\0\0", 2), true), false, "ok"));
  EXPECT_NO_THROW(
      DecodeImage(HandMadePng(0, std::string("\0\0", 2), false), false, "ok"));
  const std::string png =
      PictureToPng(std::string(pictureBytes, '\0'), 1, true);
  std::string hugePng = png;
  hugePng[17] = '\x01';  // 65,624 pixels wide
  std::string badCrc = png;
  badCrc[29] = static_cast<char>(badCrc[29] ^ 1);  // the header's CRC
  std::string tallArt;
  for (int i = 0; i < 20000; ++i) tallArt += std::string(88, '.') + "\n";
  const struct {
    std::string bytes;
    std::string message;
  } cases[] = {
      {"", "bad.img is empty"},
      {"GIF89a....", "bad.img: not an image this tool reads"},
      {png.substr(0, png.size() / 2),
       "bad.img: not a valid PNG image (it ends too soon)"},
      {badCrc, "bad.img: not a valid PNG image (its data is damaged)"},
      {HandMadePng(3, std::string("\0\0", 2), false),
       "bad.img: not a valid PNG image (its data is damaged)"},
      {HandMadePng(0, std::string("\x07\0", 2), true),
       "bad.img: not a valid PNG image (its data is damaged)"},
      {"P5\n88 52\n255\n\x01\x02", "bad.img: the image ends too soon"},
      {"P2\n2 1\n7\n3 9\n", "bad.img: a sample is above the largest value"},
      {"P6\n0 5\n255\n", "bad.img: the image has no pixels"},
      {"P4\n99999 99999\n", "bad.img: the image is too large"},
      {hugePng, "bad.img: the image is too large (65624 x 52 pixels)"},
      {"##..\n#.#\n", "bad.img line 2 has 3 characters, line 1 has 4"},
      {"##..\n#x#.\n", "bad.img line 2 column 2: only '#'"},
      {"P4\n99999999999999999999999 5\n",
       "bad.img: the width 99999999999999999999999 is far too large"},
      {"P2\n2 1\n" + std::string(50, '7') + "\n",
       "bad.img: the largest sample " + std::string(40, '7') +
           "... is far too large"},
      {tallArt, "bad.img: the image is too large (88 x 20000 pixels)"},
      {"\xEF\xBB\xBF##\n#\n", "bad.img line 2 has 1 character,"},
      {"\n##\n##\n", "bad.img line 1 is empty: text art begins"},
      {"  ##\n  ##\n", "bad.img line 1 column 1: only '#'"},
  };
  for (const auto& c : cases) {
    try {
      DecodeImage(c.bytes, false, "bad.img");
      ADD_FAILURE() << "accepted: " << c.message;
    } catch (const PicturesError& error) {
      EXPECT_TRUE(std::string(error.what()).starts_with(c.message))
          << error.what();
    }
  }
}

TEST(PictureNamesTest, CompanionFilesOfTextGiveNamesAndOthersNone) {
  using Names = std::vector<std::string>;
  EXPECT_EQ(NamesFromCompanion("star\r\nheart\r\n"), (Names{"star", "heart"}));
  EXPECT_EQ(NamesFromCompanion("star\nheart"), (Names{"star", "heart"}));
  EXPECT_EQ(NamesFromCompanion("a\r\n\r\nc\r\n\x1a"), (Names{"a", "", "c"}));
  EXPECT_EQ(NamesFromCompanion(""), Names{});
  EXPECT_EQ(NamesFromCompanion("caf\x82\r\n"), Names{"caf\x82"});
  for (const std::string& binary :
       {std::string("\0\1\2\3", 4), std::string("a\rb\r\n"),
        std::string("ab\x1a\x01"), std::string("\x1b[2J\r\n")}) {
    EXPECT_EQ(NamesFromCompanion(binary), std::nullopt) << binary;
  }
  EXPECT_EQ(CompanionFromNames({"star", "", "moon"}), "star\r\n\r\nmoon\r\n");
}

TEST(PictureNamesTest, NamesBetweenCodePage437AndTheHost) {
  EXPECT_EQ(NameFromImageFile("art/01-envelope.txt"), "envelope");
  EXPECT_EQ(NameFromImageFile("club logo.png"), "club logo");
  EXPECT_EQ(NameFromImageFile("2024.png"), "2024");
  EXPECT_EQ(NameFromImageFile("7-.png"), "7-");
  EXPECT_EQ(NameFromUtf8("caf\xc3\xa9"), "caf\x82");  // é is 130
  EXPECT_EQ(NameFromUtf8("\xe2\x82\xac!"), "?!");     // no euro sign
  EXPECT_EQ(NameFromUtf8("a\tb\x1b"), "a_b_");
  // A broken sequence is one '?'; an overlong NUL or a surrogate is no
  // character, so each of its bytes is one.
  EXPECT_EQ(NameFromUtf8("\xe2\x82!"), "?!");
  EXPECT_EQ(NameFromUtf8("\xe0\x80\x80\xed\xa0\x80"), "??????");
  EXPECT_EQ(DisplayName("caf\x82", true), "caf\xc3\xa9");
  EXPECT_EQ(DisplayName("caf\x82", false), "cafe");
  EXPECT_EQ(DisplayName("a\x1b[b", true), "a?[b");
  EXPECT_EQ(FileNamePart("a/b"), "a_b");
}

}  // namespace
}  // namespace vantrel::pictures
