#include "platform/host/host_drive.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#if __has_include(<linux/openat2.h>)
#include <linux/openat2.h>
#endif

#include <algorithm>
#include <cerrno>
#include <climits>
#include <string>
#include <vector>

#include "platform/error_numbers.h"

namespace vantrel {
namespace {

// As many links as the kernel follows in one path.
constexpr int maxLinks = 40;

int16_t ErrorFromErrno(int error) {
  switch (error) {
    case ENOENT:
    case EXDEV:  // a link that leads outside is not there
    case ELOOP:
      return errorFileNotFound;
    case ENOTDIR:
      return errorPathNotFound;
    case EROFS:
      return errorWriteProtected;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EEXIST:
      return errorPathFileAccess;
    case EMFILE:
    case ENFILE:
      return errorTooManyFiles;
    case EIO:
      return errorDeviceIo;
    default:
      return errorInternal;
  }
}

// A directory that was found by name but could not be read.
int16_t DirectoryError(int error) {
  if (error == ENOENT || error == ENOTDIR || error == EXDEV || error == ELOOP) {
    return errorPathNotFound;
  }
  return ErrorFromErrno(error);
}

std::string Joined(const HostPath& path) {
  std::string out;
  for (const std::string& name : path) {
    if (!out.empty()) out += '/';
    out += name;
  }
  return out.empty() ? "." : out;
}

std::vector<std::string> Split(const std::string& path) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/') {
      if (i > start) parts.push_back(path.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

// Closes a descriptor when it goes.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  Fd(Fd&& other) noexcept : fd_(other.Release()) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      if (fd_ >= 0) close(fd_);
      fd_ = other.Release();
    }
    return *this;
  }
  int get() const { return fd_; }
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

// The real path of an open directory, from /proc; empty when unknown.
std::string RealPathOf(int fd) {
  char target[PATH_MAX];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
  if (length <= 0) return {};
  return std::string(target, static_cast<size_t>(length));
}

int16_t OpenRoot(const std::filesystem::path& root, Fd& fd) {
  fd = Fd(open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() >= 0) return 0;
  return (errno == EMFILE || errno == ENFILE) ? errorTooManyFiles
                                              : errorDiskNotReady;
}

class HostFile : public DriveFile {
 public:
  explicit HostFile(Fd fd) : fd_(std::move(fd)) {}

  int16_t ReadAt(long long offset, char* buffer, size_t size,
                 size_t& got) override {
    got = 0;
    while (got < size) {
      const ssize_t n =
          pread(fd_.get(), buffer + got, size - got,
                static_cast<off_t>(offset) + static_cast<off_t>(got));
      if (n < 0) {
        if (errno == EINTR) continue;
        // An offset past what the file system can hold reads as nothing.
        if (errno == EINVAL || errno == EOVERFLOW) return 0;
        return errorDiskMedia;
      }
      if (n == 0) return 0;
      got += static_cast<size_t>(n);
    }
    return 0;
  }

  int16_t Length(long long& length) override {
    struct stat st;
    if (fstat(fd_.get(), &st) != 0) return ErrorFromErrno(errno);
    length = static_cast<long long>(st.st_size);
    return 0;
  }

 private:
  Fd fd_;
};

}  // namespace

