// Host files read and written whole: a read bounded in size that never
// hangs on a FIFO or a device, a write of every byte, and a group of files
// put in place together or not at all. Every command writes its output
// files through here, so each gets the same guarantees.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

// What a whole-file read may read: regular files only, or also standard
// input ("-"), FIFOs and character devices, read to their end.
enum class ReadSources { FilesOnly, Streams };

struct FileRead {
  enum class Failure { None, System, NotAFile, TooLarge };
  Failure failure = Failure::None;
  int error = 0;  // with Failure::System
  uint64_t mostBytes = 0;
  bool ok() const { return failure == Failure::None; }
  // "not a file", "larger than 256 MiB", or the system's reason.
  std::string Reason() const;
};

// Reads the whole of path into bytes, refusing more than mostBytes. With
// FilesOnly a FIFO or a device in a file's place never holds the open up:
// it is refused. With Streams it is read like standard input, its open
// waiting for a writer.
FileRead ReadWholeFile(const std::filesystem::path& path, uint64_t mostBytes,
                       std::string& bytes,
                       ReadSources sources = ReadSources::FilesOnly);

// Writes every byte to fd, going on after a signal: 0, or the error that
// stopped it (EIO for a write that takes nothing). A file-size limit is
// EFBIG ("File too large") once SIGXFSZ is ignored, as the commands do.
int WriteAll(int fd, std::string_view bytes);

// The folder for temporary files: $TMPDIR, or /tmp.
std::filesystem::path TemporaryFolder();
// A file to read and write without a name in folder, so that it goes
// however the program ends; where the folder's file system has no such
// files, one whose name goes at once. Its descriptor, or -1 with errno.
int OpenUnnamedFile(const std::filesystem::path& folder);

// The file of page `index` (from 0) of an output written one file a page:
// NAME.EXT for the first, then NAME-2.EXT, NAME-3.EXT, ...
std::filesystem::path PageFileName(const std::filesystem::path& first,
                                   size_t index);
// The files that are there under the names of later pages of first
// (NAME-N.EXT, any N from 1) that an output of `written` pages does not
// write, in page order: with the default, every one.
std::vector<std::filesystem::path> LaterPageFiles(
    const std::filesystem::path& first, size_t written = 1);
// The files there already that an output to target would take or replace:
// target, and for an output of a file a page every later page of its name,
// whatever the number.
std::vector<std::filesystem::path> FilesInTheWay(
    const std::filesystem::path& target, bool filePerPage);

// The calls a file group makes that some file systems lack or refuse:
// FAT keeps no hard links, modes or owners, and many file systems have no
// renameat2 RENAME_NOREPLACE. Each returns 0, or -1 with errno, as the call
// it stands for; tests put in calls of their own that fail as such a file
// system would.
class FileCalls {
 public:
  virtual ~FileCalls() = default;
  virtual int Link(const char* from, const char* to);
  virtual int Rename(const char* from, const char* to);
  // renameat2 with RENAME_NOREPLACE.
  virtual int RenameNoReplace(const char* from, const char* to);
  virtual int ChangeMode(int fd, mode_t mode);
  virtual int ChangeOwner(int fd, uid_t owner, gid_t group);
};

// The system's own calls.
FileCalls& HostFileCalls();

struct GroupStatus {
  enum class Failure { None, Write, Exists };
  Failure failure = Failure::None;
  std::string message;  // what went wrong, naming the file
  bool ok() const { return failure == Failure::None; }
};

// A group of files written whole or not at all. Each file is written under
// a hidden temporary name beside its target; Commit syncs them, puts them
// in place and syncs their directories. A name that was free when its file
// was started is only ever taken while still free; an existing file is
// replaced only when the group was told to replace, and its replacement
// keeps its mode (and, run as root, its owner and group) where the file
// system keeps such things. When any step fails every target is left as it
// was: old files come back, new ones go; an old file is never removed, and
// one that cannot come back (its name taken meanwhile) stays under a hidden
// name that the failure's message gives. All of this holds on file systems
// without hard links or RENAME_NOREPLACE too. Only the file being written
// is open. The temporary files go on failure, with the group, and on the
// end signals RemovePendingFilesOnEndSignals takes.
class FileGroup {
 public:
  explicit FileGroup(bool replace, FileCalls& calls = HostFileCalls());
  ~FileGroup();
  FileGroup(const FileGroup&) = delete;
  FileGroup& operator=(const FileGroup&) = delete;

  // Starts the next file, to be put in place as target. False, with the
  // reason in status(), when it cannot be (an existing target without
  // replace is a Failure::Exists), or the group has failed already.
  bool Start(const std::filesystem::path& target);
  // Appends to the file started last.
  bool Write(std::string_view bytes);
  // A file that goes as part of the group (a page an earlier output had
  // beyond the new one's); it comes back if the group fails.
  void Remove(const std::filesystem::path& path);
  // Puts every file in place.
  GroupStatus Commit();

  // Fails the group with message; the first failure is the one kept.
  void Fail(std::string message);
  const GroupStatus& status() const { return status_; }
  size_t size() const;

 private:
  struct Part;
  bool Flush();
  bool CloseLast();
  bool Finish();
  bool KeepModeAndOwner(const std::filesystem::path& target, int fd,
                        const struct stat& old, bool existed);
  int Place(Part& part);
  int PutInFreeName(const std::filesystem::path& from,
                    const std::filesystem::path& to);
  int MoveAside(const std::filesystem::path& path, std::string& hidden);
  void Undo(size_t placed, size_t removed);
  void DropTemporaries();

  bool replace_;
  FileCalls& calls_;
  std::vector<std::unique_ptr<Part>> parts_;
  std::vector<std::filesystem::path> removals_;
  std::vector<std::filesystem::path> removedAs_;  // their hidden names
  GroupStatus status_;
  static constexpr size_t bufferSize = size_t{1} << 16;
  std::string pending_;  // bytes of the file started last, not yet written
};

struct FileContent {
  std::filesystem::path path;
  std::string bytes;
};

// Writes files as one group; removed go with it.
GroupStatus WriteFileGroup(const std::vector<FileContent>& files, bool replace,
                           const std::vector<std::filesystem::path>& removed);

// Removes the temporary files of every group being written. Async-signal-
// safe: for the handlers of signals that end the program.
void RemovePendingFilesNow() noexcept;
// For a command without handlers of its own: SIGINT, SIGTERM, SIGHUP,
// SIGQUIT, SIGPIPE and SIGALRM end it as before (those ignored stay
// ignored), after the temporary files are removed; SIGXFSZ is ignored, so
// a file-size limit fails a write instead of ending the program.
void RemovePendingFilesOnEndSignals();

}  // namespace vantrel
