// A group's life: Start makes a hidden file `.NAME.XXXXXX` beside each
// target and registers its name for the signal handlers; Commit syncs the
// files, gives each old target a second name `HIDDEN.old`, renames the new
// files into place (without replacing where the name was free), moves the
// files to remove to hidden names of their own, and only then lets the
// second names go. A step that fails walks the same path back. Hidden
// names begin with a dot, so what a crash leaves is never a DOS name.
#include "platform/host/files.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>

namespace vantrel {

namespace fs = std::filesystem;

namespace {

// A group of more files is flushed by one flush of its file system.
constexpr size_t flushEachUpTo = 8;

std::string Reason(int error) { return std::strerror(error); }

std::string DirectoryOrDot(const fs::path& directory) {
  return directory.empty() ? std::string(".") : directory.string();
}

// The temporary names the signal handlers remove. Handlers reach only
// file-scope data, so the list lives here; it is changed only with every
// signal blocked, so a handler never sees it half-changed.
struct PendingName {
  std::string path;
  PendingName* previous = nullptr;
  PendingName* next = nullptr;
};
PendingName* pendingNames = nullptr;

class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &old_);
  }
  ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }

 private:
  sigset_t old_;
};

void AddPending(PendingName& name) {
  SignalsHeld held;
  name.next = pendingNames;
  if (pendingNames != nullptr) pendingNames->previous = &name;
  pendingNames = &name;
}

void DropPending(PendingName& name) {
  SignalsHeld held;
  if (name.previous != nullptr) {
    name.previous->next = name.next;
  } else if (pendingNames == &name) {
    pendingNames = name.next;
  } else {
    return;  // not in the list
  }
  if (name.next != nullptr) name.next->previous = name.previous;
  name.previous = name.next = nullptr;
}

// rename that never replaces: renameat2 where the file system has it, else
// a hard link, which fails on an existing name just the same.
int RenameNoReplace(const fs::path& from, const fs::path& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(),
                RENAME_NOREPLACE) == 0) {
    return 0;
  }
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
  if (link(from.c_str(), to.c_str()) != 0) return errno;
  // The file is in place; should this fail, from stays a second name of it.
  unlink(from.c_str());
  return 0;
}

int SyncFileSystem(const fs::path& directory) {
  const int fd = open(DirectoryOrDot(directory).c_str(),
                      O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  const int error = syncfs(fd) == 0 ? 0 : errno;
  close(fd);  // read-only: its close cannot lose data
  return error;
}

void SyncDirectory(const fs::path& directory) {
  const int fd = open(DirectoryOrDot(directory).c_str(),
                      O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  // The files are on the disk already; a directory that cannot be synced
  // (some file systems refuse) still holds their names.
  fsync(fd);
  close(fd);
}

extern "C" void RemoveFilesAndEnd(int signalNumber) {
  RemovePendingFilesNow();
  // Blocked while this handler runs, the signal ends the program as its
  // default would once the handler returns.
  signal(signalNumber, SIG_DFL);
  raise(signalNumber);
}

}  // namespace

fs::path TemporaryFolder() {
  const char* tmp = std::getenv("TMPDIR");
  return (tmp != nullptr && *tmp != '\0') ? tmp : "/tmp";
}

int OpenUnnamedFile(const fs::path& folder) {
  const int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  std::string pattern = (folder / "vantrel-XXXXXX").string();
  const int named = mkostemp(pattern.data(), O_CLOEXEC);
  if (named >= 0) unlink(pattern.c_str());
  return named;
}

std::string FileRead::Reason() const {
  switch (failure) {
    case Failure::None:
      return {};
    case Failure::NotAFile:
      return "not a file";
    case Failure::TooLarge:
      if (mostBytes % (1 << 20) == 0) {
        return "larger than " + std::to_string(mostBytes >> 20) + " MiB";
      }
      return "larger than " + std::to_string(mostBytes) + " bytes";
    case Failure::System:
      break;
  }
  return vantrel::Reason(error);
}

FileRead ReadWholeFile(const fs::path& path, uint64_t mostBytes,
                       std::string& bytes, ReadSources sources) {
  FileRead result;
  result.mostBytes = mostBytes;
  bytes.clear();
  const bool standardInput = sources == ReadSources::Streams && path == "-";
  // O_NONBLOCK: a FIFO in a file's place never holds the open up. A stream
  // that is wanted is waited for, as standard input is: its open returns
  // once a writer is there.
  const int nonBlocking = sources == ReadSources::FilesOnly ? O_NONBLOCK : 0;
  const int fd =
      standardInput
          ? STDIN_FILENO
          : open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | nonBlocking);
  if (fd < 0) {
    result.failure = FileRead::Failure::System;
    result.error = errno;
    return result;
  }
  const auto fail = [&](FileRead::Failure failure, int error) {
    result.failure = failure;
    result.error = error;
    if (!standardInput) close(fd);
    bytes.clear();
    return result;
  };
  struct stat st;
  if (fstat(fd, &st) != 0) return fail(FileRead::Failure::System, errno);
  const bool regular = S_ISREG(st.st_mode);
  if (!regular && (sources == ReadSources::FilesOnly ||
                   !(S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode) ||
                     S_ISSOCK(st.st_mode)))) {
    return fail(FileRead::Failure::NotAFile, 0);
  }
  if (regular && static_cast<uint64_t>(st.st_size) > mostBytes) {
    return fail(FileRead::Failure::TooLarge, 0);
  }
  if (regular) bytes.reserve(static_cast<size_t>(st.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return fail(FileRead::Failure::System, errno);
    }
    if (got == 0) break;
    // A file that grows while it is read is held to the same bound.
    if (bytes.size() + static_cast<size_t>(got) > mostBytes) {
      return fail(FileRead::Failure::TooLarge, 0);
    }
    bytes.append(buffer, static_cast<size_t>(got));
  }
  if (!standardInput) close(fd);
  return result;
}

int WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return errno;
    if (written == 0) return EIO;
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return 0;
}

fs::path PageFileName(const fs::path& first, size_t index) {
  if (index == 0) return first;
  fs::path name = first;
  name.replace_filename(first.stem().string() + "-" +
                        std::to_string(index + 1) + first.extension().string());
  return name;
}

std::vector<fs::path> FilesInTheWay(const fs::path& target, bool filePerPage) {
  std::vector<fs::path> found;
  std::error_code error;
  if (fs::symlink_status(target, error).type() != fs::file_type::not_found &&
      !error) {
    found.push_back(target);
  }
  if (filePerPage) {
    for (fs::path& page : LaterPageFiles(target)) {
      found.push_back(std::move(page));
    }
  }
  return found;
}

std::vector<fs::path> LaterPageFiles(const fs::path& first, size_t written) {
  const fs::path directory = first.parent_path();
  const std::string prefix = first.stem().string() + "-";
  const std::string extension = first.extension().string();
  std::vector<std::pair<unsigned long long, fs::path>> found;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(
           directory.empty() ? fs::path(".") : directory, error)) {
    const std::string name = entry.path().filename().string();
    if (name.size() <= prefix.size() + extension.size() ||
        !name.starts_with(prefix) || !name.ends_with(extension)) {
      continue;
    }
    const std::string number = name.substr(
        prefix.size(), name.size() - prefix.size() - extension.size());
    // The names this rule gives, and NAME-1, which earlier contact sheets
    // gave their first page: no leading zero, at most 18 digits.
    if (number.size() > 18 || number[0] == '0' ||
        !std::all_of(number.begin(), number.end(),
                     [](char c) { return c >= '0' && c <= '9'; })) {
      continue;
    }
    const unsigned long long page = std::stoull(number);
    if (page == 1 || page > written) found.push_back({page, directory / name});
  }
  std::sort(found.begin(), found.end());
  std::vector<fs::path> pages;
  for (auto& [page, path] : found) pages.push_back(std::move(path));
  return pages;
}

struct FileGroup::Part {
  fs::path target;
  PendingName temporary;
  int fd = -1;
  bool existed = false;  // when started
  bool placed = false;
  fs::path backup;  // a second name of the old file while the group lands
};

FileGroup::FileGroup(bool replace) : replace_(replace) {}

FileGroup::~FileGroup() { DropTemporaries(); }

void FileGroup::DropTemporaries() {
  pending_.clear();
  for (const auto& part : parts_) {
    if (part->fd >= 0) close(part->fd);
    part->fd = -1;
    if (!part->placed) unlink(part->temporary.path.c_str());
    DropPending(part->temporary);
  }
}

size_t FileGroup::size() const { return parts_.size(); }

void FileGroup::Fail(std::string message) {
  if (status_.ok()) {
    status_.failure = GroupStatus::Failure::Write;
    status_.message = std::move(message);
  }
}

