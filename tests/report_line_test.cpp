#include "platform/report_line.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

// Any value goes through whole, blanks, line ends and the marks of the
// line itself included; a line cut short or not of the form is passed over.
TEST(ReportLineTest, ValuesGoThroughWholeAndBadLinesArePassedOver) {
  const ReportLine note{"NOTE",
                        {{"about", "run 1.pdf"},
                         {"text", "50% = half\nof it\x01\xe9"},
                         {"empty", ""}}};
  EXPECT_EQ(note.Text(),
            "NOTE: about=run%201.pdf text=50%25%20%3D%20half%0Aof%20it%01%E9 "
            "empty=\n");
  const std::vector<ReportLine> lines =
      ReadReportLines(note.Text() + "DONE: made=yes\n" + "not a report line\n" +
                      "DONE: made=%4\n" + "lower: x=1\n" + "DONE: made=no");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].tag, "NOTE");
  EXPECT_EQ(lines[0].values, note.values);
  EXPECT_EQ(lines[1].Get("made"), "yes");
  EXPECT_EQ(lines[1].Get("pages"), std::nullopt);
}

}  // namespace
}  // namespace vantrel
