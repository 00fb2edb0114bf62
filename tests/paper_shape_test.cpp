// A picture keeps its shape from the image to the label: a round image is
// imported, printed by the program and rendered, and measured on the page
// and in every view a person looks at; dot grids come back dot for dot.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/tools/render_run.h"
#include "pictures/dots.h"
#include "pictures/images.h"
#include "pictures/set_files.h"
#include "pictures/tool.h"
#include "platform/host/host_drive.h"
#include "platform/picture_format.h"
#include "read_file.h"
#include "render/render_file.h"
#include "temp_dir.h"

namespace vantrel::pictures {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;

void Write(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A black disc filling a white square image of side pixels.
std::string DiscPgm(int side) {
  std::string out =
      "P5\n" + std::to_string(side) + " " + std::to_string(side) + "\n255\n";
  const double r = side / 2.0;
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      const double dx = x + 0.5 - r, dy = y + 0.5 - r;
      out += static_cast<char>(dx * dx + dy * dy <= r * r ? 0 : 255);
    }
  }
  return out;
}

// Width over height of the inked part of a grid (non-zero is ink).
struct Extent {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
  void Add(int x, int y) {
    left = std::min(left, x);
    right = std::max(right, x);
    top = std::min(top, y);
    bottom = std::max(bottom, y);
  }
  double Ratio() const {
    return bottom < top ? 0
                        : static_cast<double>(right - left + 1) /
                              static_cast<double>(bottom - top + 1);
  }
};

double InkRatio(const InkImage& image, int mostX) {
  Extent extent;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < std::min(image.width, mostX); ++x) {
      if (image.ink[static_cast<size_t>(y) * image.width + x] > 127) {
        extent.Add(x, y);
      }
    }
  }
  return extent.Ratio();
}

// The braille dots of terminal lines: with a cell taken as twice as tall
// as wide, a braille dot is square. Lines without braille are left out.
double BrailleRatio(const std::string& text) {
  static constexpr int bitX[8] = {0, 0, 0, 1, 1, 1, 0, 1};
  static constexpr int bitY[8] = {0, 1, 2, 0, 1, 2, 3, 3};
  Extent extent;
  std::istringstream lines(text);
  int row = 0;
  for (std::string line; std::getline(lines, line);) {
    bool braille = false;
    int column = 0;
    for (size_t i = 0; i < line.size(); ++column) {
      const auto lead = static_cast<unsigned char>(line[i]);
      if (lead == 0xE2 && i + 2 < line.size() &&
          (static_cast<unsigned char>(line[i + 1]) & 0xFC) == 0xA0) {
        braille = true;
        const int bits = (static_cast<unsigned char>(line[i + 1]) & 0x03) << 6 |
                         (static_cast<unsigned char>(line[i + 2]) & 0x3F);
        for (int b = 0; b < 8; ++b) {
          if (bits & (1 << b))
            extent.Add(2 * column + bitX[b], 4 * row + bitY[b]);
        }
        i += 3;
      } else {
        ++i;
      }
    }
    if (braille) ++row;
  }
  return extent.Ratio();
}

class PaperShapeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Write(root / "disc.pgm", DiscPgm(400));
    Run({"import", (root / "DISC.DAT").string(), (root / "disc.pgm").string()});
  }

  std::string Run(const std::vector<std::string>& arguments) {
    PicturesCommand command;
    const std::string& verb = arguments.front();
    if (verb == "import") {
      command.verb = Verb::Import;
      command.import.set = arguments[1];
      command.import.images.assign(arguments.begin() + 2, arguments.end());
    }
    std::ostringstream out;
    RunPictures(command, files, {out, true, 100});
    return out.str();
  }

  std::string Disc() {
    return ReadSet(LocateSet(files, root / "DISC.DAT")).pictures.at(0);
  }

  // The program prints the disc on a label to a printer file.
  fs::path Printed() {
    Write(root / "one.txt", "DISC\n");
    const fs::path printed = root / "disc.prn";
    const std::string command =
        "'" + std::string(VANTREL_BINARY) + "' --drive A='" + root.string() +
        "' --addresses '" + (root / "one.txt").string() +
        "' --set A:DISC.DAT --printer '" + printed.string() + "' 2>/dev/null";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
    return printed;
  }

  test::TempDir directory;
  const fs::path& root = directory.path();
  HostDrive files{"/"};  // the sets are found on it
};

