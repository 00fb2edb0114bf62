// The DOS-name rules on their own: which host names DOS can show, how a
// pattern matches, how a name falls apart, and which of two look-alike host
// names stands for the DOS name.
#include "platform/dos_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantrel {
namespace {

// Runs the DOS-name functions on literal strings, each test building its own data. The first two
// tests walk case tables, with a trace that names the failing row; the last two check a split path
// and a reduced list of entries. Nothing is shared between tests, so they can run in any order.
TEST(DosNames, HostNamesDosCanShowAreUpperCased) {
  struct Case {
    const char* host;
    const char* shown;  // "BASE.EXT", or nullptr when not shown
  };
  // "12345678.123" fills both fields; the two rows after it go one character over, in the base and
  // then in the extension, and are not shown.
  const Case cases[] = {
      {"birds.dat", "BIRDS.DAT"},
      {"README", "README."},
      {"A-B_C~1.x", "A-B_C~1.X"},
      {"12345678.123", "12345678.123"},
      {"123456789.DAT", nullptr},
      {"NAME.DATA", nullptr},
      {"two.dots.txt", nullptr},
      {".hidden", nullptr},
      {"trail.", nullptr},
      {"a b.nam", nullptr},
      {"star*.nam", nullptr},
      {"plus+.nam", nullptr},
      {"\xC3\xA9t\xC3\xA9.dat", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    std::string base, ext;
    const bool shown = DosNameOf(c.host, base, ext);
    EXPECT_EQ(shown, c.shown != nullptr);
    if (shown) {
      // The dot is added even when ext is empty, hence "README." in the table.
      EXPECT_EQ(base + "." + ext, c.shown);
    }
  }
}

TEST(DosNames, PatternsMatchFieldByField) {
  struct Case {
    const char* pattern;
    const char* base;
    const char* ext;
    bool matches;
  };
  // A ? also accepts the padding after a short name: "A?" takes A and AB, but ABC has a third
  // letter. Whatever follows * in a field is ignored, so AL*XYZ takes ALPHA.
  const Case cases[] = {
      {"*.*", "ANY", "", true},
      {"*.NAM", "A", "NAM", true},
      {"*.nam", "A", "NAM", true},
      {"*.NAM", "A", "DAT", false},
      {"A?.NAM", "A", "NAM", true},
      {"A?.NAM", "AB", "NAM", true},
      {"A?.NAM", "ABC", "NAM", false},
      {"*.", "README", "", true},
      {"*.", "A", "DAT", false},
      {"AL*XYZ.NAM", "ALPHA", "NAM", true},
      {"LONGERNAME.NAM", "LONGERNA", "NAM", true},  // cut to the field
      {"zzzz.zzz", "ZZZZ", "ZZZ", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " " + c.base + "." + c.ext);
    EXPECT_EQ(Matches(CompilePattern(c.pattern), PadName(c.base, c.ext)),
              c.matches);
  }
}

TEST(DosNames, NamesFallApartIntoDriveFoldersAndLast) {
  DosPath path;
  // Either slash separates. The leading one leaves an empty first folder, and ".." is kept, not
  // resolved.
  ASSERT_EQ(SplitDosPath("c:\\PICS/sub\\..\\BIRDS.DAT", 'A', path), 0);
  EXPECT_EQ(path.drive, 'C');
  EXPECT_EQ(path.directories,
            (std::vector<std::string>{"", "PICS", "sub", ".."}));
  EXPECT_EQ(path.last, "BIRDS.DAT");

  // path is reused, so the folders of the first split must be gone.
  ASSERT_EQ(SplitDosPath("PICS\\", 'd', path), 0);
  EXPECT_EQ(path.drive, 'D');  // the default drive
  EXPECT_EQ(path.directories, (std::vector<std::string>{"PICS"}));
  EXPECT_EQ(path.last, "");

  for (const char* bad : {"CC:X", "1:X", "\\:X"}) {
    EXPECT_EQ(SplitDosPath(bad, 'C', path), 76) << bad;
  }
}

TEST(DosNames, TheFirstHostNameInByteOrderStandsForTheDosName) {
  DosEntries entries = {
      {"DUP", "DAT", "dup.dat", EntryKind::File},
      {"B", "", "b", EntryKind::Directory},
      {"DUP", "DAT", "DUP.DAT", EntryKind::Other},
      {"A", "NAM", "a.nam", EntryKind::File},
  };
  // 'D' sorts before 'd', so DUP.DAT wins although dup.dat was listed first, whatever their kinds.
  // The result follows the DOS names: A, B, DUP.
  KeepFirstOfEachName(entries);
  std::vector<std::string> hosts;
  for (const DosEntry& entry : entries) hosts.push_back(entry.host);
  EXPECT_EQ(hosts, (std::vector<std::string>{"a.nam", "b", "DUP.DAT"}));
}

}  // namespace
}  // namespace vantrel
