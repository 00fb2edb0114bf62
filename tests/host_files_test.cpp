// The host file module: whole-file reads held to their bound and never
// held up by a FIFO, writes that report a size limit, and file groups that
// land whole or leave everything as it was, temporary files included, even
// when a signal ends the program.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "file_size_limit.h"
#include "platform/host/files.h"
#include "read_file.h"
#include "temp_dir.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;

// The host's calls, but failing as a file system without them would: a
// call given an error fails with it, and a rename (of either kind) onto a
// name beginning with renameFailsOnto fails with renameError, as does a
// plain rename onto plainRenameFailsOnto.
struct FailingCalls : FileCalls {
  int linkError = 0;
  int noReplaceError = 0;
  int modeError = 0;
  int ownerError = 0;
  // With modeError EPERM: the mode a FAT file system gives every file,
  // set before the refusal.
  mode_t ownMode = 0;
  std::string renameFailsOnto;
  std::string plainRenameFailsOnto;
  int renameError = 0;

  static int Failed(int error) {
    errno = error;
    return -1;
  }
  static bool Begins(const char* path, const std::string& start) {
    return !start.empty() &&
           fs::path(path).filename().string().starts_with(start);
  }
  bool RenameFails(const char* to) const { return Begins(to, renameFailsOnto); }
  int Link(const char* from, const char* to) override {
    return linkError != 0 ? Failed(linkError) : FileCalls::Link(from, to);
  }
  int Rename(const char* from, const char* to) override {
    return RenameFails(to) || Begins(to, plainRenameFailsOnto)
               ? Failed(renameError)
               : FileCalls::Rename(from, to);
  }
  int RenameNoReplace(const char* from, const char* to) override {
    if (noReplaceError != 0) return Failed(noReplaceError);
    return RenameFails(to) ? Failed(renameError)
                           : FileCalls::RenameNoReplace(from, to);
  }
  int ChangeMode(int fd, mode_t mode) override {
    if (modeError == 0) return FileCalls::ChangeMode(fd, mode);
    if (ownMode != 0) fchmod(fd, ownMode);
    return Failed(modeError);
  }
  int ChangeOwner(int fd, uid_t owner, gid_t group) override {
    return ownerError != 0 ? Failed(ownerError)
                           : FileCalls::ChangeOwner(fd, owner, group);
  }
};

// The file systems a group must land on alike.
struct FileSystemCase {
  const char* name;
  int linkError;
  int noReplaceError;
};
constexpr FileSystemCase fileSystems[] = {
    {"the host's", 0, 0},
    {"no hard links (vfat: EPERM)", EPERM, 0},
    {"no hard links, no RENAME_NOREPLACE (fusefat)", EPERM, EINVAL},
    {"no link call, no renameat2 (ENOSYS)", ENOSYS, ENOSYS},
};

// The calls of a file system that lacks what system lacks.
FailingCalls CallsOf(const FileSystemCase& system) {
  FailingCalls calls;
  calls.linkError = system.linkError;
  calls.noReplaceError = system.noReplaceError;
  return calls;
}

// Exercises whole-file reading, WriteAll and group writing against a real temporary directory. A
// test plants files with the fixture's Write, makes a call or steps a FileGroup through Start,
// Write and Commit, and then compares the returned status with what is on disk. Names() lists
// temporary files too, so an exact list shows both what landed and that nothing else stayed
// behind. The fixture's Write goes around the code under test, which lets a test play another
// program.
class HostFilesTest : public ::testing::Test {
 protected:
  // The names in the directory, temporary files included.
  std::vector<std::string> Names() const { return temp_.Names(); }
  // The stream is a temporary: it is flushed and closed when the statement ends, so the bytes can
  // be read back at once.
  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }
  test::TempDir temp_;
  // Refers into temp_ and so has to be declared after it, since members are initialised in order
  // of declaration.
  const fs::path& dir_ = temp_.path();
};

