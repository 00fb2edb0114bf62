// Label-sheet products found by their labels' size, on the built-in
// products, whose sizes the database gives.
#include "sheets/sheet_sizes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantrel::sheets {
namespace {

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  for (size_t pos = 0; pos < text.size();) {
    const size_t end = std::min(text.find(' ', pos), text.size());
    if (end > pos) words.push_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  return words;
}

TEST(SheetSizes, WordsThatGiveASize) {
  const struct {
    std::string words;
    double firstMm, secondMm;  // 0, 0: no size
  } cases[] = {
      {"99.1x38.1", 99.1, 38.1},
      {"99.1 x 38.1", 99.1, 38.1},
      {"99.1X38.1MM", 99.1, 38.1},
      {"99.1mm x 38.1mm", 99.1, 38.1},
      {"99,1 \xC3\x97 38,1 mm", 99.1, 38.1},
      {"99.1 mm", 99.1, 0},
      {"99.1mm", 99.1, 0},
      {"64 mm", 64, 0},
      // A part number, and other words.
      {"5160", 0, 0},
      {"99.1", 0, 0},
      {"avery l7163", 0, 0},
      {"99.1x", 0, 0},
      {"x38.1", 0, 0},
      {"99.1 mm 38.1", 0, 0},
      {"0 mm", 0, 0},
      {"-5 mm", 0, 0},
      {"99.1x38.1 avery", 0, 0},
      {"", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words);
    const std::optional<LabelSize> size = ReadLabelSize(Words(c.words));
    if (c.firstMm == 0) {
      EXPECT_FALSE(size.has_value());
      continue;
    }
    ASSERT_TRUE(size.has_value());
    EXPECT_DOUBLE_EQ(size->firstMm, c.firstMm);
    EXPECT_DOUBLE_EQ(size->secondMm, c.secondMm);
  }
  EXPECT_EQ((LabelSize{99.1, 38.1}).Text(), "99.1 x 38.1 mm");
  EXPECT_EQ((LabelSize{64, 0}).Text(), "64 mm");
}

TEST(SheetSizes, ProductsWithinHalfAMillimetre) {
  const SheetCatalog catalog = LoadSheets({});
  const struct {
    LabelSize size;
    std::vector<std::string> names;
  } cases[] = {
      {{99.1, 38.1}, {"Avery L7163"}},
      {{38.1, 99.1}, {"Avery L7163"}},  // either way round
      {{99.5, 37.7}, {"Avery L7163"}},
      {{99.7, 38.1}, {}},
      {{99.1, 0}, {"Avery L7162", "Avery L7163"}},
      {{25.4, 0}, {"Avery 5160", "Avery 5161"}},
      {{101.6, 50.8}, {"Avery 5163"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size.Text());
    std::vector<std::string> names;
    for (const SheetTemplate* sheet : SheetsOfSize(catalog, c.size))
      names.push_back(sheet->Name());
    EXPECT_EQ(names, c.names);
  }
}

}  // namespace
}  // namespace vantrel::sheets
