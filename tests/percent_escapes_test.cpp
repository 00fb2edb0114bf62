#include "platform/percent_escapes.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

TEST(PercentEscapesTest, DecodesEitherCaseAndRefusesABrokenEscape) {
  const struct {
    std::string text;
    std::optional<std::string> decoded;
  } cases[] = {
      {"", ""},
      {"plain", "plain"},
      {"my%20pdfs", "my pdfs"},
      {"%e9%E9", "\xe9\xe9"},
      {"%00", std::string(1, '\0')},
      {"50%25", "50%"},
      {"%", std::nullopt},
      {"a%2", std::nullopt},
      {"%g0", std::nullopt},
      {"%0g", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PercentDecoded(c.text), c.decoded) << c.text;
  }
}

}  // namespace
}  // namespace vantrel