// The file written last is closed as the next starts, synced while the
// group is small enough to be synced file by file: a group of thousands of
// pages holds one descriptor, and its files go in place by name.
bool FileGroup::CloseLast() {
  if (parts_.empty() || parts_.back()->fd < 0) return status_.ok();
  Flush();
  Part& part = *parts_.back();
  const bool flush = parts_.size() <= flushEachUpTo;
  const int synced = !flush || fsync(part.fd) == 0 ? 0 : errno;
  const int closed = close(part.fd) == 0 ? 0 : errno;
  part.fd = -1;
  if (synced != 0 || closed != 0) {
    Fail("cannot write " + part.target.string() + ": " +
         Reason(synced != 0 ? synced : closed));
  }
  return status_.ok();
}

bool FileGroup::Start(const fs::path& target) {
  if (!status_.ok() || !CloseLast()) return false;
  struct stat old;
  bool existed = false;
  if (lstat(target.c_str(), &old) == 0) {
    existed = true;
    if (!replace_) {
      status_.failure = GroupStatus::Failure::Exists;
      status_.message = target.string() + " already exists";
      return false;
    }
    if (!S_ISREG(old.st_mode)) {
      Fail(target.string() + " is there and is not a file");
      return false;
    }
  } else if (errno != ENOENT) {
    Fail("cannot look at " + target.string() + ": " + Reason(errno));
    return false;
  }
  const fs::path directory = target.parent_path();
  auto part = std::make_unique<Part>();
  part->target = target;
  part->existed = existed;
  std::string pattern =
      (directory / ("." + target.filename().string() + ".XXXXXX")).string();
  {
    // Registered before the file is there, so no signal finds it unnamed.
    SignalsHeld held;
    const int fd = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
      const int error = errno;
      Fail("cannot write in " + DirectoryOrDot(directory) + ": " +
           Reason(error));
      return false;
    }
    part->fd = fd;
    part->temporary.path = pattern;
    AddPending(part->temporary);
  }
  // A file like any other the user makes, not mkstemp's private one; a
  // replacement like the file it replaces.
  mode_t mode = 0666;
  if (existed) {
    mode = old.st_mode & 07777;
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    mode &= ~mask;
  }
  Part& started = *part;
  parts_.push_back(std::move(part));
  if (existed && geteuid() == 0 &&
      fchown(started.fd, old.st_uid, old.st_gid) != 0) {
    Fail("cannot keep the owner of " + target.string() + ": " + Reason(errno));
    return false;
  }
  // After fchown, which clears the set-id bits.
  if (fchmod(started.fd, mode) != 0) {
    Fail("cannot write " + target.string() + ": " + Reason(errno));
    return false;
  }
  return true;
}

bool FileGroup::Write(std::string_view bytes) {
  if (!status_.ok() || parts_.empty()) return false;
  // cairo hands its output on a few bytes at a time.
  pending_.append(bytes);
  return pending_.size() < bufferSize || Flush();
}

bool FileGroup::Flush() {
  if (pending_.empty() || parts_.empty()) return status_.ok();
  const Part& part = *parts_.back();
  const int error = status_.ok() ? WriteAll(part.fd, pending_) : 0;
  pending_.clear();
  if (error != 0) {
    Fail("cannot write " + part.target.string() + ": " + Reason(error));
  }
  return status_.ok();
}

void FileGroup::Remove(const fs::path& path) { removals_.push_back(path); }

// Every byte on the disk before any name is taken.
bool FileGroup::Finish() {
  const bool flushEach = parts_.size() <= flushEachUpTo;
  std::set<fs::path> directories;
  for (const auto& part : parts_) {
    directories.insert(part->target.parent_path());
  }
  CloseLast();
  if (!flushEach && status_.ok()) {
    for (const fs::path& directory : directories) {
      if (const int error = SyncFileSystem(directory); error != 0) {
        Fail("cannot write in " + DirectoryOrDot(directory) + ": " +
             Reason(error));
        break;
      }
    }
  }
  return status_.ok();
}

