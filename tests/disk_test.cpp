// DOS names, listings and numbered files over temporary host directories,
// and over a memory drive for the failures a host directory cannot be made
// to show.
#include "platform/disk.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <fstream>
#include <memory>

#include "platform/host/host_drive.h"
#include "platform/memory/memory_drive.h"
#include "temp_dir.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;

// Drive C: is a fresh directory, A: another one, D: is mapped to a directory
// that does not exist.
class DiskTest : public ::testing::Test {
 protected:
  // Both host directories are made before the drives are mapped, while "missing" is never created,
  // so D: stays a mapped letter with nothing behind it. Setting C as the default lets the tests
  // leave the drive letter out.
  void SetUp() override {
    fs::create_directory(root_ / "c");
    fs::create_directory(root_ / "a");
    disk.MapDrive('C', std::make_unique<HostDrive>(root_ / "c"));
    disk.MapDrive('a', std::make_unique<HostDrive>(root_ / "a"));
    disk.MapDrive('D', std::make_unique<HostDrive>(root_ / "missing"));
    disk.SetDefaultDrive('C');
  }

  // Gives the host path behind a drive C name. The letter case is kept as passed, so a test
  // decides exactly how a name is spelled on the host.
  fs::path C(const std::string& relative) const {
    return root_ / "c" / relative;
  }
  // Parent folders come first because an ofstream does not create them. The stream is a temporary,
  // so it is flushed and closed at the end of the statement and the bytes are on disk before the
  // next call looks for them.
  void Write(const std::string& relative, const std::string& bytes) {
    fs::create_directories(C(relative).parent_path());
    std::ofstream(C(relative), std::ios::binary) << bytes;
  }
  void MakeDir(const std::string& relative) {
    fs::create_directories(C(relative));
  }
  // The whole of the file a name opens, or the error of the open.
  std::string Read(std::string_view name) {
    // A nonzero result is the error code. Returning here without Close relies on a failed open
    // leaving number 9 free for the next call.
    if (const int16_t error = disk.Open(9, name, FileMode::RandomRead, 100)) {
      return "error " + std::to_string(error);
    }
    long long length = 0;
    EXPECT_EQ(disk.FileLength(9, length), 0);
    EXPECT_EQ(disk.DefineFields(9, {100}), 0);
    std::string bytes;
    // Records are 100 bytes and the last one comes back padded, so the loop collects whole records
    // until the length is covered and the padding is cut off afterwards. A file of 572 bytes takes
    // six records, 600 bytes, trimmed to 572; an empty file reads nothing.
    for (long record = 1; static_cast<long long>(bytes.size()) < length;
         ++record) {
      EXPECT_EQ(disk.ReadRecord(9, record), 0);
      bytes += disk.Field(9, 0);
    }
    disk.Close(9);
    return bytes.substr(0, static_cast<size_t>(length));
  }
  // Entries as "NAME.EXT", a directory marked with a trailing "\".
  static std::string Names(const Listing& listing) {
    // A space can separate the entries because the listing never shows a name that contains one. A
    // name without an extension gets no dot, as in "README".
    std::string out;
    for (const DirEntry& e : listing.entries) {
      if (!out.empty()) out += ' ';
      out += e.name;
      if (!e.extension.empty()) out += "." + e.extension;
      if (e.directory) out += '\\';
    }
    return out;
  }

  // Declaration order matters here: root_ is initialised from temp_, and members are destroyed in
  // reverse, so temp_ has to stay first.
  test::TempDir temp_;
  const fs::path root_ = temp_.path();
  Disk disk;  // goes before the directory, its files closed
};