// The bound itself is still allowed: the five bytes of "small" are read with a bound of 5 and
// refused with 4. A directory is refused even where streams are accepted.
TEST_F(HostFilesTest, WholeFileReadsKeepToTheirBoundAndTheirKinds) {
  Write("small", "12345");
  ASSERT_EQ(mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  struct Case {
    fs::path path;
    ReadSources sources;
    uint64_t mostBytes;
    FileRead::Failure failure;
    std::string reason;
  };
  const Case cases[] = {
      {dir_ / "small", ReadSources::FilesOnly, 5, FileRead::Failure::None, ""},
      {dir_ / "small", ReadSources::FilesOnly, 4, FileRead::Failure::TooLarge,
       "larger than 4 bytes"},
      {dir_ / "missing", ReadSources::FilesOnly, 5, FileRead::Failure::System,
       "No such file or directory"},
      // Neither a FIFO nor a device holds the read up.
      {dir_ / "fifo", ReadSources::FilesOnly, 5, FileRead::Failure::NotAFile,
       "not a file"},
      {"/dev/zero", ReadSources::FilesOnly, 5, FileRead::Failure::NotAFile,
       "not a file"},
      {dir_, ReadSources::Streams, 5, FileRead::Failure::NotAFile,
       "not a file"},
      // An endless stream ends at the bound.
      {"/dev/zero", ReadSources::Streams, 1 << 20, FileRead::Failure::TooLarge,
       "larger than 1 MiB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string());
    // Starts out filled, so that a failed read has to clear it: earlier contents must not pass for
    // the file's.
    std::string bytes = "left over";
    const FileRead read = ReadWholeFile(c.path, c.mostBytes, bytes, c.sources);
    EXPECT_EQ(read.failure, c.failure);
    EXPECT_EQ(read.Reason(), c.reason);
    EXPECT_EQ(bytes, read.ok() ? "12345" : "");
  }
}

TEST_F(HostFilesTest, AStreamIsReadToItsEndOnceItsWriterComes) {
  const fs::path fifo = dir_ / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Opening a FIFO to read waits for a writer, and opening it to write waits for a reader, so the
  // two ends need two threads.
  std::thread writer([&] {
    int fd = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
    // Should that fail, a writer that writes nothing still lets the
    // reader's open return.
    if (fd < 0) fd = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return;
    WriteAll(fd, "ESC/P bytes");
    close(fd);
  });
  std::string bytes;
  const FileRead read =
      ReadWholeFile(fifo, 1 << 20, bytes, ReadSources::Streams);
  writer.join();
  EXPECT_TRUE(read.ok()) << read.Reason();
  EXPECT_EQ(bytes, "ESC/P bytes");
}

TEST_F(HostFilesTest, AFileSizeLimitIsAWriteError) {
  const int fd = open((dir_ / "out").c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  test::FileSizeLimit limit(1000);
  EXPECT_EQ(WriteAll(fd, std::string(999, 'x')), 0);
  // With 999 of the 1000 bytes used only one more fits, so the limit falls inside this write, and
  // it has to be reported all the same.
  EXPECT_EQ(WriteAll(fd, "yy"), EFBIG);
  close(fd);
}

// The index counts from 0 and the number in the name from 1: index 1 gives r-2.png and index 9
// gives r-10.png, while index 0 keeps the plain name.
TEST_F(HostFilesTest, PagesAreNamedAfterTheFirst) {
  EXPECT_EQ(PageFileName(dir_ / "r.png", 0), dir_ / "r.png");
  EXPECT_EQ(PageFileName(dir_ / "r.png", 1), dir_ / "r-2.png");
  EXPECT_EQ(PageFileName("r.png", 9), "r-10.png");
  // A leading zero, a missing number, another extension or another stem keeps a name out. The gap
  // from 3 to 9 does not end the search, and the result is in number order; text order would put
  // r-10.png before r-2.png.
  for (const char* name :
       {"r.png", "r-1.png", "r-2.png", "r-10.png", "r-02.png", "r-x.png",
        "r-3.pdf", "rr-3.png", "r-.png", "r-3.png.old"}) {
    Write(name, "");
  }
  // The names the rule gives, and r-1.png, which earlier contact sheets
  // gave their first page.
  EXPECT_EQ(LaterPageFiles(dir_ / "r.png"),
            (std::vector<fs::path>{dir_ / "r-1.png", dir_ / "r-2.png",
                                   dir_ / "r-10.png"}));
}

TEST_F(HostFilesTest, AReplacementKeepsTheModeAndANewFileTakesTheUmask) {
  Write("old", "old");
  chmod((dir_ / "old").c_str(), 0640);
  // Run as root, the replacement keeps another user's owner and group too.
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown((dir_ / "old").c_str(), 4321, 4322), 0);
  }
  // The umask belongs to the whole process, so it is set for this one call and put back before a
  // check can leave the test. With 022 a new file's 0666 becomes 0644.
  const mode_t mask = umask(022);
  const GroupStatus status =
      WriteFileGroup({{dir_ / "old", "new"}, {dir_ / "new", "new"}}, true, {});
  umask(mask);
  ASSERT_TRUE(status.ok()) << status.message;
  struct stat st;
  ASSERT_EQ(stat((dir_ / "old").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  if (root) {
    EXPECT_EQ(st.st_uid, 4321u);
    EXPECT_EQ(st.st_gid, 4322u);
  }
  ASSERT_EQ(stat((dir_ / "new").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  EXPECT_EQ(ReadFile(dir_ / "old"), "new");
  EXPECT_EQ(Names(), (std::vector<std::string>{"new", "old"}));
}

TEST_F(HostFilesTest, WithoutReplaceAnExistingFileStopsTheGroup) {
  Write("b", "mine");
  // "a" is free and comes first, yet it must not appear: the clash at "b" stops the whole group.
  const GroupStatus status =
      WriteFileGroup({{dir_ / "a", "new"}, {dir_ / "b", "new"}}, false, {});
  EXPECT_EQ(status.failure, GroupStatus::Failure::Exists);
  EXPECT_EQ(status.message, (dir_ / "b").string() + " already exists");
  EXPECT_EQ(Names(), std::vector<std::string>{"b"});
  EXPECT_EQ(ReadFile(dir_ / "b"), "mine");
}

TEST_F(HostFilesTest, ANameTakenMeanwhileIsNeverReplacedAndAllComesBack) {
  // Even a group told to replace takes a name that was free only while it
  // is free: the file that appeared stays, and the rest is undone.
  Write("page.png", "earlier page 1");
  Write("page-3.png", "earlier page 3");
  FileGroup group(true);
  ASSERT_TRUE(group.Start(dir_ / "page.png"));
  ASSERT_TRUE(group.Write("new page 1"));
  ASSERT_TRUE(group.Start(dir_ / "page-2.png"));
  ASSERT_TRUE(group.Write("new page 2"));
  group.Remove(dir_ / "page-3.png");
  // Has to come after Start, when the name was still free, and before Commit, which then finds it
  // taken.
  Write("page-2.png", "someone else's");
  const GroupStatus status = group.Commit();
  EXPECT_EQ(status.failure, GroupStatus::Failure::Exists);
  EXPECT_EQ(ReadFile(dir_ / "page.png"), "earlier page 1");
  EXPECT_EQ(ReadFile(dir_ / "page-2.png"), "someone else's");
  EXPECT_EQ(ReadFile(dir_ / "page-3.png"), "earlier page 3");
  EXPECT_EQ(Names(),
            (std::vector<std::string>{"page-2.png", "page-3.png", "page.png"}));
}

TEST_F(HostFilesTest, AReplacementTakesTheEarlierPagesWithIt) {
  Write("page.png", "earlier page 1");
  Write("page-2.png", "earlier page 2");
  Write("page-3.png", "earlier page 3");
  // page-4.png does not exist: asking for the removal of a missing file is no error.
  const GroupStatus status = WriteFileGroup(
      {{dir_ / "page.png", "new page 1"}}, true,
      {dir_ / "page-2.png", dir_ / "page-3.png", dir_ / "page-4.png"});
  ASSERT_TRUE(status.ok()) << status.message;
  EXPECT_EQ(Names(), std::vector<std::string>{"page.png"});
  EXPECT_EQ(ReadFile(dir_ / "page.png"), "new page 1");
}

TEST_F(HostFilesTest, AFailedWriteLeavesNoTemporaryFile) {
  Write("old", "old");
  {
    // The first file's 5 bytes fit and the second's 200 do not, so the group fails with one file
    // already written; that one has to go as well.
    test::FileSizeLimit limit(100);
    const GroupStatus status = WriteFileGroup(
        {{dir_ / "new", "small"}, {dir_ / "old", std::string(200, 'x')}}, true,
        {});
    EXPECT_EQ(status.failure, GroupStatus::Failure::Write);
    EXPECT_EQ(status.message,
              "cannot write " + (dir_ / "old").string() + ": File too large");
  }
  EXPECT_EQ(Names(), std::vector<std::string>{"old"});
  EXPECT_EQ(ReadFile(dir_ / "old"), "old");
}

TEST_F(HostFilesTest, AnEndSignalRemovesTheTemporaryFiles) {
  for (const int signalNumber : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(signalNumber);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      RemovePendingFilesOnEndSignals();
      // The signal comes with one page written and the next only started, so temporary files in
      // both states have to go.
      FileGroup group(false);
      const bool started = group.Start(dir_ / "out.png") &&
                           group.Write("page 1") &&
                           group.Start(dir_ / "out-2.png");
      if (started) raise(signalNumber);
      // Reached only if the group could not be started or the signal did not end the child; either
      // way the parent sees a normal exit and fails. _exit keeps the child from running on into
      // the rest of the tests.
      _exit(started ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    // The clean-up must not hide the cause: the parent still sees the child ended by the signal
    // itself.
    EXPECT_EQ(WTERMSIG(status), signalNumber);
    EXPECT_TRUE(Names().empty());
  }
}

// A two-page output over an earlier three-page one, as a PNG output
// writes it: page.png replaced, page-2.png new, page-3.png removed.
GroupStatus WriteTwoPagesOverThree(const fs::path& dir, FileCalls& calls) {
  std::ofstream(dir / "page.png") << "earlier page 1";
  std::ofstream(dir / "page-3.png") << "earlier page 3";
  FileGroup group(true, calls);
  if (group.Start(dir / "page.png")) group.Write("new page 1");
  if (group.Start(dir / "page-2.png")) group.Write("new page 2");
  group.Remove(dir / "page-3.png");
  return group.Commit();
}

TEST(HostFileSystemsTest, AGroupLandsWholeWithoutLinksOrNoReplace) {
  for (const FileSystemCase& system : fileSystems) {
    SCOPED_TRACE(system.name);
    test::TempDir temp;
    FailingCalls calls = CallsOf(system);
    const GroupStatus status = WriteTwoPagesOverThree(temp.path(), calls);
    ASSERT_TRUE(status.ok()) << status.message;
    EXPECT_EQ(ReadFile(temp.path() / "page.png"), "new page 1");
    EXPECT_EQ(ReadFile(temp.path() / "page-2.png"), "new page 2");
    EXPECT_EQ(temp.Names(),
              (std::vector<std::string>{"page-2.png", "page.png"}));
  }
}

TEST(HostFileSystemsTest, AStepThatFailsLeavesEveryEarlierFileAsItWas) {
  struct Step {
    const char* name;
    std::string renameFailsOnto;
    std::string message;  // after the directory
  };
  const Step steps[] = {
      // The disk full as the second page takes its name, the first page
      // already replaced.
      {"page 2 put in place", "page-2.png",
       "page-2.png in place: No space left on device"},
      // Page 3 cannot move aside, both pages already in place.
      {"page 3 removed", ".page-3.png.", "page-3.png: No space left on device"},
  };
  for (const FileSystemCase& system : fileSystems) {
    for (const Step& step : steps) {
      SCOPED_TRACE(std::string(system.name) + ", " + step.name);
      test::TempDir temp;
      FailingCalls calls = CallsOf(system);
      calls.renameFailsOnto = step.renameFailsOnto;
      calls.renameError = ENOSPC;
      const GroupStatus status = WriteTwoPagesOverThree(temp.path(), calls);
      EXPECT_EQ(status.failure, GroupStatus::Failure::Write);
      EXPECT_TRUE(status.message.ends_with(step.message)) << status.message;
      EXPECT_EQ(ReadFile(temp.path() / "page.png"), "earlier page 1");
      EXPECT_EQ(ReadFile(temp.path() / "page-3.png"), "earlier page 3");
      EXPECT_EQ(temp.Names(),
                (std::vector<std::string>{"page-3.png", "page.png"}));
    }
  }
}

TEST(HostFileSystemsTest, AnOldFileThatCannotComeBackIsKeptAndNamed) {
  // No hard links: page.png moved aside for the new page 1; page 2 fails,
  // and so does the old page's way back.
  test::TempDir temp;
  FailingCalls calls;
  calls.linkError = EPERM;
  std::ofstream(temp.path() / "page.png") << "earlier page 1";
  FileGroup group(true, calls);
  ASSERT_TRUE(group.Start(temp.path() / "page.png"));
  ASSERT_TRUE(group.Write("new page 1"));
  ASSERT_TRUE(group.Start(temp.path() / "page-2.png"));
  calls.renameFailsOnto = "page-2.png";
  calls.plainRenameFailsOnto = "page.png";
  calls.renameError = EIO;
  const GroupStatus status = group.Commit();
  EXPECT_EQ(status.failure, GroupStatus::Failure::Write);
  const std::string kept =
      "; the earlier " + (temp.path() / "page.png").string() + " is kept as " +
      (temp.path() / ".page.png.").string();
  EXPECT_NE(status.message.find(kept), std::string::npos) << status.message;
  const std::vector<std::string> names = temp.Names();
  ASSERT_EQ(names.size(), 2u);
  EXPECT_TRUE(names[0].starts_with(".page.png.")) << names[0];
  EXPECT_EQ(ReadFile(temp.path() / names[0]), "earlier page 1");
  EXPECT_EQ(names[1], "page.png");
  EXPECT_EQ(ReadFile(temp.path() / "page.png"), "new page 1");
}

TEST(HostFileSystemsTest, WithoutNoReplaceOrLinksATakenNameIsNeverReplaced) {
  for (const FileSystemCase& system : fileSystems) {
    SCOPED_TRACE(system.name);
    test::TempDir temp;
    FailingCalls calls = CallsOf(system);
    std::ofstream(temp.path() / "page.png") << "earlier page 1";
    FileGroup group(true, calls);
    ASSERT_TRUE(group.Start(temp.path() / "page.png"));
    ASSERT_TRUE(group.Write("new page 1"));
    ASSERT_TRUE(group.Start(temp.path() / "page-2.png"));
    ASSERT_TRUE(group.Write("new page 2"));
    std::ofstream(temp.path() / "page-2.png") << "someone else's";
    const GroupStatus status = group.Commit();
    EXPECT_EQ(status.failure, GroupStatus::Failure::Exists);
    EXPECT_EQ(status.message,
              (temp.path() / "page-2.png").string() + " already exists");
    EXPECT_EQ(ReadFile(temp.path() / "page.png"), "earlier page 1");
    EXPECT_EQ(ReadFile(temp.path() / "page-2.png"), "someone else's");
    EXPECT_EQ(temp.Names(),
              (std::vector<std::string>{"page-2.png", "page.png"}));
  }
}

TEST(HostFileSystemsTest, ModesAndOwnersAreKeptWhereTheFileSystemKeepsThem) {
  const bool root = geteuid() == 0;
  struct Case {
    const char* name;
    bool replace;  // over a file of mode 0640 (run as root, owned by 4321)
    int modeError;
    mode_t ownMode;
    int ownerError;
    std::string failure;  // before the target's name; empty: it lands
  };
  const Case cases[] = {
      // No such calls at all (fusefat): best effort.
      {"new, no fchmod", false, ENOSYS, 0, 0, ""},
      {"new, fchmod not supported", false, EOPNOTSUPP, 0, 0, ""},
      {"replacement, no fchmod", true, ENOSYS, 0, 0, ""},
      // FAT's own mode, 0755 whatever was asked, and a refusal of another.
      {"new, a mode of the file system's own", false, EPERM, 0755, 0, ""},
      // A file system that took the mode the file was made with could keep
      // the one asked for: its refusal is real.
      {"new, mode refused", false, EPERM, 0, 0, "cannot write "},
      {"replacement, no fchown", true, 0, 0, ENOSYS, ""},
      {"replacement, owner refused", true, 0, 0, EPERM,
       "cannot keep the owner of "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Owners are given, and so kept, only by root.
    if (c.ownerError != 0 && !root) continue;
    test::TempDir temp;
    const fs::path target = temp.path() / "out.pdf";
    if (c.replace) {
      std::ofstream(target) << "old";
      chmod(target.c_str(), 0640);
      if (root) {
        ASSERT_EQ(chown(target.c_str(), 4321, 4322), 0);
      }
    }
    FailingCalls calls;
    calls.modeError = c.modeError;
    calls.ownMode = c.ownMode;
    calls.ownerError = c.ownerError;
    const mode_t mask = umask(022);
    FileGroup group(true, calls);
    if (group.Start(target)) group.Write("new");
    const GroupStatus status = group.Commit();
    umask(mask);
    if (c.failure.empty()) {
      EXPECT_TRUE(status.ok()) << status.message;
      EXPECT_EQ(ReadFile(target), "new");
    } else {
      EXPECT_EQ(status.message,
                c.failure + target.string() + ": Operation not permitted");
      EXPECT_EQ(temp.Names(), c.replace ? std::vector<std::string>{"out.pdf"}
                                        : std::vector<std::string>{});
      if (c.replace) {
        EXPECT_EQ(ReadFile(target), "old");
      }
    }
  }
}

}  // namespace
}  // namespace vantrel