// Takes back the first `placed` renames and the first `removed` removals.
void FileGroup::Undo(size_t placed, size_t removed) {
  for (size_t k = 0; k < removed; ++k) {
    // Should even this fail, the file stays under its hidden name.
    if (!removedAs_[k].empty()) RenameNoReplace(removedAs_[k], removals_[k]);
  }
  for (size_t k = 0; k < placed; ++k) {
    Part& part = *parts_[k];
    // Already failing: the first failure is the one reported; a backup
    // that cannot go back stays under its hidden name.
    if (!part.backup.empty()) {
      rename(part.backup.c_str(), part.target.c_str());
      part.backup.clear();
    } else {
      unlink(part.target.c_str());
    }
    part.placed = false;
  }
}

GroupStatus FileGroup::Commit() {
  if (!Finish()) {
    DropTemporaries();
    return status_;
  }
  // An old file keeps a second name until the whole group is in place, so
  // that a step that fails can put it back.
  for (const auto& part : parts_) {
    if (!part->existed) continue;
    const fs::path backup = part->temporary.path + ".old";
    if (link(part->target.c_str(), backup.c_str()) == 0) part->backup = backup;
  }
  std::set<fs::path> directories;
  size_t placed = 0;
  for (; placed < parts_.size(); ++placed) {
    Part& part = *parts_[placed];
    directories.insert(part.target.parent_path());
    // Only a file that was there when its part began is replaced.
    const int error =
        part.existed
            ? (rename(part.temporary.path.c_str(), part.target.c_str()) == 0
                   ? 0
                   : errno)
            : RenameNoReplace(part.temporary.path, part.target);
    if (error != 0) {
      status_.failure = error == EEXIST ? GroupStatus::Failure::Exists
                                        : GroupStatus::Failure::Write;
      status_.message = error == EEXIST
                            ? part.target.string() + " already exists"
                            : "cannot put " + part.target.string() +
                                  " in place: " + Reason(error);
      break;
    }
    part.placed = true;
    DropPending(part.temporary);
  }
  size_t removed = 0;
  if (status_.ok()) {
    for (; removed < removals_.size(); ++removed) {
      const fs::path& path = removals_[removed];
      const fs::path directory = path.parent_path();
      directories.insert(directory);
      std::string hidden =
          (directory / ("." + path.filename().string() + ".XXXXXX")).string();
      // The file moves onto a hidden name of its own, made free for it.
      const int fd = mkostemp(hidden.data(), O_CLOEXEC);
      if (fd < 0) {
        Fail("cannot remove " + path.string() + ": " + Reason(errno));
        break;
      }
      close(fd);  // empty and read by no one: nothing to lose
      if (rename(path.c_str(), hidden.c_str()) != 0) {
        const int error = errno;
        unlink(hidden.c_str());  // the empty placeholder; harmless if left
        if (error == ENOENT) {
          // Gone already: nothing to remove or put back.
          removedAs_.push_back({});
          continue;
        }
        Fail("cannot remove " + path.string() + ": " + Reason(error));
        break;
      }
      removedAs_.push_back(hidden);
    }
  }
  if (!status_.ok()) {
    Undo(placed, removed);
    DropTemporaries();
  } else {
    for (const fs::path& hidden : removedAs_) {
      if (!hidden.empty()) unlink(hidden.c_str());
    }
  }
  for (const auto& part : parts_) {
    if (!part->backup.empty()) unlink(part->backup.c_str());
    part->backup.clear();
  }
  if (status_.ok()) {
    for (const fs::path& directory : directories) SyncDirectory(directory);
  }
  return status_;
}

GroupStatus WriteFileGroup(const std::vector<FileContent>& files, bool replace,
                           const std::vector<fs::path>& removed) {
  FileGroup group(replace);
  for (const FileContent& file : files) {
    if (!group.Start(file.path) || !group.Write(file.bytes)) {
      return group.status();
    }
  }
  for (const fs::path& path : removed) group.Remove(path);
  return group.Commit();
}

void RemovePendingFilesNow() noexcept {
  for (const PendingName* name = pendingNames; name != nullptr;
       name = name->next) {
    // From a signal handler, with nobody to tell: each is tried once.
    unlink(name->path.c_str());
  }
}

void RemovePendingFilesOnEndSignals() {
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = RemoveFilesAndEnd;
  for (const int number :
       {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGALRM}) {
    struct sigaction old {};
    sigaction(number, nullptr, &old);
    // One ignored by whoever started us (nohup, say) stays ignored.
    if (old.sa_handler != SIG_IGN) sigaction(number, &action, nullptr);
  }
  signal(SIGXFSZ, SIG_IGN);
}

}  // namespace vantrel