TEST_F(DiskTest, NamesOpenWithoutRegardToCaseAndNeverLeaveTheDrive) {
  Write("pics/Birds.dat", "birds");
  Write("top.nam", "top");
  struct Case {
    const char* name;
    const char* expected;  // the file's bytes, or the error
  };
  // Error 53 means the last part of the name is missing, 76 that the way to it is, and 71 that the
  // drive has no directory. Going up from the root stays at the root, so "C:\PICS\..\..\TOP.NAM"
  // still finds the file. NOPE\.. is not cancelled out as text, which is why it gives 76.
  const Case cases[] = {
      {"C:\\PICS\\BIRDS.DAT", "birds"},
      {"c:\\pics\\birds.dat", "birds"},
      {"C:/Pics/Birds.Dat", "birds"},
      {"\\PICS\\BIRDS.DAT", "birds"},  // the default drive
      {":\\PICS\\BIRDS.DAT", "birds"},
      {"C:PICS\\BIRDS.DAT", "birds"},  // current directory is root
      {"C:\\..\\..\\PICS\\BIRDS.DAT", "birds"},
      {"C:\\PICS\\.\\..\\PICS\\BIRDS.DAT", "birds"},
      {"C:\\PICS\\..\\..\\TOP.NAM", "top"},
      {"C:\\PICS\\NEW.dat", "error 53"},  // never made
      {"C:\\NOPE\\BIRDS.DAT", "error 76"},
      {"C:\\NOPE\\..\\TOP.NAM", "error 76"},   // each folder must be there
      {"C:\\PICS\\BIRDS.DAT\\X", "error 76"},  // a file is no directory
      {"Q:\\PICS\\BIRDS.DAT", "error 76"},
      {"CC:\\PICS\\BIRDS.DAT", "error 76"},
      {"D:\\X.DAT", "error 71"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Read(c.name), c.expected);
  }
  // Read opens in RandomRead mode, so this checks that such an open does not create the file it
  // failed to find.
  EXPECT_FALSE(fs::exists(C("pics/NEW.DAT")));
}

TEST_F(DiskTest, ListingMatchesWildcardsAndSortsByNameThenExtension) {
  // The set is chosen to pin the order. Compared as whole strings, "A-B.NAM" would come before
  // "A.NAM", because "-" sorts before "."; comparing the name first and the extension second puts
  // "A" ahead of "A-B".
  for (const char* name : {"zeta.nam", "Alpha.NAM", "ALPHA.DAT", "beta.dat",
                           "README", "A.NAM", "A-B.NAM", "AB.NAM"}) {
    Write(name, "x");
  }
  // A directory whose name has an extension must match "*.NAM" just as a file does.
  MakeDir("OLD.NAM");
  MakeDir("sub/deeper");
  Write("sub/one.dat", "1");
  // Host names DOS cannot show: never listed.
  for (const char* name : {"toolongname.nam", ".hidden", "a b.nam", "x.nam.bak",
                           "ext.name", "star*.nam", "trail."}) {
    // In turn these have a base name over eight characters, an empty base name, a space, a second
    // dot, an extension of four characters, a wildcard character and a trailing dot.
    Write(name, "x");
  }
  struct Case {
    const char* pattern;
    const char* expected;
  };
  // A pattern ending in a bare dot asks for an empty extension, so "*." finds README and SUB. A
  // pattern with no last part, such as "C:" or "C:\SUB\", lists everything in that directory.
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
    // The amount depends on the host's disk, so nothing more exact than a positive number can be
    // expected.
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
  // A directory that is there but yields no match gives 53, and an empty one counts as no match. A
  // directory that cannot be reached gives 76, as does a drive that is unmapped or is not a single
  // letter.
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
    // The stale entry shows that List empties the caller's listing on failure too, so a reused
    // Listing never carries old names past an error.
    listing.entries.push_back({"STALE", "", false});
    EXPECT_EQ(disk.List(c.pattern, listing), c.expected);
    EXPECT_TRUE(listing.entries.empty());
  }
}

TEST_F(DiskTest, DriveWhoseDirectoryIsAFileIsNotReady) {
  Write("plain", "x");
  // The bad directory shows up when the drive is used, not when it is mapped: both List and Open
  // must report 71.
  disk.MapDrive('E', std::make_unique<HostDrive>(C("plain")));
  Listing listing;
  EXPECT_EQ(disk.List("E:*.*", listing), 71);
  EXPECT_EQ(disk.Open(1, "E:X.DAT", FileMode::Input, 0), 71);
}

