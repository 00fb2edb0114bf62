// Every name in the folder is reached through the folder's descriptor and
// is either made here while free (O_EXCL, a link or a rename that refuses
// a taken name) or never followed: a name another user planted (a link, a
// FIFO, a hard link to their file) is never opened, and a taken name is
// passed over, never replaced.
#include "backend/pdf_folder.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <ostream>

#include "platform/percent_escapes.h"
#include "platform/printable.h"

namespace vantrel::backend {
namespace {

constexpr std::string_view scheme = "vantrel-pdf:";
constexpr size_t titleBytes = 60;
constexpr size_t nameBytes = 64;
// A PDF's header is at its start and its end-of-file marker within its
// last 1024 bytes, where readers look for them.
constexpr off_t tailBytes = 1024;
constexpr int mostNames = 1000;  // stem.pdf to stem-1000.pdf

std::string Reason(int error) { return std::strerror(error); }

// Closes a descriptor at the end of a scope, unless it is one not ours.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1, bool owned = true)
      : fd_(fd), owned_(owned) {}
  ~Descriptor() {
    if (owned_ && fd_ >= 0) close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  Descriptor(Descriptor&& other) noexcept
      : fd_(other.fd_), owned_(other.owned_) {
    other.fd_ = -1;
  }
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      if (owned_ && fd_ >= 0) close(fd_);
      fd_ = other.fd_;
      owned_ = other.owned_;
      other.fd_ = -1;
    }
    return *this;
  }
  int get() const { return fd_; }

 private:
  int fd_;
  bool owned_;
};

bool IsNameByte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
         (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
}

bool IsJobNumber(std::string_view job) {
  return !job.empty() && job.size() <= 10 &&
         std::all_of(job.begin(), job.end(),
                     [](char c) { return c >= '0' && c <= '9'; });
}

// text with its %XX escapes decoded; nothing when one is broken or is a
// NUL, which no path can hold.
std::optional<std::string> Unescaped(std::string_view text) {
  std::optional<std::string> out = PercentDecoded(text);
  if (out && out->find('\0') != std::string::npos) return std::nullopt;
  return out;
}

bool ReadAt(int fd, char* bytes, size_t count, off_t at) {
  while (count > 0) {
    const ssize_t got = pread(fd, bytes, count, at);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    bytes += got;
    count -= static_cast<size_t>(got);
    at += got;
  }
  return true;
}

bool IsPdfSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' ||
         c == '\0';
}

// Whether the last bytes of a file of size bytes end a PDF.
bool HasPdfEnd(std::string_view tail, off_t size) {
  // "startxref", the offset and "%%EOF", each on a line: read backwards.
  std::string_view rest = tail;
  const auto trimSpace = [&] {
    while (!rest.empty() && IsPdfSpace(rest.back())) rest.remove_suffix(1);
  };
  trimSpace();
  if (!rest.ends_with("%%EOF")) return false;
  rest.remove_suffix(5);
  trimSpace();
  size_t digits = 0;
  while (digits < rest.size() && digits < 18 &&
         rest[rest.size() - 1 - digits] >= '0' &&
         rest[rest.size() - 1 - digits] <= '9') {
    ++digits;
  }
  if (digits == 0) return false;
  const long long offset =
      std::stoll(std::string(rest.substr(rest.size() - digits)));
  rest.remove_suffix(digits);
  if (rest.empty() || !IsPdfSpace(rest.back())) return false;
  trimSpace();
  return rest.ends_with("startxref") && offset < size;
}

// Whether a failed fchmod (or fchown) says that the file system keeps no
// modes (or owners): FAT refuses such a change rather than keep it. An
// owner may always change a mode elsewhere, so EPERM means that there.
bool NoModes(int error, bool chmod) {
  return error == ENOSYS || error == EOPNOTSUPP || (chmod && error == EPERM);
}

