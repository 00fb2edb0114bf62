#include "outputs/output_formats.h"

#include <gtest/gtest.h>

#include <string>

namespace vantrel::outputs {
namespace {

TEST(OutputFormats, FileFormatsByTheirExtensionInAnyCase) {
  struct Case {
    const char* path;
    const char* format;  // null: no output file
  };
  for (const Case& c :
       {Case{"labels.pdf", "PDF"}, Case{"dir/LABELS.PDF", "PDF"},
        Case{"q.Png", "PNG"}, Case{"run.prn", nullptr}, Case{"pdf", nullptr},
        Case{"labels.pdf.prn", nullptr}, Case{"", nullptr}}) {
    SCOPED_TRACE(c.path);
    const Format* format = FileFormatFor(c.path);
    if (c.format == nullptr) {
      EXPECT_EQ(format, nullptr);
    } else {
      ASSERT_NE(format, nullptr);
      EXPECT_EQ(format->name, c.format);
    }
  }
  // The terminal view is no file, whatever a name ends in.
  EXPECT_EQ(FileFormatFor("labels."), nullptr);
}

}  // namespace
}  // namespace vantrel::outputs
