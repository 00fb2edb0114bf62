// DOS names, listings and numbered files over temporary host directories.
#include "platform/disk.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace vantrel {
namespace {

namespace fs = std::filesystem;

// Drive C: is a fresh directory, A: another one, D: is mapped to a directory
// that does not exist.
class DiskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (fs::temp_directory_path() / "disk-test-XXXXXX");
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    root_ = templ;
    fs::create_directory(root_ / "c");
    fs::create_directory(root_ / "a");
    disk.MapDrive('C', root_ / "c");
    disk.MapDrive('a', root_ / "a");
    disk.MapDrive('D', root_ / "missing");
    disk.SetDefaultDrive('C');
  }
  void TearDown() override {
    disk.CloseAll();
    fs::remove_all(root_);
  }

  fs::path C(const std::string& relative) const {
    return root_ / "c" / relative;
  }
  void Write(const std::string& relative, const std::string& bytes) {
    fs::create_directories(C(relative).parent_path());
    std::ofstream(C(relative), std::ios::binary) << bytes;
  }
  void MakeDir(const std::string& relative) {
    fs::create_directories(C(relative));
  }
  std::string Contents(const fs::path& path) const {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Entries as "NAME.EXT", a directory marked with a trailing "\".
  static std::string Names(const Listing& listing) {
    std::string out;
    for (const DirEntry& e : listing.entries) {
      if (!out.empty()) out += ' ';
      out += e.name;
      if (!e.extension.empty()) out += "." + e.extension;
      if (e.directory) out += '\\';
    }
    return out;
  }

  fs::path root_;
  Disk disk;
};