// Host names that differ only in letter case: the first in byte order
// stands for the DOS name, in the listing and in every open alike.
TEST_F(DiskTest, CaseDuplicatesShowOneEntryAndOpenTheSameOne) {
  // Upper case letters have lower byte values than lower case ones, so DUP.DAT comes before
  // dup.dat and BOX.NAM before box.nam. The test needs a host file system that keeps such names
  // apart.
  Write("DUP.DAT", "upper");
  Write("dup.dat", "lower");
  MakeDir("BOX.NAM");
  Write("box.nam", "file");
  Listing listing;
  ASSERT_EQ(disk.List("C:\\*.*", listing), 0);
  EXPECT_EQ(Names(listing), "BOX.NAM\\ DUP.DAT");

  // The name is spelled exactly like the second file, yet the first must open. The two contents
  // differ, so the record read tells which one was chosen.
  ASSERT_EQ(disk.Open(1, "C:dup.dat", FileMode::RandomRead, 5), 0);
  ASSERT_EQ(disk.DefineFields(1, {5}), 0);
  ASSERT_EQ(disk.ReadRecord(1, 1), 0);
  EXPECT_EQ(disk.Field(1, 0), "upper");
  // The directory BOX.NAM stands for the name, so the open gives 75 although a regular file
  // box.nam lies beside it.
  EXPECT_EQ(disk.Open(2, "C:BOX.NAM", FileMode::Input, 0), 75);
}