// A file being written: without a name where the file system allows it,
// so that it goes however the backend ends; else under a fresh random
// name, created only if nothing has that name, removed unless published.
class JobFile {
 public:
  JobFile(int folderFd, mode_t mode) : folderFd_(folderFd) {
    fd_ = openat(folderFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
    if (fd_ >= 0 || (errno != EOPNOTSUPP && errno != EISDIR &&
                     errno != EINVAL && errno != ENOENT)) {
      return;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::array<unsigned char, 12> random{};
      if (getrandom(random.data(), random.size(), 0) !=
          static_cast<ssize_t>(random.size())) {
        return;
      }
      std::string name = ".vantrel-pdf-";
      for (unsigned char r : random) {
        name += "abcdefghijklmnopqrstuvwxyz0123456789"[r % 36];
      }
      fd_ = openat(folderFd, name.c_str(),
                   O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
      if (fd_ >= 0) {
        name_ = name;
        return;
      }
      if (errno != EEXIST) return;
    }
  }
  ~JobFile() {
    if (!name_.empty()) unlinkat(folderFd_, name_.c_str(), 0);
    if (fd_ >= 0) close(fd_);
  }
  JobFile(const JobFile&) = delete;
  JobFile& operator=(const JobFile&) = delete;

  int fd() const { return fd_; }

  // The file opened afresh for reading, so that what is read back is what
  // the file system holds (a FUSE FAT reads back zeros through the
  // descriptor written with); -1 when it is not the same file.
  int OpenToReadBack() const {
    const int fd = name_.empty()
                       ? open(("/proc/self/fd/" + std::to_string(fd_)).c_str(),
                              O_RDONLY | O_CLOEXEC)
                       : openat(folderFd_, name_.c_str(),
                                O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return dup(fd_);  // no /proc: the written descriptor
    struct stat written {};
    struct stat reread {};
    if (fstat(fd_, &written) != 0 || fstat(fd, &reread) != 0 ||
        written.st_dev != reread.st_dev || written.st_ino != reread.st_ino) {
      close(fd);
      return -1;
    }
    return fd;
  }

  // Gives the file the name, unless something has it: 0, or the error
  // (EEXIST for a name that is taken).
  int Publish(const std::string& name) {
    if (name_.empty()) {
      const std::string self = "/proc/self/fd/" + std::to_string(fd_);
      if (linkat(AT_FDCWD, self.c_str(), folderFd_, name.c_str(),
                 AT_SYMLINK_FOLLOW) == 0) {
        return 0;
      }
      if (errno != ENOENT) return errno;
      // No /proc: the descriptor itself, where the kernel lets us.
      return linkat(fd_, "", folderFd_, name.c_str(), AT_EMPTY_PATH) == 0
                 ? 0
                 : errno;
    }
    if (renameat2(folderFd_, name_.c_str(), folderFd_, name.c_str(),
                  RENAME_NOREPLACE) == 0) {
      name_.clear();
      return 0;
    }
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system that cannot refuse to replace in a rename: a link
    // fails on a taken name instead.
    if (linkat(folderFd_, name_.c_str(), folderFd_, name.c_str(), 0) == 0) {
      unlinkat(folderFd_, name_.c_str(), 0);
      name_.clear();
      return 0;
    }
    if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS) return errno;
    // No links either (FAT): the name is taken while free by an empty
    // file of our own, which the rename then replaces.
    const int placeholder =
        openat(folderFd_, name.c_str(),
               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (placeholder < 0) return errno;
    close(placeholder);
    if (renameat(folderFd_, name_.c_str(), folderFd_, name.c_str()) != 0) {
      const int error = errno;
      unlinkat(folderFd_, name.c_str(), 0);
      return error;
    }
    name_.clear();
    return 0;
  }

 private:
  int folderFd_;
  int fd_ = -1;
  std::string name_;  // empty: unnamed, or published
};

// Copies inFd to outFd: 0, -1 when cancelFd became readable first, or 1
// with the failing side's error in *error (readFailed says which).
int Copy(int inFd, int outFd, int cancelFd, int* error, bool* readFailed) {
  std::array<char, 1 << 16> buffer{};
  for (;;) {
    std::array<pollfd, 2> fds = {pollfd{inFd, POLLIN, 0},
                                 pollfd{cancelFd, POLLIN, 0}};
    if (poll(fds.data(), cancelFd >= 0 ? 2 : 1, -1) < 0) {
      if (errno == EINTR) continue;
      *error = errno;
      *readFailed = true;
      return 1;
    }
    if (cancelFd >= 0 && fds[1].revents != 0) return -1;
    const ssize_t got = read(inFd, buffer.data(), buffer.size());
    if (got == 0) return 0;
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      *error = errno;
      *readFailed = true;
      return 1;
    }
    for (ssize_t done = 0; done < got;) {
      const ssize_t put =
          write(outFd, buffer.data() + done, static_cast<size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) {
        *error = put < 0 ? errno : EIO;
        *readFailed = false;
        return 1;
      }
      done += put;
    }
  }
}

// Who the job's file is written as.
struct Writer {
  std::string name;
  uid_t uid = 0;
  gid_t gid = 0;
};

std::optional<Writer> LocalUser(const std::string& name) {
  const passwd* entry = getpwnam(name.c_str());
  if (entry == nullptr) return std::nullopt;
  return Writer{name, entry->pw_uid, entry->pw_gid};
}

// The user's own folder under the base, made for them (as root) when it
// is not there yet; -1 with the message written when it cannot be used.
Descriptor OpenUserFolder(int baseFd, const std::string& baseName,
                          const Writer& user, const KeptFileMode& mode,
                          std::ostream& err) {
  const std::string name = baseName + "/" + user.name;
  const mode_t folderMode = mode.group == static_cast<gid_t>(-1) ? 0700 : 0750;
  const bool made = mkdirat(baseFd, user.name.c_str(), folderMode) == 0;
  if (!made && errno != EEXIST) {
    err << "ERROR: cannot make the folder '" << Printable(name)
        << "': " << Reason(errno) << "\n";
    return Descriptor();
  }
  Descriptor folder(openat(baseFd, user.name.c_str(),
                           O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (folder.get() < 0) {
    err << "ERROR: cannot open the folder '" << Printable(name)
        << "': " << (errno == ELOOP ? "it is a link" : Reason(errno)) << "\n";
    return Descriptor();
  }
  if (made) {
    const gid_t group =
        mode.group == static_cast<gid_t>(-1) ? user.gid : mode.group;
    if ((fchown(folder.get(), user.uid, group) != 0 &&
         !NoModes(errno, false)) ||
        (fchmod(folder.get(), folderMode) != 0 && !NoModes(errno, true))) {
      err << "ERROR: cannot give the folder '" << Printable(name) << "' to "
          << Printable(user.name) << ": " << Reason(errno) << "\n";
      return Descriptor();
    }
  }
  struct stat st {};
  if (fstat(folder.get(), &st) != 0) return Descriptor();
  if (const std::string problem = FolderProblem(st, {user.uid});
      !problem.empty()) {
    err << "ERROR: the folder '" << Printable(name) << "' " << problem << "\n";
    return Descriptor();
  }
  return folder;
}

}  // namespace

bool ParseBackendCall(int argc, char* const* argv, BackendCall& call) {
  if (argc != 6 && argc != 7) return false;
  call = {argv[1], argv[2], argv[3],
          argv[4], argv[5], argc == 7 ? argv[6] : ""};
  return true;
}

std::optional<FolderDevice> ParseDeviceUri(std::string_view uri,
                                           std::string& problem) {
  const std::string quoted = "'" + std::string(uri) + "'";
  if (!uri.starts_with(scheme)) {
    problem = "the device URI " + quoted + " is not a vantrel-pdf: one";
    return std::nullopt;
  }
  std::string_view rest = uri.substr(scheme.size());
  const size_t question = std::min(rest.find('?'), rest.size());
  std::string_view path = rest.substr(0, question);
  std::string_view query = rest.substr(std::min(question + 1, rest.size()));
  if (path.starts_with("//")) {
    if (!path.starts_with("///")) {
      problem = "the device URI " + quoted +
                " names a host; the folder must be on this machine";
      return std::nullopt;
    }
    path.remove_prefix(2);
  }
  const std::optional<std::string> folder = Unescaped(path);
  if (!folder || folder->empty() || (*folder)[0] != '/') {
    problem = "the device URI " + quoted +
              " names no folder (vantrel-pdf:/FOLDER, an absolute path)";
    return std::nullopt;
  }
  FolderDevice device;
  device.folder = *folder;
  while (!query.empty()) {
    const size_t amp = std::min(query.find('&'), query.size());
    const std::string_view item = query.substr(0, amp);
    query.remove_prefix(std::min(amp + 1, query.size()));
    const size_t equals = std::min(item.find('='), item.size());
    const std::string_view name = item.substr(0, equals);
    const std::string_view value =
        item.substr(std::min(equals + 1, item.size()));
    if (name == "per-user" && (value == "yes" || value == "no")) {
      device.perUser = value == "yes";
    } else if (name == "group" && IsFolderSafeName(value)) {
      device.group = value;
    } else {
      problem = "the device URI " + quoted + " has the option '" +
                std::string(item) +
                "', which is not one of per-user=yes|no, group=NAME";
      return std::nullopt;
    }
  }
  return device;
}

std::string JobFileStem(std::string_view job, std::string_view title) {
  std::string name(title.substr(0, titleBytes));
  for (char& c : name) {
    if (!IsNameByte(c)) c = '_';
  }
  return std::string(job) + "-" + (name.empty() ? "job" : name);
}

bool IsFolderSafeName(std::string_view name) {
  return !name.empty() && name.size() <= nameBytes && name[0] != '.' &&
         name[0] != '-' && std::all_of(name.begin(), name.end(), IsNameByte);
}

bool IsPdfType(const char* finalContentType, const char* contentType) {
  const char* type = finalContentType != nullptr && *finalContentType != '\0'
                         ? finalContentType
                         : contentType;
  if (type == nullptr || *type == '\0') return true;
  const std::string_view name = type;
  return name == "application/pdf" || name == "application/vnd.cups-pdf";
}

PdfState ReadBackPdf(int fd) {
  struct stat st {};
  std::array<char, 5> head{};
  if (fstat(fd, &st) != 0 || st.st_size < 5 ||
      !ReadAt(fd, head.data(), head.size(), 0) ||
      std::string_view(head.data(), head.size()) != "%PDF-") {
    return PdfState::NotPdf;
  }
  const off_t count = std::min(st.st_size, tailBytes);
  std::string tail(static_cast<size_t>(count), '\0');
  if (!ReadAt(fd, tail.data(), tail.size(), st.st_size - count)) {
    return PdfState::CutOff;
  }
  return HasPdfEnd(tail, st.st_size) ? PdfState::Whole : PdfState::CutOff;
}

std::string FolderProblem(const struct ::stat& folder,
                          const std::vector<uid_t>& owners) {
  if (!S_ISDIR(folder.st_mode)) return "is no folder";
  if (std::find(owners.begin(), owners.end(), folder.st_uid) == owners.end()) {
    return "belongs to another user (uid " + std::to_string(folder.st_uid) +
           "), who could change what is in it";
  }
  if ((folder.st_mode & (S_IWGRP | S_IWOTH)) != 0 &&
      (folder.st_mode & S_ISVTX) == 0) {
    return "can be written by other users, who could change what is in it: "
           "take their write permission away, or make it sticky (chmod +t)";
  }
  return {};
}

int KeepJob(int folderFd, const std::string& folderName, int inFd,
            const std::string& stem, const KeptFileMode& mode, int cancelFd,
            std::ostream& err) {
  const std::string quoted = Printable(folderName);
  JobFile file(folderFd, mode.mode);
  if (file.fd() < 0) {
    err << "ERROR: cannot write into " << quoted << ": " << Reason(errno)
        << "\n";
    return backendFailed;
  }
  // The umask may have taken more away; a group is given before any byte.
  // Where the file system keeps no modes (FAT), its mount decides.
  if ((fchmod(file.fd(), mode.mode) != 0 && !NoModes(errno, true)) ||
      (mode.group != static_cast<gid_t>(-1) &&
       fchown(file.fd(), static_cast<uid_t>(-1), mode.group) != 0 &&
       !NoModes(errno, false))) {
    err << "ERROR: cannot write into " << quoted << ": " << Reason(errno)
        << "\n";
    return backendFailed;
  }
  int error = 0;
  bool readFailed = false;
  const int copied = Copy(inFd, file.fd(), cancelFd, &error, &readFailed);
  if (copied < 0) return -1;
  if (copied > 0 && readFailed) {
    err << "ERROR: cannot read the job: " << Reason(error) << "\n";
    return backendFailed;
  }
  if (copied > 0 || fsync(file.fd()) != 0) {
    err << "ERROR: cannot write into " << quoted << ": "
        << Reason(copied > 0 ? error : errno) << "\n";
    return backendFailed;
  }
  const Descriptor readBack(file.OpenToReadBack());
  if (const PdfState state = ReadBackPdf(readBack.get());
      state != PdfState::Whole) {
    struct stat st {};
    fstat(file.fd(), &st);
    err << "ERROR: the job is "
        << (state == PdfState::CutOff ? "a PDF cut off before its end"
                                      : "not a PDF")
        << " (" << st.st_size << " bytes): nothing kept\n";
    return backendFailed;
  }
  for (int number = 1; number <= mostNames; ++number) {
    const std::string name =
        stem + (number == 1 ? "" : "-" + std::to_string(number)) + ".pdf";
    const int published = file.Publish(name);
    if (published == EEXIST) continue;
    if (published != 0) {
      err << "ERROR: cannot put " << quoted << "/" << Printable(name)
          << " in place: " << Reason(published) << "\n";
      return backendFailed;
    }
    err << "INFO: kept as " << quoted << "/" << Printable(name) << "\n";
    return backendOk;
  }
  err << "ERROR: cannot put " << quoted << "/" << Printable(stem)
      << ".pdf in place: it and the next " << mostNames - 1
      << " names are taken\n";
  return backendFailed;
}

int RunBackend(const BackendCall& call, const BackendEnvironment& env,
               int cancelFd, std::ostream& err) {
  std::string problem;
  const std::optional<FolderDevice> device =
      ParseDeviceUri(env.deviceUri, problem);
  if (!device) {
    err << "ERROR: " << Printable(problem) << "\n";
    return backendFailed;
  }
  if (!IsJobNumber(call.job)) {
    err << "ERROR: the job number '" << Printable(call.job)
        << "' is not a number\n";
    return backendFailed;
  }
  if (!IsPdfType(env.finalContentType, env.contentType)) {
    const char* type =
        env.finalContentType != nullptr && *env.finalContentType != '\0'
            ? env.finalContentType
            : env.contentType;
    err << "ERROR: this queue keeps PDF files only, and the job is "
        << Printable(type) << ": nothing kept (a 9-pin stream is drawn as a "
        << "PDF when sent with -o "
           "document-format=application/vnd.vantrel-escp)"
        << "\n";
    return backendCancel;
  }
  // Read as the scheduler gave it, before the user changes: the spool
  // file may be the scheduler's alone.
  Descriptor input(STDIN_FILENO, false);
  if (!call.file.empty()) {
    input =
        Descriptor(open(call.file.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC));
    if (input.get() < 0) {
      err << "ERROR: cannot read the job's file '" << Printable(call.file)
          << "': " << Reason(errno) << "\n";
      return backendFailed;
    }
  }
  const bool root = geteuid() == 0;
  std::optional<Writer> writer;
  if (device->perUser) {
    if (!IsFolderSafeName(call.user)) {
      err << "ERROR: the user name '" << Printable(call.user)
          << "' cannot name a folder: nothing kept\n";
      return backendCancel;
    }
    if (!root) {
      err << "ERROR: per-user folders need the backend run as root "
             "(installed with mode 0700)\n";
      return backendFailed;
    }
    writer = LocalUser(call.user);
    if (!writer) {
      err << "ERROR: no local user '" << Printable(call.user)
          << "' to keep the job for: nothing kept\n";
      return backendCancel;
    }
  } else if (root) {
    // The scheduler's own user writes the shared folder.
    writer = LocalUser("lp");
    if (!writer) {
      err << "ERROR: there is no user lp to write the folder as\n";
      return backendFailed;
    }
  } else {
    writer = Writer{"", geteuid(), getegid()};
  }
  KeptFileMode mode;
  if (!device->group.empty()) {
    const group* entry = getgrnam(device->group.c_str());
    if (entry == nullptr) {
      err << "ERROR: there is no group '" << Printable(device->group)
          << "' for the queue's files\n";
      return backendFailed;
    }
    mode = {0640, entry->gr_gid};
  }

  const std::string& base = device->folder;
  Descriptor baseFolder(
      open(base.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (baseFolder.get() < 0) {
    const int error = errno;
    err << "ERROR: the folder '" << Printable(base) << "' of this queue "
        << (error == ENOENT ? "does not exist"
            : error == ELOOP || error == ENOTDIR
                ? "is a link or no folder"
                : "cannot be opened: " + Reason(error))
        << "\n";
    return backendFailed;
  }
  struct stat st {};
  if (fstat(baseFolder.get(), &st) != 0) {
    err << "ERROR: the folder '" << Printable(base)
        << "' of this queue cannot be opened: " << Reason(errno) << "\n";
    return backendFailed;
  }
  // Only root makes the users' folders, so only root may own their base.
  const std::vector<uid_t> owners = device->perUser
                                        ? std::vector<uid_t>{0}
                                        : std::vector<uid_t>{writer->uid, 0};
  if (problem = FolderProblem(st, owners); !problem.empty()) {
    err << "ERROR: the folder '" << Printable(base) << "' of this queue "
        << problem << "\n";
    return backendFailed;
  }
  Descriptor userFolder;
  std::string folderName = base;
  if (device->perUser) {
    userFolder = OpenUserFolder(baseFolder.get(), base, *writer, mode, err);
    if (userFolder.get() < 0) return backendFailed;
    folderName = base + "/" + writer->name;
  }
  if (root) {
    std::vector<gid_t> groups;
    if (mode.group != static_cast<gid_t>(-1)) groups.push_back(mode.group);
    if (setgroups(groups.size(), groups.data()) != 0 ||
        setgid(writer->gid) != 0 || setuid(writer->uid) != 0) {
      err << "ERROR: cannot become the user " << Printable(writer->name) << ": "
          << Reason(errno) << "\n";
      return backendFailed;
    }
  }
  const int folderFd = device->perUser ? userFolder.get() : baseFolder.get();
  return KeepJob(folderFd, folderName, input.get(),
                 JobFileStem(call.job, call.title), mode, cancelFd, err);
}

}  // namespace vantrel::backend
