#include "platform/decimal.h"

#include <gtest/gtest.h>

#include <optional>

namespace vantrel {
namespace {

TEST(DecimalFromText, ReadsTheWholeTextAsFromCharsWouldOrNothing) {
  struct Case {
    const char* text;
    std::optional<double> value;
  };
  for (const Case& c : {
           Case{"1.5", 1.5},
           Case{"-0.25", -0.25},
           Case{".5", 0.5},
           Case{"5.", 5.0},
           Case{"1e2", 100.0},
           Case{"1E+2", 100.0},
           Case{"25e-1", 2.5},
           Case{"0.1", 0.1},  // correctly rounded, as the compiler reads it
           Case{"-0", -0.0},
           Case{"", std::nullopt},
           Case{"-", std::nullopt},
           Case{".", std::nullopt},
           Case{"+1", std::nullopt},
           Case{" 1", std::nullopt},
           Case{"1 ", std::nullopt},
           Case{"1,5", std::nullopt},
           Case{"0x10", std::nullopt},
           Case{"inf", std::nullopt},
           Case{"nan", std::nullopt},
           Case{"1e", std::nullopt},
           Case{"1e+", std::nullopt},
           Case{"e5", std::nullopt},
           Case{"1e400", std::nullopt},
           Case{"1e-400", std::nullopt},
       }) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(DecimalFromText(c.text), c.value);
  }
}

TEST(DecimalText, TheShortestTextThatReadsBack) {
  struct Case {
    double value;
    const char* text;
  };
  for (const Case& c :
       {Case{2, "2"}, Case{-1.5, "-1.5"}, Case{0.1, "0.1"},
        Case{-99.875, "-99.875"}, Case{1.0 / 3, "0.3333333333333333"},
        Case{0.00001, "1e-05"}, Case{0, "0"}}) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(DecimalText(c.value), c.text);
    EXPECT_EQ(DecimalFromText(DecimalText(c.value)), c.value);
  }
}

}  // namespace
}  // namespace vantrel