TEST_F(DiskTest, NamesResolveWithoutRegardToCaseAndNeverLeaveTheDrive) {
  Write("pics/Birds.dat", "b");
  Write("top.nam", "t");
  struct Case {
    const char* name;
    const char* expected;  // below C:, or nullptr when it does not resolve
  };
  const Case cases[] = {
      {"C:\\PICS\\BIRDS.DAT", "pics/Birds.dat"},
      {"c:\\pics\\birds.dat", "pics/Birds.dat"},
      {"C:/Pics/Birds.Dat", "pics/Birds.dat"},
      {"\\PICS\\BIRDS.DAT", "pics/Birds.dat"},  // the default drive
      {":\\PICS\\BIRDS.DAT", "pics/Birds.dat"},
      {"C:PICS\\BIRDS.DAT", "pics/Birds.dat"},  // current directory is root
      {"C:\\..\\..\\PICS\\BIRDS.DAT", "pics/Birds.dat"},
      {"C:\\PICS\\.\\..\\PICS\\BIRDS.DAT", "pics/Birds.dat"},
      {"C:\\PICS\\..\\..\\TOP.NAM", "top.nam"},
      {"C:\\PICS\\NEW.dat", "pics/NEW.DAT"},  // to be made, upper case
      {"C:\\NOPE\\BIRDS.DAT", nullptr},
      {"C:\\PICS\\BIRDS.DAT\\X", nullptr},  // a file is no directory
      {"Q:\\PICS\\BIRDS.DAT", nullptr},
      {"CC:\\PICS\\BIRDS.DAT", nullptr},
      {"D:\\X.DAT", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto resolved = disk.Resolve(c.name);
    if (c.expected == nullptr) {
      EXPECT_FALSE(resolved.has_value());
    } else {
      ASSERT_TRUE(resolved.has_value());
      EXPECT_EQ(*resolved, C(c.expected));
    }
  }
}

TEST_F(DiskTest, ListingMatchesWildcardsAndSortsByNameThenExtension) {
  for (const char* name : {"zeta.nam", "Alpha.NAM", "ALPHA.DAT", "beta.dat",
                           "README", "A.NAM", "A-B.NAM", "AB.NAM"}) {
    Write(name, "x");
  }
  MakeDir("OLD.NAM");
  MakeDir("sub/deeper");
  Write("sub/one.dat", "1");
  // Host names DOS cannot show: never listed.
  for (const char* name : {"toolongname.nam", ".hidden", "a b.nam", "x.nam.bak",
                           "ext.name", "star*.nam", "trail."}) {
    Write(name, "x");
  }
  struct Case {
    const char* pattern;
    const char* expected;
  };
  const Case cases[] = {
      {"C:\\*.NAM", "A.NAM A-B.NAM AB.NAM ALPHA.NAM OLD.NAM\\ ZETA.NAM"},
      {"c:\\*.nam", "A.NAM A-B.NAM AB.NAM ALPHA.NAM OLD.NAM\\ ZETA.NAM"},
      {"C:*.DAT", "ALPHA.DAT BETA.DAT"},
      {"*.DAT", "ALPHA.DAT BETA.DAT"},
      {"C:\\A?.NAM", "A.NAM AB.NAM"},  // "?" also matches nothing
      {"C:\\?.NAM", "A.NAM"},
      {"C:\\*.", "README SUB\\"},
      {"C:\\AL*.*", "ALPHA.DAT ALPHA.NAM"},
      {"C:\\ALPH*XYZ.NAM", "ALPHA.NAM"},  // "*" ends its field
      {"C:",
       "A.NAM A-B.NAM AB.NAM ALPHA.DAT ALPHA.NAM BETA.DAT OLD.NAM\\ "
       "README SUB\\ ZETA.NAM"},
      {"C:\\SUB\\", "DEEPER\\ ONE.DAT"},
      {"C:/sub/*.*", "DEEPER\\ ONE.DAT"},
      {"C:\\SUB\\..\\..\\B*.DAT", "BETA.DAT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    Listing listing;
    ASSERT_EQ(disk.List(c.pattern, listing), 0);
    EXPECT_EQ(Names(listing), c.expected);
    EXPECT_GT(listing.freeBytes, 0u);
  }
}

TEST_F(DiskTest, ListingFailures) {
  Write("pics/one.dat", "1");
  MakeDir("empty");
  struct Case {
    const char* pattern;
    int16_t expected;
  };
  const Case cases[] = {
      {"C:zzzz.zzz", 53},        // the drive probe
      {"C:\\PICS\\zz.zzz", 53},  // the path probe
      {"C:\\EMPTY\\", 53},
      {"C:\\NOPE\\zz.zzz", 76},
      {"C:\\PICS\\ONE.DAT\\*.*", 76},
      {"C:\\PI*\\*.*", 76},  // no wildcards in directories
      {"Q:zzzz.zzz", 76},
      {"AB:zzzz.zzz", 76},
      {"1:zzzz.zzz", 76},
      {"D:zzzz.zzz", 71},  // mapped, but its directory is missing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    Listing listing;
    listing.entries.push_back({"STALE", "", false});
    EXPECT_EQ(disk.List(c.pattern, listing), c.expected);
    EXPECT_TRUE(listing.entries.empty());
  }
}

TEST_F(DiskTest, DriveWhoseDirectoryIsAFileIsNotReady) {
  Write("plain", "x");
  disk.MapDrive('E', C("plain"));
  Listing listing;
  EXPECT_EQ(disk.List("E:*.*", listing), 71);
  EXPECT_EQ(disk.Open(1, "E:X.DAT", FileMode::Input, 0), 71);
}

// Host names that differ only in letter case: the first in byte order
// stands for the DOS name, in the listing and in every open alike.
TEST_F(DiskTest, CaseDuplicatesShowOneEntryAndOpenTheSameOne) {
  Write("DUP.DAT", "upper");
  Write("dup.dat", "lower");
  MakeDir("BOX.NAM");
  Write("box.nam", "file");
  Listing listing;
  ASSERT_EQ(disk.List("C:\\*.*", listing), 0);
  EXPECT_EQ(Names(listing), "BOX.NAM\\ DUP.DAT");

  ASSERT_EQ(disk.Open(1, "C:dup.dat", FileMode::RandomRead, 5), 0);
  ASSERT_EQ(disk.DefineFields(1, {5}), 0);
  ASSERT_EQ(disk.ReadRecord(1, 1), 0);
  EXPECT_EQ(disk.Field(1, 0), "upper");
  EXPECT_EQ(disk.Open(2, "C:BOX.NAM", FileMode::Input, 0), 75);
}

TEST_F(DiskTest, SymbolicLinksAreFollowedButNeverWrittenThrough) {
  Write("pics/birds.dat", "birds");
  fs::create_directory_symlink(C("pics"), C("linked"));
  fs::create_symlink(C("pics/birds.dat"), C("alias.dat"));
  const fs::path outside = root_ / "outside.dat";
  fs::create_symlink(outside, C("GONE.DAT"));  // dangling
  ASSERT_EQ(mkfifo(C("pipe.dat").c_str(), 0644), 0);

  Listing listing;
  ASSERT_EQ(disk.List("C:\\*.*", listing), 0);
  EXPECT_EQ(Names(listing), "ALIAS.DAT LINKED\\ PICS\\");

  long long length = 0;
  ASSERT_EQ(disk.Open(1, "C:\\LINKED\\BIRDS.DAT", FileMode::Input, 0), 0);
  ASSERT_EQ(disk.FileLength(1, length), 0);
  EXPECT_EQ(length, 5);
  ASSERT_EQ(disk.Open(2, "C:ALIAS.DAT", FileMode::Input, 0), 0);

  // Neither the FIFO nor the dangling link is a file the program can see;
  // opening them must neither block nor create anything outside the drive.
  EXPECT_EQ(disk.Open(3, "C:PIPE.DAT", FileMode::Input, 0), 53);
  EXPECT_EQ(disk.Open(3, "C:GONE.DAT", FileMode::Input, 0), 53);
  EXPECT_EQ(disk.Open(3, "C:GONE.DAT", FileMode::Random, 10), 75);
  EXPECT_FALSE(fs::exists(outside));
  EXPECT_FALSE(disk.IsOpen(3));
}

TEST_F(DiskTest, OpenFailures) {
  Write("pics/birds.dat", "b");
  Write("pics/birds.nam", "n");
  struct Case {
    const char* name;
    FileMode mode;
    int16_t expected;
  };
  const Case cases[] = {
      {"C:\\PICS\\NONE.DAT", FileMode::Input, 53},
      {"C:\\PICS\\NONE.DAT", FileMode::RandomRead, 53},
      {"C:\\NOPE\\BIRDS.DAT", FileMode::Input, 76},
      {"C:\\NOPE\\BIRDS.DAT", FileMode::Random, 76},
      {"C:\\PICS\\BIRDS.DAT\\X.DAT", FileMode::Random, 76},
      {"Q:BIRDS.DAT", FileMode::Input, 76},
      {"AB:BIRDS.DAT", FileMode::Input, 76},
      {"D:BIRDS.DAT", FileMode::Random, 71},
      {"C:\\PICS", FileMode::Input, 75},  // a directory
      {"C:\\PICS", FileMode::Random, 75},
      {"C:\\PICS\\..", FileMode::Input, 75},
      {"C:\\PICS\\", FileMode::Random, 64},
      {"C:\\PICS\\TWO WORD.DAT", FileMode::Random, 64},
      {"C:\\PICS\\LONGERNAME.DAT", FileMode::Random, 64},
      {"C:\\PICS\\*.DAT", FileMode::Random, 64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(disk.Open(1, c.name, c.mode, 572), c.expected);
    EXPECT_FALSE(disk.IsOpen(1));
  }
  // Nothing was made by the failed opens.
  Listing listing;
  ASSERT_EQ(disk.List("C:\\PICS\\", listing), 0);
  EXPECT_EQ(Names(listing), "BIRDS.DAT BIRDS.NAM");
}

TEST_F(DiskTest, FileNumbers) {
  Write("a.dat", "a");
  EXPECT_EQ(disk.Open(0, "C:A.DAT", FileMode::Input, 0), 52);
  ASSERT_EQ(disk.Open(1, "C:A.DAT", FileMode::Input, 0), 0);
  EXPECT_EQ(disk.Open(1, "C:A.DAT", FileMode::Input, 0), 55);
  EXPECT_EQ(disk.Open(1, "C:NONE.DAT", FileMode::Input, 0), 55);
  disk.Close(1);
  disk.Close(1);  // not open: nothing happens
  disk.Close(7);
  EXPECT_FALSE(disk.IsOpen(1));
  ASSERT_EQ(disk.Open(1, "C:A.DAT", FileMode::Input, 0), 0);
  ASSERT_EQ(disk.Open(2, "C:A.DAT", FileMode::RandomRead, 1), 0);
  disk.CloseAll();
  EXPECT_FALSE(disk.IsOpen(1));
  EXPECT_FALSE(disk.IsOpen(2));

  long long length = 0;
  EXPECT_EQ(disk.ReadRecord(3, 1), 52);
  EXPECT_EQ(disk.FileLength(3, length), 52);
  EXPECT_EQ(disk.DefineFields(3, {1}), 52);
  EXPECT_EQ(disk.Field(3, 0), "");
}

TEST_F(DiskTest, RandomOpenMakesAMissingFileEmptyAndKeepsAnExistingOne) {
  Write("pics/keep.dat", "kept bytes");
  ASSERT_EQ(disk.Open(1, "c:\\pics\\new.dat", FileMode::Random, 572), 0);
  long long length = -1;
  ASSERT_EQ(disk.FileLength(1, length), 0);
  EXPECT_EQ(length, 0);
  EXPECT_TRUE(fs::is_regular_file(C("pics/NEW.DAT")));
  ASSERT_EQ(disk.ReadRecord(1, 1), 0);
  ASSERT_EQ(disk.DefineFields(1, {572}), 0);
  EXPECT_EQ(disk.Field(1, 0), std::string(572, '\0'));
  disk.Close(1);

  ASSERT_EQ(disk.Open(1, "C:\\PICS\\KEEP.DAT", FileMode::Random, 4), 0);
  disk.Close(1);
  EXPECT_EQ(Contents(C("pics/keep.dat")), "kept bytes");
  EXPECT_FALSE(fs::exists(C("pics/KEEP.DAT")));

  Listing listing;
  ASSERT_EQ(disk.List("C:\\PICS\\*.DAT", listing), 0);
  EXPECT_EQ(Names(listing), "KEEP.DAT NEW.DAT");
}

// Write permission checks pass for root, so the hook stands in for a file
// marked read-only.
TEST_F(DiskTest, ReadOnlyFileOpensForInputButNotForRecords) {
  Write("pics/locked.dat", std::string(572, 'x'));
  const fs::path locked = C("pics/locked.dat");
  std::vector<std::string> calls;
  disk.faultHook = [&](std::string_view operation, const fs::path& path) {
    calls.push_back(std::string(operation) + " " + path.string());
    return int16_t(operation == "open-write" && path == locked ? 75 : 0);
  };
  ASSERT_EQ(disk.Open(1, "C:\\PICS\\LOCKED.DAT", FileMode::Input, 0), 0);
  disk.Close(1);
  EXPECT_EQ(disk.Open(1, "C:\\PICS\\LOCKED.DAT", FileMode::Random, 572), 75);
  EXPECT_FALSE(disk.IsOpen(1));
  ASSERT_EQ(disk.Open(1, "C:\\PICS\\LOCKED.DAT", FileMode::RandomRead, 572), 0);
  long long length = 0;
  ASSERT_EQ(disk.FileLength(1, length), 0);
  ASSERT_EQ(disk.ReadRecord(1, 1), 0);
  Listing listing;
  ASSERT_EQ(disk.List("C:\\PICS\\*.*", listing), 0);

  const std::string p = locked.string();
  const std::vector<std::string> expected = {
      "open-read " + p, "open-write " + p, "open-read " + p,
      "length " + p,    "read " + p,       "list " + C("pics").string()};
  EXPECT_EQ(calls, expected);
}

TEST_F(DiskTest, FaultsInjectedIntoEachAccess) {
  Write("one.dat", "1");
  struct Case {
    const char* operation;
    int16_t error;
  };
  const Case cases[] = {{"list", 71},
                        {"open-read", 57},
                        {"open-write", 70},
                        {"read", 72},
                        {"length", 72}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operation);
    disk.CloseAll();
    disk.faultHook = nullptr;
    ASSERT_EQ(disk.Open(2, "C:ONE.DAT", FileMode::RandomRead, 1), 0);
    ASSERT_EQ(disk.DefineFields(2, {1}), 0);
    ASSERT_EQ(disk.ReadRecord(2, 1), 0);
    disk.faultHook = [&](std::string_view operation, const fs::path&) {
      return int16_t(operation == c.operation ? c.error : 0);
    };
    Listing listing;
    long long length = 0;
    const int16_t results[] = {
        disk.List("C:*.*", listing),
        disk.Open(1, "C:ONE.DAT", FileMode::Input, 0),
        disk.Open(3, "C:ONE.DAT", FileMode::Random, 1),
        disk.ReadRecord(2, 2),
        disk.FileLength(2, length),
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
      EXPECT_EQ(results[i], &cases[i] == &c ? c.error : 0) << i;
    }
    // A failed read leaves the buffer as it was.
    EXPECT_EQ(disk.Field(2, 0),
              std::string(c.operation) == "read" ? "1" : std::string(1, '\0'));
  }
}

TEST_F(DiskTest, RecordsAreReadByNumberAndZeroFilledPastTheEnd) {
  std::string bytes(1000, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 7 + 1);
  Write("pics/two.dat", bytes);
  ASSERT_EQ(disk.Open(1, "C:\\PICS\\TWO.DAT", FileMode::Random, 572), 0);
  ASSERT_EQ(disk.DefineFields(1, {572}), 0);
  long long length = 0;
  ASSERT_EQ(disk.FileLength(1, length), 0);
  EXPECT_EQ(length, 1000);

  struct Case {
    long record;
    std::string expected;
  };
  const Case cases[] = {
      {1, bytes.substr(0, 572)},
      {2, bytes.substr(572) + std::string(144, '\0')},
      {3, std::string(572, '\0')},  // the record after the last
      {LONG_MAX, std::string(572, '\0')},
      {1, bytes.substr(0, 572)},  // back again
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    ASSERT_EQ(disk.ReadRecord(1, c.record), 0);
    EXPECT_EQ(disk.Field(1, 0), c.expected);
  }
  for (const long bad : {0L, -1L, LONG_MIN}) {
    EXPECT_EQ(disk.ReadRecord(1, bad), 63) << bad;
  }
  EXPECT_EQ(disk.Field(1, 0), bytes.substr(0, 572));
}

TEST_F(DiskTest, FieldsViewConsecutiveRangesOfTheRecord) {
  std::string record = "HEAD" + std::string(572, 'p') + "T";
  record[4] = 'f';
  record[575] = 'l';
  Write("a.shp", record + record);
  ASSERT_EQ(disk.Open(1, "C:A.SHP", FileMode::Random, 577), 0);
  EXPECT_EQ(disk.DefineFields(1, {4, 572, 2}), 50);
  EXPECT_EQ(disk.DefineFields(1, {578}), 50);
  ASSERT_EQ(disk.DefineFields(1, {4, 572, 1}), 0);
  ASSERT_EQ(disk.ReadRecord(1, 2), 0);
  EXPECT_EQ(disk.Field(1, 0), "HEAD");
  const std::string picture = disk.Field(1, 1);
  ASSERT_EQ(picture.size(), 572u);
  EXPECT_EQ(picture.front(), 'f');
  EXPECT_EQ(picture.back(), 'l');
  EXPECT_EQ(disk.Field(1, 2), "T");
  EXPECT_EQ(disk.Field(1, 3), "");
  EXPECT_EQ(disk.Field(1, -1), "");
}

}  // namespace
}  // namespace vantrel
