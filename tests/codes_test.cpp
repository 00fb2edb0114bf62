// Symbols from libzint read back as modules and 4-state bars, and a matrix
// symbol laid out as the dots of a label's picture.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codes/label_dots.h"
#include "codes/symbols.h"
#include "codes/text_column.h"
#include "platform/dot_size.h"

namespace vantrel {
namespace {

std::vector<BarState> Bars(CodeType type, const std::string& data) {
  const Encoded encoded = EncodeSymbol(type, data);
  EXPECT_TRUE(encoded.symbol) << encoded.problem;
  return encoded.symbol ? encoded.symbol->bars : std::vector<BarState>{};
}

int Count(const std::vector<BarState>& bars, size_t from, size_t count,
          bool (*reaches)(BarState)) {
  int n = 0;
  for (size_t i = from; i < from + count; ++i) n += reaches(bars[i]) ? 1 : 0;
  return n;
}

bool Up(BarState bar) {
  return bar == BarState::Full || bar == BarState::Ascender;
}
bool Down(BarState bar) {
  return bar == BarState::Full || bar == BarState::Descender;
}

TEST(SymbolsTest, TypesAreNamedAsTheOptionTakesThem) {
  for (const CodeKind& kind : CodeKinds()) {
    EXPECT_EQ(CodeTypeNamed(kind.name), kind.type);
    EXPECT_EQ(KindOf(kind.type).name, kind.name);
  }
  EXPECT_FALSE(CodeTypeNamed("QR"));
  EXPECT_FALSE(CodeTypeNamed(""));
}

TEST(SymbolsTest, AQrCodeHasItsFinderPatternsInThreeCorners) {
  const Encoded encoded = EncodeSymbol(CodeType::Qr, "HELLO");
  ASSERT_TRUE(encoded.symbol) << encoded.problem;
  const ModuleMatrix& m = encoded.symbol->modules;
  ASSERT_EQ(m.rows, 21);  // version 1
  ASSERT_EQ(m.columns, 21);
  // Each finder: a dark ring of 7, a light ring of 5, a dark core of 3,
  // and a light separator towards the symbol.
  for (const auto& [row0, col0] : {std::pair{0, 0}, {0, 14}, {14, 0}}) {
    for (int r = 0; r < 7; ++r) {
      for (int c = 0; c < 7; ++c) {
        const int ring = std::max(std::abs(r - 3), std::abs(c - 3));
        EXPECT_EQ(m.Dark(row0 + r, col0 + c), ring != 2)
            << row0 + r << "," << col0 + c;
      }
    }
  }
  EXPECT_FALSE(m.Dark(14, 14));  // no finder in the fourth corner
  EXPECT_FALSE(m.Dark(7, 7));
}

TEST(SymbolsTest, ALinearSymbolIsOneRowOfModules) {
  const Encoded encoded = EncodeSymbol(CodeType::Code128, "A1");
  ASSERT_TRUE(encoded.symbol) << encoded.problem;
  const ModuleMatrix& m = encoded.symbol->modules;
  EXPECT_EQ(m.rows, 1);
  // Start, two characters, check, 11 modules each, and the stop's 13.
  EXPECT_EQ(m.columns, 4 * 11 + 13);
  EXPECT_TRUE(m.Dark(0, 0));
  EXPECT_TRUE(m.Dark(0, m.columns - 1));
}

// The postal rules: a RM4SCC or KIX character is four bars, two reaching
// up and two down; RM4SCC adds a start bar (ascender) and a stop bar
// (full) round the characters and a check character; KIX has neither.
TEST(SymbolsTest, FourStateBarsAreReadFromTheRowsTheyReach) {
  const std::vector<BarState> rm = Bars(CodeType::Rm4scc, "SN34RD1A");
  ASSERT_EQ(rm.size(), 1u + 4 * 9 + 1);
  EXPECT_EQ(rm.front(), BarState::Ascender);
  EXPECT_EQ(rm.back(), BarState::Full);
  for (size_t c = 0; c < 9; ++c) {
    EXPECT_EQ(Count(rm, 1 + 4 * c, 4, Up), 2) << c;
    EXPECT_EQ(Count(rm, 1 + 4 * c, 4, Down), 2) << c;
  }
  const std::vector<BarState> kix = Bars(CodeType::Kix, "2500GG30250");
  ASSERT_EQ(kix.size(), 4u * 11);
  for (size_t c = 0; c < 11; ++c) {
    EXPECT_EQ(Count(kix, 4 * c, 4, Up), 2) << c;
    EXPECT_EQ(Count(kix, 4 * c, 4, Down), 2) << c;
  }
  // A KIX character and the same RM4SCC character have the same bars:
  // "2" after the start bar.
  const std::vector<BarState> rm2 = Bars(CodeType::Rm4scc, "2");
  EXPECT_EQ(std::vector<BarState>(rm2.begin() + 1, rm2.begin() + 5),
            std::vector<BarState>(kix.begin(), kix.begin() + 4));
  // IMb is always 65 bars; Australia Post starts and ends with the bars
  // 1 and 3 (ascender, tracker) of its table.
  EXPECT_EQ(Bars(CodeType::Imb, "01234567094987654321-01234567891").size(),
            65u);
  const std::vector<BarState> aus = Bars(CodeType::AusPost, "12345678");
  ASSERT_GE(aus.size(), 4u);
  EXPECT_EQ(aus[0], BarState::Ascender);
  EXPECT_EQ(aus[1], BarState::Tracker);
  EXPECT_EQ(aus[aus.size() - 2], BarState::Ascender);
  EXPECT_EQ(aus.back(), BarState::Tracker);
  EXPECT_FALSE(Bars(CodeType::Mailmark, "11210012341234567AB19XY1A").empty());
}

TEST(SymbolsTest, DataTheSymbolCannotHoldIsRefusedWithWhatItTakes) {
  const struct {
    CodeType type;
    std::string data;
    int mostModules;
    std::string problemPart;
  } cases[] = {
      {CodeType::Imb, "0123456709498765432", 0, "a 20-digit tracking code"},
      {CodeType::AusPost, "1234", 0, "8-digit delivery point"},
      {CodeType::Kix, "2500-GG", 0, "letters A to Z and digits"},
      {CodeType::Qr, std::string(200, 'x'), 40,
       "too long for a QR code that fits on the label"},
      {CodeType::Qr, "", 0, "has no data"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.data);
    const Encoded encoded = EncodeSymbol(c.type, c.data, c.mostModules);
    EXPECT_FALSE(encoded.symbol);
    EXPECT_NE(encoded.problem.find(c.problemPart), std::string::npos)
        << encoded.problem;
  }
  // The largest that fits still does.
  EXPECT_TRUE(EncodeSymbol(CodeType::Qr, std::string(100, 'x'), 40).symbol);
}

// The dot of picture column c and row r, from the band lines.
bool DotAt(const PictureCode& code, int c, int r) {
  const std::string& band = code.bands[static_cast<size_t>(r / 4)];
  return (static_cast<uint8_t>(band[4 + static_cast<size_t>(c)]) &
          (0x80 >> (r % 4))) != 0;
}

TEST(LabelDotsTest,
     ModulesAreAsLargeAsTheRoomAllowsAndDarkRunsEndAColumnShort) {
  struct Case {
    std::string data;
    int modules;  // the QR version's size
    ModuleDots dots;
    int left;
    int top;
  };
  const Case cases[] = {
      // Version 2: three columns by two rows, 1/40 by 1/36 inch, with its
      // quiet zone of 4 modules (12 columns) inside the picture's 88.
      {"https://club.example/m/1", 25, {3, 2}, 12, 1},
      // Version 3 is too large for those: two by one, centred.
      {"https://club.example/members/1/card", 29, {2, 1}, 15, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data);
    const Encoded encoded = EncodeSymbol(CodeType::Qr, c.data);
    ASSERT_TRUE(encoded.symbol);
    const ModuleMatrix& m = encoded.symbol->modules;
    ASSERT_EQ(m.columns, c.modules);
    const std::optional<PictureCode> code = CodeInPicture(*encoded.symbol);
    ASSERT_TRUE(code);
    EXPECT_EQ(code->dots.columns, c.dots.columns);
    EXPECT_EQ(code->dots.rows, c.dots.rows);
    EXPECT_EQ(code->left, c.left);
    EXPECT_EQ(code->top, c.top);
    for (const std::string& band : code->bands) {
      ASSERT_EQ(band.size(), 4u + 88);
      EXPECT_EQ(band.substr(0, 4), std::string("\x1bL\x58\x00", 4));
      for (size_t i = 4; i < band.size(); ++i) {
        EXPECT_EQ(static_cast<uint8_t>(band[i]) & 0x0F, 0);  // four pins only
      }
    }
    // A printed dot is some two columns wide: each run of dark modules
    // leaves its last column blank, so its ink meets the run's width.
    const int width = c.modules * c.dots.columns;
    for (int r = 0; r < 52; ++r) {
      for (int x = 0; x < 88; ++x) {
        const int mr = (r - code->top) / c.dots.rows;
        const int mc = (x - code->left) / c.dots.columns;
        const bool inside = r >= code->top &&
                            r < code->top + c.modules * c.dots.rows &&
                            x >= code->left && x < code->left + width;
        const bool lastOfRun =
            inside && (x - code->left) % c.dots.columns == c.dots.columns - 1 &&
            (mc + 1 == c.modules || !m.Dark(mr, mc + 1));
        ASSERT_EQ(DotAt(*code, x, r), inside && m.Dark(mr, mc) && !lastOfRun)
            << x << "," << r;
      }
    }
  }
}

TEST(LabelDotsTest, TheLargestSymbolsKeepTheirQuietZone) {
  // QR: 4 modules of quiet zone, 8 columns, left of the symbol in the
  // picture's 88: 40 modules at most. Data Matrix: 1 module: 43.
  EXPECT_EQ(MostModulesInPicture(CodeType::Qr), 40);
  EXPECT_EQ(MostModulesInPicture(CodeType::DataMatrix), 43);
  const Encoded qr = EncodeSymbol(CodeType::Qr, std::string(100, 'x'));
  ASSERT_TRUE(qr.symbol);
  ASSERT_EQ(qr.symbol->modules.columns, 37);  // version 5
  const std::optional<PictureCode> code = CodeInPicture(*qr.symbol);
  ASSERT_TRUE(code);
  EXPECT_EQ(code->left, 8);
  const Encoded big = EncodeSymbol(CodeType::Qr, std::string(140, 'x'));
  ASSERT_TRUE(big.symbol);  // version 6, 41 modules
  EXPECT_FALSE(CodeInPicture(*big.symbol));
}

// The code's dot at (column, row) from the label's top left, as the three
// lines above the picture fire it: 4 rows a line apart, 8 pins on the
// last.
bool LineDotAt(const TextColumnCode& code, int column, int row) {
  for (int line = 2; line >= 0; --line) {
    const int pin = row - 4 * line;
    if (pin < 0 || pin >= 8) continue;
    const std::string image = CodeLineImage(code, line);
    if (image.empty() || static_cast<size_t>(column) + 4 >= image.size())
      continue;
    if (static_cast<uint8_t>(image[4 + static_cast<size_t>(column)]) &
        (0x80 >> pin))
      return true;
  }
  return false;
}

TEST(TextColumnTest, BarsPrintOnTheLinesAboveThePictureAsTheSymbolHasThem) {
  const Encoded encoded = EncodeSymbol(CodeType::Rm4scc, "LU178XE1A");
  ASSERT_TRUE(encoded.symbol);
  const std::vector<BarState>& bars = encoded.symbol->bars;
  const std::optional<TextColumnCode> code =
      CodeInTextColumn(*encoded.symbol, RowsAboveText(2));
  ASSERT_TRUE(code);
  // 42 bars at 20 an inch, a column each, where pica text starts.
  EXPECT_EQ(code->left, 88 + 4 * 12);
  EXPECT_EQ(code->pitchColumns, 6);
  EXPECT_EQ(code->columns, 41 * 6 + 1);
  EXPECT_EQ(code->rows, 13);
  // Centred in the 15 rows above the first line.
  EXPECT_EQ(code->top, 1);
  for (int line = 0; line < 3; ++line) {
    const std::string image = CodeLineImage(*code, line);
    ASSERT_EQ(image.size(), 4u + 136 + 247) << line;
    EXPECT_EQ(image.substr(0, 4), std::string("\x1bL\x7F\x01", 4));
    for (size_t i = 4; i < image.size(); ++i) {
      // Only the last line fires pins below its line feed.
      if (line < 2) {
        ASSERT_EQ(static_cast<uint8_t>(image[i]) & 0x0F, 0);
      }
      if (i < 4 + 136) {
        ASSERT_EQ(image[i], '\0');
      }
    }
  }
  EXPECT_EQ(CodeLineImage(*code, 3), "");
  for (size_t bar = 0; bar < bars.size(); ++bar) {
    const int x = code->left + static_cast<int>(bar) * 6;
    const bool up =
        bars[bar] == BarState::Full || bars[bar] == BarState::Ascender;
    const bool down =
        bars[bar] == BarState::Full || bars[bar] == BarState::Descender;
    for (int row = 0; row < 16; ++row) {
      // Row 0 clear, ascender rows 1 to 5, the tracker 6 to 8, descender
      // 9 to 13.
      const bool inked = row < 1   ? false
                         : row < 6 ? up
                         : row < 9 ? true
                                   : row < 14 && down;
      for (int c = 0; c < 6; ++c) {
        ASSERT_EQ(LineDotAt(*code, x + c, row), inked && c < 1)
            << bar << " " << row << " " << c;
      }
    }
  }
}

TEST(TextColumnTest, EachPrintedBarKeepsItsAuthoritysTolerances) {
  const struct {
    CodeType type;
    int pitchColumns;
  } printed[] = {{CodeType::Imb, 5},      {CodeType::Rm4scc, 6},
                 {CodeType::Rm4scc, 5},   {CodeType::Kix, 6},
                 {CodeType::Mailmark, 5}, {CodeType::AusPost, 5}};
  // A worn ribbon's dots, the renderer's own and a fresh ribbon's.
  for (const double dotMm : {0.40, defaultDotMm, 0.45}) {
    SCOPED_TRACE(dotMm);
    for (const auto& p : printed) {
      SCOPED_TRACE(std::string(KindOf(p.type).name));
      EXPECT_EQ(
          OutOfTolerance(p.type, SizesOf(p.type, p.pitchColumns, 1, dotMm)),
          "");
      EXPECT_LE(FullBarPins(p.type), RowsAboveText(2));
    }
  }
  // The bare wire's dot keeps the heights but thins every bar too far.
  EXPECT_EQ(
      OutOfTolerance(CodeType::Imb, SizesOf(CodeType::Imb, 5, 1, pinDotMm)),
      "bar width 0.0139 inch (0.0150 to 0.0250)");
  EXPECT_EQ(OutOfTolerance(CodeType::AusPost,
                           SizesOf(CodeType::AusPost, 5, 1, pinDotMm)),
            "bar width 0.0139 inch (0.0157 to 0.0236)");
  // Scaled down on a sheet with the renderer's dot, IMb's 24 bars an inch
  // come too close, and its bars too thin; at the least scale a sheet
  // takes, all of a Royal Mail code is out.
  EXPECT_EQ(OutOfTolerance(CodeType::Imb, SizesOf(CodeType::Imb, 5, 0.9)),
            "bar width 0.0149 inch (0.0150 to 0.0250), pitch 26.7 bars an inch "
            "(20.0 to 24.0)");
  EXPECT_EQ(
      OutOfTolerance(CodeType::Rm4scc, SizesOf(CodeType::Rm4scc, 6, 0.6)),
      "full bar 0.1099 inch (0.1661 to 0.2299), tracker 0.0266 inch (0.0402 "
      "to 0.0598), bar width 0.0099 inch (0.0150 to 0.0248), pitch 33.3 bars "
      "an inch (20.0 to 24.0)");
}

TEST(TextColumnTest, TheRoomAboveTheTextDecidesWhatFits) {
  // First lines beside bands 1 to 7: a line beside band 1 leaves the 12
  // rows above the picture less one; the code never reaches below band 1.
  const int rows[] = {11, 15, 16, 16, 16, 16, 16};
  for (int slot = 1; slot <= 7; ++slot) {
    EXPECT_EQ(RowsAboveText(slot), rows[slot - 1]) << slot;
  }
  const Encoded rm = EncodeSymbol(CodeType::Rm4scc, "LU178XE1A");
  ASSERT_TRUE(rm.symbol);
  std::string problem;
  EXPECT_FALSE(CodeInTextColumn(*rm.symbol, 11, &problem));
  EXPECT_EQ(problem,
            "the Royal Mail 4-state customer code needs 13 dot rows above "
            "the first line, and these labels leave 11");
  const Encoded imb =
      EncodeSymbol(CodeType::Imb, "01234567094987654321-01234567891");
  ASSERT_TRUE(imb.symbol);
  const std::optional<TextColumnCode> code = CodeInTextColumn(*imb.symbol, 11);
  ASSERT_TRUE(code);
  // 65 bars at 24 an inch reach 3.81 inches of the 4.
  EXPECT_EQ(code->left + code->columns, 136 + 64 * 5 + 1);
  // Too many bars for the stock even at 24 an inch.
  const Encoded kix = EncodeSymbol(CodeType::Kix, std::string(18, 'A'));
  ASSERT_TRUE(kix.symbol);
  EXPECT_FALSE(CodeInTextColumn(*kix.symbol, 15, &problem));
  EXPECT_EQ(problem,
            "the KIX code (PostNL) of 72 bars is too long for the label: 69 "
            "fit on 4-inch stock");
}

TEST(TextColumnTest, ACode128BarOfKModulesFiresTwoKLessOneColumns) {
  const Encoded encoded = EncodeSymbol(CodeType::Code128, "M1-2027");
  ASSERT_TRUE(encoded.symbol);
  const ModuleMatrix& m = encoded.symbol->modules;
  const std::optional<TextColumnCode> code =
      CodeInTextColumn(*encoded.symbol, 15);
  ASSERT_TRUE(code);
  EXPECT_EQ(code->columns, 2 * m.columns);
  EXPECT_EQ(code->rows, 15);
  for (int c = 0; c < code->columns; ++c) {
    const int module = c / 2;
    const bool lastOfBar =
        c % 2 == 1 && (module + 1 == m.columns || !m.Dark(0, module + 1));
    const bool inked = m.Dark(0, module) && !lastOfBar;
    for (int row = 0; row < 15; ++row) {
      ASSERT_EQ(LineDotAt(*code, code->left + c, row), inked)
          << c << "," << row;
    }
  }
}

}  // namespace
}  // namespace vantrel