TEST_F(PaperShapeTest, ARoundImagePrintsRound) {
  const std::string disc = Disc();
  // 87 x 52 dots: 0.725 x 0.722 inch.
  int dots = 0;
  Extent extent;
  for (int y = 0; y < pictureHeight; ++y) {
    for (int x = 0; x < pictureWidth; ++x) {
      if (DotAt(disc, x, y)) extent.Add(x, y), ++dots;
    }
  }
  EXPECT_EQ(extent.right - extent.left + 1, 87);
  EXPECT_EQ(extent.bottom - extent.top + 1, 52);

  render::RenderRequest request;
  request.input = Printed();
  request.output = root / "page.png";
  request.dpi = 720;
  request.paper.heightMm = 40;  // a page a label: one image of 2880 x 1134
  std::ostringstream out, err;
  ASSERT_EQ(cli::RenderAsProgram(request, out, err), 0) << err.str();
  const InkImage page =
      DecodeImage(ReadFile(root / "page.png"), false, "page.png");
  // The picture is the first 0.8 inch across; the text stands beside it.
  const double ratio = InkRatio(page, 576);
  EXPECT_GE(ratio, 0.95);
  EXPECT_LE(ratio, 1.05);
}

TEST_F(PaperShapeTest, EveryViewShowsThePaperShape) {
  const std::string disc = Disc();
  const double png =
      InkRatio(DecodeImage(PictureToPng(disc, 1, false), false, "png"), 1000);
  EXPECT_GE(png, 0.93);
  EXPECT_LE(png, 1.07);
  const double scaled =
      InkRatio(DecodeImage(PictureToPng(disc, 4, false), false, "png"), 1000);
  EXPECT_GE(scaled, 0.93);
  EXPECT_LE(scaled, 1.07);

  PicturesCommand show;
  show.verb = Verb::Show;
  show.show.set = root / "DISC.DAT";
  std::ostringstream shown;
  RunPictures(show, files, {shown, true, 80});
  const double braille = BrailleRatio(shown.str());
  EXPECT_GE(braille, 0.85);
  EXPECT_LE(braille, 1.15);
  // As its dot grid it is 1.7 times too wide, as the dots are held.
  show.show.dotGrid = true;
  std::ostringstream grid;
  RunPictures(show, files, {grid, true, 80});
  EXPECT_NEAR(BrailleRatio(grid.str()), 87.0 / 52, 0.05);

  render::RenderRequest request;
  request.input = Printed();
  std::ostringstream view, err;
  ASSERT_EQ(cli::RenderAsProgram(request, view, err), 0) << err.str();
  const double rendered = BrailleRatio(view.str());
  EXPECT_GE(rendered, 0.85);
  EXPECT_LE(rendered, 1.15);
  // The text still stands beside the picture.
  EXPECT_NE(view.str().find(" DISC\n"), std::string::npos) << view.str();
  request.dotGrid = true;
  std::ostringstream dots;
  ASSERT_EQ(cli::RenderAsProgram(request, dots, err), 0);
  EXPECT_NEAR(BrailleRatio(dots.str()), 87.0 / 52, 0.05);
}

TEST_F(PaperShapeTest, DotGridsComeBackAsTheyWere) {
  const std::string disc = Disc();
  // Export as PBM (88 x 52, and 176 x 104 at scale 2) and text art, and
  // import again: the same dots.
  for (const auto& [format, scale] :
       std::vector<std::pair<ExportFormat, int>>{{ExportFormat::Pbm, 1},
                                                 {ExportFormat::Pbm, 2},
                                                 {ExportFormat::TextArt, 1}}) {
    const fs::path out = root / ("out" + std::to_string(scale) +
                                 std::to_string(static_cast<int>(format)));
    PicturesCommand exportTo;
    exportTo.verb = Verb::Export;
    exportTo.exportTo.set = root / "DISC.DAT";
    exportTo.exportTo.directory = out;
    exportTo.exportTo.format = format;
    exportTo.exportTo.scale = scale;
    std::ostringstream said;
    RunPictures(exportTo, files, {said, true, 80});
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(out)) {
      files.push_back(entry.path().string());
    }
    ASSERT_EQ(files.size(), 1u);
    const InkImage image = DecodeImage(ReadFile(files[0]), false, files[0]);
    EXPECT_EQ(image.width, 88 * scale);
    EXPECT_EQ(image.height, 52 * scale);
    EXPECT_EQ(ImageToPicture(image, {}), disc) << files[0];
    const fs::path again = out / "AGAIN.DAT";
    Run({"import", again.string(), files[0]});
    EXPECT_EQ(ReadFile(again), disc) << files[0];
  }
}

}  // namespace
}  // namespace vantrel::pictures
