#include "cli/command_line.h"

#include <gtest/gtest.h>

namespace vantrel::cli {
namespace {

TEST(PrintableTest, ControlBytesOfEveryKindBecomeQuestionMarks) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"LPT1.PRN", "LPT1.PRN"},
      {"a\x1b[2Jb", "a?[2Jb"},
      {"del\x7f", "del?"},
      {"raw\x9b"
       "31m",
       "raw?31m"},  // C1 CSI as one byte
      {"utf8\xc2\x9b"
       "31m",
       "utf8?31m"},                    // U+009B
      {"caf\xc3\xa9", "caf\xc3\xa9"},  // printable UTF-8 kept
      {"\xc4\x80x", "\xc4\x80x"},      // a continuation byte in 80-9F
      {"latin\xe9", "latin\xe9"},      // not UTF-8, not a control
      // A surrogate is no character: its bytes are judged one by one.
      {"\xed\xa0\x80", "\xed\xa0?"},
  };
  for (const auto& c : cases) EXPECT_EQ(Printable(c.in), c.out) << c.in;
}

TEST(WholeNumberTest, OnlyTheWholeTextAndOnlyWithinItsBounds) {
  const struct {
    const char* text;
    std::optional<long long> value;
  } cases[] = {
      {"1", 1},   {"10000", 10000}, {"0", {}},    {"10001", {}},
      {"", {}},   {"-1", {}},       {"+1", {}},   {" 1", {}},
      {"1 ", {}}, {"1.0", {}},      {"0x10", {}}, {"99999999999999999999", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WholeNumber(c.text, 1, 10000), c.value) << "'" << c.text << "'";
  }
}

}  // namespace
}  // namespace vantrel::cli
