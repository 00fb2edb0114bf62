// A group's life: Start makes a hidden file `.NAME.XXXXXX` beside each
// target and registers its name for the signal handlers; Commit syncs the
// files and puts them in place one by one: an old target first gets a
// second name, `HIDDEN.old`, a hard link, or where the file system has
// none (FAT) it moves to a hidden name of its own; the new file then
// replaces it, or takes the name it freed, or a name that was free, without
// replacing anything. The files to remove move to hidden names of their
// own, and only then do the second names go. A step that fails walks the
// same path back; an old file that cannot go back stays under its hidden
// name, never removed. Hidden names begin with a dot, so what a crash
// leaves is never a DOS name.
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

// A refused change of mode or owner that says the file system has no such
// thing to set.
bool NothingToSet(int error) {
  return error == ENOSYS || error == EOPNOTSUPP || error == ENOTSUP;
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

int FileCalls::Link(const char* from, const char* to) { return link(from, to); }

int FileCalls::Rename(const char* from, const char* to) {
  return rename(from, to);
}

int FileCalls::RenameNoReplace(const char* from, const char* to) {
  return renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}

int FileCalls::ChangeMode(int fd, mode_t mode) { return fchmod(fd, mode); }

int FileCalls::ChangeOwner(int fd, uid_t owner, gid_t group) {
  return fchown(fd, owner, group);
}

FileCalls& HostFileCalls() {
  static FileCalls calls;  // no state: the system's calls
  return calls;
}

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
  // The old file's second name, or its hidden name once it has moved
  // aside, while the group lands.
  fs::path backup;
};

FileGroup::FileGroup(bool replace, FileCalls& calls)
    : replace_(replace), calls_(calls) {}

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
  const int fd = part->fd;
  parts_.push_back(std::move(part));
  return KeepModeAndOwner(target, fd, old, existed);
}

