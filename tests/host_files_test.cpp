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

}  // namespace
}  // namespace vantrel