// One name at a time from rootFd, never letting the kernel follow a link:
// a link's target is read and walked in turn, an absolute one only when it
// names a place inside the root, and ".." never climbs above the root.
int OpenBeneathByWalking(int rootFd, const std::string& path, int flags) {
  std::vector<std::string> todo = Split(path);
  std::reverse(todo.begin(), todo.end());  // the next name is at the back
  std::vector<Fd> walked;                  // the directories below the root
  int links = 0;
  const auto here = [&] {
    return walked.empty() ? rootFd : walked.back().get();
  };
  while (!todo.empty()) {
    const std::string name = std::move(todo.back());
    todo.pop_back();
    if (name == ".") continue;
    if (name == "..") {
      if (walked.empty()) {
        errno = EXDEV;
        return -1;
      }
      walked.pop_back();
      continue;
    }
    struct stat st;
    if (fstatat(here(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return -1;
    if (S_ISLNK(st.st_mode)) {
      if (++links > maxLinks) {
        errno = ELOOP;
        return -1;
      }
      char target[PATH_MAX];
      const ssize_t length =
          readlinkat(here(), name.c_str(), target, sizeof target - 1);
      if (length <= 0) return -1;
      std::vector<std::string> parts =
          Split(std::string(target, static_cast<size_t>(length)));
      if (target[0] == '/') {
        // Inside only when it starts with the root's own real path.
        const std::vector<std::string> root = Split(RealPathOf(rootFd));
        if (root.empty() || parts.size() < root.size() ||
            !std::equal(root.begin(), root.end(), parts.begin())) {
          errno = EXDEV;
          return -1;
        }
        parts.erase(parts.begin(),
                    parts.begin() + static_cast<std::ptrdiff_t>(root.size()));
        walked.clear();
      }
      todo.insert(todo.end(), parts.rbegin(), parts.rend());
      continue;
    }
    if (todo.empty()) {
      // O_NOFOLLOW: a link put in its place since is refused, not followed.
      return openat(here(), name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC);
    }
    Fd next(openat(here(), name.c_str(),
                   O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (next.get() < 0) return -1;
    walked.push_back(std::move(next));
  }
  // The path ends in a directory already walked (or is the root itself).
  return openat(here(), ".", flags | O_CLOEXEC);
}

int OpenBeneath(int rootFd, const std::string& path, int flags) {
#if defined(SYS_openat2) && defined(RESOLVE_BENEATH)
  open_how how{};
  how.flags = static_cast<uint64_t>(flags | O_CLOEXEC);
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  const long fd = syscall(SYS_openat2, rootFd, path.c_str(), &how, sizeof how);
  if (fd >= 0) return static_cast<int>(fd);
  // EXDEV: an absolute link, which may still stay inside; EAGAIN: a rename
  // elsewhere raced the lookup; the others: a kernel (or a sandbox) without
  // openat2.
  if (errno != EXDEV && errno != EAGAIN && errno != ENOSYS && errno != EPERM)
    return -1;
#endif
  return OpenBeneathByWalking(rootFd, path, flags);
}

HostDrive::HostDrive(std::filesystem::path root) : root_(std::move(root)) {}

int16_t HostDrive::CheckReady() {
  Fd root;
  return OpenRoot(root_, root);
}

int16_t HostDrive::Scan(const HostPath& dir, const NameFilter& wanted,
                        DosEntries& entries) {
  entries.clear();
  Fd root;
  if (const int16_t error = OpenRoot(root_, root)) return error;
  const std::string dirPath = Joined(dir);
  Fd dirFd(OpenBeneath(root.get(), dirPath, O_RDONLY | O_DIRECTORY));
  if (dirFd.get() < 0) return DirectoryError(errno);
  DIR* stream = fdopendir(dirFd.get());
  if (stream == nullptr) return DirectoryError(errno);
  dirFd.Release();
  std::string base, ext;
  errno = 0;
  while (const dirent* d = readdir(stream)) {
    if (DosNameOf(d->d_name, base, ext) && wanted(base, ext)) {
      const EntryKind kind = d->d_type == DT_REG   ? EntryKind::File
                             : d->d_type == DT_DIR ? EntryKind::Directory
                                                   : EntryKind::Other;
      entries.push_back({base, ext, d->d_name, kind});
    }
    errno = 0;
  }
  const int readError = errno;
  closedir(stream);
  if (readError != 0) return DirectoryError(readError);
  KeepFirstOfEachName(entries);
  // A link is what it leads to, when that is inside the drive; anything
  // else that is neither a file nor a directory (a FIFO, a device, a
  // dangling link) is not seen. Looked at only once it is known to stand
  // for its name.
  for (DosEntry& entry : entries) {
    if (entry.kind != EntryKind::Other) continue;
    const Fd target(OpenBeneath(
        root.get(), dirPath == "." ? entry.host : dirPath + "/" + entry.host,
        O_PATH));
    struct stat st;
    if (target.get() < 0 || fstat(target.get(), &st) != 0) continue;
    if (S_ISREG(st.st_mode)) entry.kind = EntryKind::File;
    if (S_ISDIR(st.st_mode)) entry.kind = EntryKind::Directory;
  }
  entries.erase(std::remove_if(entries.begin(), entries.end(),
                               [](const DosEntry& entry) {
                                 return entry.kind == EntryKind::Other;
                               }),
                entries.end());
  return 0;
}

int16_t HostDrive::Open(const HostPath& file,
                        std::unique_ptr<DriveFile>& opened) {
  Fd root;
  if (const int16_t error = OpenRoot(root_, root)) return error;
  // O_NONBLOCK: a FIFO put in the file's place never blocks the open.
  Fd fd(
      OpenBeneath(root.get(), Joined(file), O_RDONLY | O_NOCTTY | O_NONBLOCK));
  if (fd.get() < 0) return ErrorFromErrno(errno);
  struct stat st;
  if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    return errorPathFileAccess;
  }
  opened = std::make_unique<HostFile>(std::move(fd));
  return 0;
}

unsigned long long HostDrive::FreeBytes(const HostPath& dir) {
  Fd root;
  if (OpenRoot(root_, root) != 0) return 0;
  Fd dirFd(OpenBeneath(root.get(), Joined(dir), O_RDONLY | O_DIRECTORY));
  struct statvfs vfs;
  if (dirFd.get() < 0 || fstatvfs(dirFd.get(), &vfs) != 0) return 0;
  return static_cast<unsigned long long>(vfs.f_bavail) * vfs.f_frsize;
}

}  // namespace vantrel