// A file like any other the user makes, not mkstemp's private one; a
// replacement like the file it replaces. Where the file system keeps no
// modes or owners that is all it can be: ENOSYS and EOPNOTSUPP say it has
// none to set (FUSE file systems without them), and a mode refused with
// EPERM (FAT, for a mode it cannot hold) passes where the file system did
// not give the file the mode it was made with, its modes being its own.
// Anything else refused would lose what the user had, a replacement taking
// another owner or a mode the file system could have kept: the group fails.
bool FileGroup::KeepModeAndOwner(const fs::path& target, int fd,
                                 const struct stat& old, bool existed) {
  const mode_t mask = umask(0);
  umask(mask);
  const mode_t mode = existed ? old.st_mode & 07777 : 0666 & ~mask;
  struct stat made;
  if (fstat(fd, &made) != 0) {
    Fail("cannot write " + target.string() + ": " + Reason(errno));
    return false;
  }
  if (existed && geteuid() == 0 &&
      (made.st_uid != old.st_uid || made.st_gid != old.st_gid) &&
      calls_.ChangeOwner(fd, old.st_uid, old.st_gid) != 0) {
    const int error = errno;
    if (!NothingToSet(error)) {
      Fail("cannot keep the owner of " + target.string() + ": " +
           Reason(error));
      return false;
    }
  }
  // After fchown, which clears the set-id bits (a new file has none).
  if ((made.st_mode & 07777) == mode || calls_.ChangeMode(fd, mode) == 0) {
    return true;
  }
  const int error = errno;
  // mkostemp makes its files 0600, less the umask.
  struct stat now;
  if (NothingToSet(error) || (error == EPERM && fstat(fd, &now) == 0 &&
                              (now.st_mode & 0777) != (0600 & ~mask))) {
    return true;
  }
  Fail("cannot write " + target.string() + ": " + Reason(error));
  return false;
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

// Moves from onto the name to, never replacing what is there (EEXIST when
// the name is taken): renameat2's RENAME_NOREPLACE where the file system
// has it, else a hard link, which fails on a taken name just the same.
int FileGroup::PutInFreeName(const fs::path& from, const fs::path& to) {
  if (calls_.RenameNoReplace(from.c_str(), to.c_str()) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
  if (calls_.Link(from.c_str(), to.c_str()) == 0) {
    // The file is in place; should this fail, from stays a second name of
    // it.
    unlink(from.c_str());
    return 0;
  }
  if (errno == EEXIST) return errno;
  // No hard links either (FAT, many FUSE file systems): an empty file made
  // with O_EXCL, which only ever takes a free name and follows no link,
  // holds the name, and the file is renamed over that placeholder of ours
  // (rename follows no link either). Between the two only someone who may
  // remove files from the folder can put another file there for the rename
  // to replace, and they could as well remove any file in it; in a sticky
  // folder (/tmp) no one else can remove our placeholder at all. Another writer
  // told not to replace finds the name taken; one told to replace may replace
  // the placeholder and then meets our file replacing its own, as if it had
  // come first. Signals are held from the placeholder to the rename, so that no
  // end signal leaves an empty file under the name.
  SignalsHeld held;
  const int fd = open(to.c_str(),
                      O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
  if (fd < 0) return errno;
  close(fd);  // empty: nothing to lose
  if (calls_.Rename(from.c_str(), to.c_str()) == 0) return 0;
  const int error = errno;
  unlink(to.c_str());
  return error;
}

// Moves path onto a hidden name of its own beside it, made free for it:
// 0 with that name in hidden, or the error.
int FileGroup::MoveAside(const fs::path& path, std::string& hidden) {
  hidden = (path.parent_path() / ("." + path.filename().string() + ".XXXXXX"))
               .string();
  const int fd = mkostemp(hidden.data(), O_CLOEXEC);
  if (fd < 0) {
    hidden.clear();
    return errno;
  }
  close(fd);  // empty and read by no one: nothing to lose
  if (calls_.Rename(path.c_str(), hidden.c_str()) != 0) {
    const int error = errno;
    unlink(hidden.c_str());  // the empty placeholder; harmless if left
    hidden.clear();
    return error;
  }
  return 0;
}

// Puts part's file in place: 0, or the error that stopped it with every
// name as it was (an old file that cannot go back keeps its backup). Only a
// file that was there when the part began is replaced, and it keeps a
// second name until the whole group is in place, so that a later step that
// fails can put it back.
int FileGroup::Place(Part& part) {
  const std::string link = part.temporary.path + ".old";
  if (!part.existed) return PutInFreeName(part.temporary.path, part.target);
  if (calls_.Link(part.target.c_str(), link.c_str()) == 0) {
    part.backup = link;
    if (calls_.Rename(part.temporary.path.c_str(), part.target.c_str()) == 0) {
      return 0;
    }
    const int error = errno;
    // The old file is still in its place.
    unlink(link.c_str());
    part.backup.clear();
    return error;
  }
  // No hard links: the old file moves aside, and the new one takes the
  // name only while it is still free, so that what someone puts there
  // meanwhile is never replaced. Signals are held meanwhile, so that no end
  // signal leaves the old file aside and its name empty.
  SignalsHeld held;
  std::string hidden;
  int error = MoveAside(part.target, hidden);
  if (error == ENOENT) {
    part.existed = false;  // gone meanwhile: nothing to keep
    return PutInFreeName(part.temporary.path, part.target);
  }
  if (error != 0) return error;
  part.backup = hidden;
  error = PutInFreeName(part.temporary.path, part.target);
  // Should the name be taken meanwhile, the old file stays aside.
  if (error != 0 && PutInFreeName(hidden, part.target) == 0) {
    part.backup.clear();
  }
  return error;
}

// Takes back the first `placed` parts and the first `removed` removals.
// Already failing: the first failure is the one reported.
void FileGroup::Undo(size_t placed, size_t removed) {
  for (size_t k = 0; k < removed; ++k) {
    // Should even this fail, the file stays under its hidden name.
    if (!removedAs_[k].empty() &&
        PutInFreeName(removedAs_[k], removals_[k]) != 0) {
      status_.message += "; the earlier " + removals_[k].string() +
                         " is kept as " + removedAs_[k].string();
    }
  }
  for (size_t k = 0; k < placed; ++k) {
    Part& part = *parts_[k];
    if (!part.backup.empty()) {
      // Over the new file; should that fail, the old one keeps its backup.
      if (calls_.Rename(part.backup.c_str(), part.target.c_str()) == 0) {
        part.backup.clear();
      }
    } else if (!part.existed) {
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
  std::set<fs::path> directories;
  size_t placed = 0;
  for (; placed < parts_.size(); ++placed) {
    Part& part = *parts_[placed];
    directories.insert(part.target.parent_path());
    const int error = Place(part);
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
  const size_t tried = std::min(placed + 1, parts_.size());
  size_t removed = 0;
  if (status_.ok()) {
    for (; removed < removals_.size(); ++removed) {
      const fs::path& path = removals_[removed];
      const fs::path directory = path.parent_path();
      directories.insert(directory);
      // The file moves onto a hidden name of its own, made free for it.
      std::string hidden;
      const int error = MoveAside(path, hidden);
      if (error == ENOENT) {
        // Gone already: nothing to remove or put back.
        removedAs_.push_back({});
        continue;
      }
      if (error != 0) {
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
  for (size_t k = 0; k < tried; ++k) {
    Part& part = *parts_[k];
    if (part.backup.empty()) continue;
    if (status_.ok()) {
      unlink(part.backup.c_str());
    } else {
      status_.message += "; the earlier " + part.target.string() +
                         " is kept as " + part.backup.string();
    }
    part.backup.clear();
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