TEST_F(DiskTest, SymbolicLinksAreFollowedButNeverWrittenThrough) {
  Write("pics/birds.dat", "birds");
  fs::create_directory_symlink(C("pics"), C("linked"));
  fs::create_symlink(C("pics/birds.dat"), C("alias.dat"));
  const fs::path outside = root_ / "outside.dat";
  fs::create_symlink(outside, C("GONE.DAT"));  // dangling
  // Opening a FIFO for reading normally waits for a writer. None exists here, so an implementation
  // that opened before checking the file type would hang the test.
  ASSERT_EQ(mkfifo(C("pipe.dat").c_str(), 0644), 0);

  Listing listing;
  ASSERT_EQ(disk.List("C:\\*.*", listing), 0);
  EXPECT_EQ(Names(listing), "ALIAS.DAT LINKED\\ PICS\\");

  long long length = 0;
  ASSERT_EQ(disk.Open(1, "C:\\LINKED\\BIRDS.DAT", FileMode::Input, 0), 0);
  ASSERT_EQ(disk.FileLength(1, length), 0);
  // Five is the length of "birds" in the target, reached through a linked directory.
  EXPECT_EQ(length, 5);
  ASSERT_EQ(disk.Open(2, "C:ALIAS.DAT", FileMode::Input, 0), 0);

  // Neither the FIFO nor the dangling link is a file the program can see;
  // opening them must neither block nor create anything outside the drive.
  EXPECT_EQ(disk.Open(3, "C:PIPE.DAT", FileMode::Input, 0), 53);
  EXPECT_EQ(disk.Open(3, "C:GONE.DAT", FileMode::Input, 0), 53);
  EXPECT_EQ(disk.Open(3, "C:GONE.DAT", FileMode::RandomRead, 10), 53);
  // Creating a file through the dangling link would have made this one, outside the drive.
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
  // A directory gives 75 in either mode, and so does "C:\PICS\..", which resolves to the root. A
  // trailing backslash leaves an empty file name, which gives 53.
  const Case cases[] = {
      {"C:\\PICS\\NONE.DAT", FileMode::Input, 53},
      {"C:\\PICS\\NONE.DAT", FileMode::RandomRead, 53},
      {"C:\\NOPE\\BIRDS.DAT", FileMode::Input, 76},
      {"C:\\NOPE\\BIRDS.DAT", FileMode::RandomRead, 76},
      {"C:\\PICS\\BIRDS.DAT\\X.DAT", FileMode::RandomRead, 76},
      {"Q:BIRDS.DAT", FileMode::Input, 76},
      {"AB:BIRDS.DAT", FileMode::Input, 76},
      {"D:BIRDS.DAT", FileMode::RandomRead, 71},
      {"C:\\PICS", FileMode::Input, 75},  // a directory
      {"C:\\PICS", FileMode::RandomRead, 75},
      {"C:\\PICS\\..", FileMode::Input, 75},
      // Names no listing could show are not there.
      {"C:\\PICS\\", FileMode::RandomRead, 53},
      {"C:\\PICS\\TWO WORD.DAT", FileMode::RandomRead, 53},
      {"C:\\PICS\\LONGERNAME.DAT", FileMode::RandomRead, 53},
      {"C:\\PICS\\*.DAT", FileMode::RandomRead, 53},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Number 1 is reused for every case. If a failed open kept it, the next case would return 55
    // instead of its own error.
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
  // The number is checked before the name is looked up: NONE.DAT does not exist, yet the answer is
  // 55 and not 53.
  EXPECT_EQ(disk.Open(1, "C:NONE.DAT", FileMode::Input, 0), 55);
  disk.Close(1);
  disk.Close(1);  // not open: nothing happens
  disk.Close(7);
  EXPECT_FALSE(disk.IsOpen(1));
  ASSERT_EQ(disk.Open(1, "C:A.DAT", FileMode::Input, 0), 0);
  // The same file may be open under two numbers at once, even in different modes.
  ASSERT_EQ(disk.Open(2, "C:A.DAT", FileMode::RandomRead, 1), 0);
  disk.CloseAll();
  EXPECT_FALSE(disk.IsOpen(1));
  EXPECT_FALSE(disk.IsOpen(2));

  long long length = 0;
  EXPECT_EQ(disk.ReadRecord(3, 1), 52);
  EXPECT_EQ(disk.FileLength(3, length), 52);
  EXPECT_EQ(disk.DefineFields(3, {1}), 52);
  // Field has no way to return an error code, so a number that is not open gives an empty string
  // where the other calls give 52.
  EXPECT_EQ(disk.Field(3, 0), "");
}

TEST_F(DiskTest, ReadOnlyFileOpensForInputAndForRecords) {
  Write("pics/locked.dat", std::string(572, 'x'));
  // With write permission gone, a RandomRead open that asked for write access would be refused.
  // Run as root the test shows less, since root is not held to these permissions.
  fs::permissions(C("pics/locked.dat"), fs::perms::owner_read);
  ASSERT_EQ(disk.Open(1, "C:\\PICS\\LOCKED.DAT", FileMode::Input, 0), 0);
  disk.Close(1);
  EXPECT_EQ(Read("C:\\PICS\\LOCKED.DAT"), std::string(572, 'x'));
}

// Links are seen only while they stay inside the drive's directory: one
// that leads out is not listed and not found, as a dangling one.
TEST_F(DiskTest, LinksNeverLeadOutOfTheDrive) {
  Write("pics/birds.dat", "birds");
  fs::create_directories(root_ / "outside");
  std::ofstream(root_ / "outside" / "PASSWD.DAT") << "secret";
  fs::create_symlink("pics/birds.dat", C("REL.DAT"));
  fs::create_symlink(C("pics/birds.dat"), C("ABS.DAT"));
  // Resolved from the drive's directory this climbs one level above it and comes back in. The end
  // point is inside, but the route is not.
  fs::create_symlink("pics/../../c/pics/birds.dat", C("ROUND.DAT"));
  fs::create_directory_symlink(root_ / "outside", C("OUTSIDE"));
  fs::create_directory_symlink("../outside", C("UP"));
  fs::create_symlink(root_ / "outside" / "PASSWD.DAT", C("PASSWD.DAT"));
  fs::create_symlink("../outside/PASSWD.DAT", C("UPPASS.DAT"));
  fs::create_symlink("LOOP.DAT", C("LOOP.DAT"));
  fs::create_directory_symlink("/", C("ROOT"));

  Listing listing;
  ASSERT_EQ(disk.List("C:\\*.*", listing), 0);
  EXPECT_EQ(Names(listing), "ABS.DAT PICS\\ REL.DAT");
  struct Case {
    const char* name;
    const char* expected;
  };
  // A link that leads out counts as missing, so the error depends on its place in the name: as the
  // last part it gives 53, as a folder on the way it gives 76.
  const Case cases[] = {
      {"C:REL.DAT", "birds"},
      {"C:ABS.DAT", "birds"},
      {"C:ROUND.DAT", "error 53"},  // passes out of the drive on its way
      {"C:PASSWD.DAT", "error 53"},
      {"C:UPPASS.DAT", "error 53"},
      {"C:LOOP.DAT", "error 53"},
      {"C:\\OUTSIDE\\PASSWD.DAT", "error 76"},
      {"C:\\UP\\PASSWD.DAT", "error 76"},
      {"C:\\ROOT\\ETC\\PASSWD", "error 76"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Read(c.name), c.expected);
  }
  for (const char* pattern : {"C:\\OUTSIDE\\", "C:\\UP\\*.*", "C:\\ROOT\\"}) {
    EXPECT_EQ(disk.List(pattern, listing), 76) << pattern;
  }
}

// The walk that stands in for the kernel's RESOLVE_BENEATH where it is
// missing, tried on its own whatever this kernel has, beside the kernel's.
TEST_F(DiskTest, WalkingBeneathTheRootFollowsOnlyLinksThatStayInside) {
  Write("pics/birds.dat", "birds");
  fs::create_directories(root_ / "outside");
  std::ofstream(root_ / "outside" / "PASSWD.DAT") << "secret";
  fs::create_directory_symlink("pics", C("LINKED"));
  fs::create_symlink(C("pics/birds.dat"), C("ABS.DAT"));
  fs::create_symlink("../outside/PASSWD.DAT", C("UP.DAT"));
  fs::create_symlink(root_ / "outside/PASSWD.DAT", C("OUT.DAT"));
  fs::create_symlink("A.LNK", C("B.LNK"));
  fs::create_symlink("B.LNK", C("A.LNK"));
  // Both openers resolve paths relative to this descriptor, which stands for the drive's root.
  // They take exact host names, with no DOS matching of letter case.
  const int rootFd = open(C("").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(rootFd, 0);
  struct Case {
    const char* path;
    int error;  // 0: opens
  };
  // ABS.DAT is the case to watch: RESOLVE_BENEATH by itself refuses an absolute link with EXDEV,
  // even one that points inside, while both openers are expected to follow it. A path that leaves
  // and returns, "../c/pics/birds.dat", must be refused.
  const Case cases[] = {
      {"pics/birds.dat", 0},
      {"LINKED/birds.dat", 0},
      {"ABS.DAT", 0},
      {"pics/../pics/birds.dat", 0},
      {".", 0},
      {"UP.DAT", EXDEV},
      {"OUT.DAT", EXDEV},
      {"../c/pics/birds.dat", EXDEV},
      {"A.LNK", ELOOP},
      {"pics/none.dat", ENOENT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    for (const auto opener : {OpenBeneathByWalking, OpenBeneath}) {
      errno = 0;
      const int fd = opener(rootFd, c.path, O_RDONLY);
      if (fd >= 0) close(fd);
      // errno is looked at only when the open failed, so the close above, which runs only on
      // success, cannot disturb the value compared.
      EXPECT_EQ(fd >= 0 ? 0 : errno, c.error);
    }
  }
  close(rootFd);
}

TEST(DiskOverMemoryDrive, FaultsInjectedIntoEachAccess) {
  struct Case {
    DriveOperation operation;
    int16_t error;
  };
  const Case cases[] = {{DriveOperation::CheckReady, 71},
                        {DriveOperation::Scan, 76},
                        {DriveOperation::Open, 57},
                        {DriveOperation::Read, 72},
                        {DriveOperation::Length, 72}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.operation));
    // A new Disk and drive for each case keep call counts and injected faults from carrying over.
    Disk disk;
    auto owned = std::make_unique<MemoryDrive>();
    // The reference is taken before ownership moves into the disk. The object itself stays where
    // it is on the heap, so the test can go on steering it for as long as the disk lives.
    MemoryDrive& drive = *owned;
    disk.MapDrive('C', std::move(owned));
    disk.SetDefaultDrive('C');
    drive.AddFile("one.dat", "1");
    // Number 2 is opened and read before the fault is set, so that Read and Length have an open
    // file to fail on. These calls are already counted, which is why the fault is placed at the
    // current count plus one.
    ASSERT_EQ(disk.Open(2, "C:ONE.DAT", FileMode::RandomRead, 1), 0);
    ASSERT_EQ(disk.DefineFields(2, {1}), 0);
    ASSERT_EQ(disk.ReadRecord(2, 1), 0);
    // The next call of the operation fails, and only that one.
    drive.FailOperation(c.operation, c.error, drive.Calls(c.operation) + 1);
    long long length = 0;
    // Read and Length are reached through the open file. The other three operations all take place
    // within an Open, so a new one on number 1 brings out their faults.
    const int16_t first = c.operation == DriveOperation::Read
                              ? disk.ReadRecord(2, 2)
                          : c.operation == DriveOperation::Length
                              ? disk.FileLength(2, length)
                              : disk.Open(1, "C:ONE.DAT", FileMode::Input, 0);
    EXPECT_EQ(first, c.error);
    EXPECT_FALSE(disk.IsOpen(1));
    // A failed read leaves the buffer as it was.
    EXPECT_EQ(disk.Field(2, 0), "1");
    Listing listing;
    // Once the single fault is spent, listing and opening work again: an error leaves no lasting
    // state in the disk, and number 1 is still free.
    EXPECT_EQ(disk.List("C:*.*", listing), 0);
    EXPECT_EQ(disk.Open(1, "C:ONE.DAT", FileMode::Input, 0), 0);
  }
}

TEST_F(DiskTest, RecordsAreReadByNumberAndZeroFilledPastTheEnd) {
  std::string bytes(1000, '\0');
  // The pattern makes a wrong offset visible: byte 0 is 1, while byte 572, where record 2 starts,
  // is 165.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 7 + 1);
  Write("pics/two.dat", bytes);
  ASSERT_EQ(disk.Open(1, "C:\\PICS\\TWO.DAT", FileMode::RandomRead, 572), 0);
  ASSERT_EQ(disk.DefineFields(1, {572}), 0);
  long long length = 0;
  ASSERT_EQ(disk.FileLength(1, length), 0);
  EXPECT_EQ(length, 1000);

  struct Case {
    long record;
    std::string expected;
  };
  // Record n starts at (n - 1) * 572. Record 2 holds the last 428 bytes and 144 zeros. Reading
  // past the end succeeds with zeros, and that must hold for LONG_MAX too, where the plain product
  // would overflow a long.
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
  // The refused record numbers leave the buffer alone, so it still holds record 1 from the last
  // good read.
  EXPECT_EQ(disk.Field(1, 0), bytes.substr(0, 572));
}

TEST_F(DiskTest, FieldsViewConsecutiveRangesOfTheRecord) {
  // The record is 4 + 572 + 1 = 577 bytes. Indexes 4 and 575 are the first and last bytes of the
  // middle field, marked so that a field shifted by one byte is noticed.
  std::string record = "HEAD" + std::string(572, 'p') + "T";
  record[4] = 'f';
  record[575] = 'l';
  Write("a.shp", record + record);
  ASSERT_EQ(disk.Open(1, "C:A.SHP", FileMode::RandomRead, 577), 0);
  // The widths add up to 578, one more than the record length, which gives error 50. The single
  // field of 578 fails the same way, and a layout that fits is still accepted afterwards.
  EXPECT_EQ(disk.DefineFields(1, {4, 572, 2}), 50);
  EXPECT_EQ(disk.DefineFields(1, {578}), 50);
  ASSERT_EQ(disk.DefineFields(1, {4, 572, 1}), 0);
  // Fields are defined before the read and show the bytes it brings in. Reading record 2 also
  // checks that records lie 577 bytes apart.
  ASSERT_EQ(disk.ReadRecord(1, 2), 0);
  EXPECT_EQ(disk.Field(1, 0), "HEAD");
  const std::string picture = disk.Field(1, 1);
  ASSERT_EQ(picture.size(), 572u);
  EXPECT_EQ(picture.front(), 'f');
  EXPECT_EQ(picture.back(), 'l');
  EXPECT_EQ(disk.Field(1, 2), "T");
  // An index past the last field or below zero gives an empty string.
  EXPECT_EQ(disk.Field(1, 3), "");
  EXPECT_EQ(disk.Field(1, -1), "");
}

}  // namespace
}  // namespace vantrel
