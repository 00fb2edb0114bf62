// DOS names over host directories.
//
// A DOS name is split into a drive letter, directory components and a last
// component (a file name or a wildcard pattern). Every component is looked up
// by reading the host directory once: only host names that are valid 8.3
// names take part, upper-cased, and of two host names that upper-case alike
// the first in byte order stands for the DOS name. Listing and lookup share
// that one scan, so what a listing shows is what an open finds.
#include "platform/disk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <deque>
#include <tuple>

namespace vantrel {
namespace {

namespace fs = std::filesystem;

constexpr int16_t kBadFileNumber = 52;
constexpr int16_t kArgumentOutOfRange = 5;
constexpr int16_t kFieldOverflow = 50;
constexpr int16_t kFileNotFound = 53;
constexpr int16_t kFileAlreadyOpen = 55;
constexpr int16_t kGeneralFailure = 57;
constexpr int16_t kBadRecordNumber = 63;
constexpr int16_t kBadFileName = 64;
constexpr int16_t kTooManyFiles = 67;
constexpr int16_t kWriteProtected = 70;
constexpr int16_t kNotReady = 71;
constexpr int16_t kReadFault = 72;
constexpr int16_t kAccessDenied = 75;
constexpr int16_t kPathNotFound = 76;
constexpr int16_t kOtherFailure = 51;

constexpr int kDefaultRecordLength = 128;
constexpr int kMaxRecordLength = 32767;
constexpr int kMaxFileNumber = 255;

int16_t ErrorFromErrno(int error) {
  switch (error) {
    case ENOENT:
      return kFileNotFound;
    case ENOTDIR:
      return kPathNotFound;
    case EROFS:
      return kWriteProtected;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EEXIST:
      return kAccessDenied;
    case EMFILE:
    case ENFILE:
      return kTooManyFiles;
    case EIO:
      return kGeneralFailure;
    default:
      return kOtherFailure;
  }
}

// A directory that was found by name but could not be read.
int16_t DirectoryError(int error) {
  if (error == ENOENT || error == ENOTDIR) return kPathNotFound;
  return ErrorFromErrno(error);
}

char Upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = Upper(c);
  return out;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Splits a valid 8.3 name into its upper-cased base and extension.
bool DosNameOf(std::string_view host, std::string& base, std::string& ext) {
  const size_t dot = host.find('.');
  std::string_view b = host.substr(0, dot);
  std::string_view e;
  if (dot != std::string_view::npos) {
    e = host.substr(dot + 1);
    if (e.empty() || e.find('.') != std::string_view::npos) return false;
  }
  if (b.empty() || b.size() > 8 || e.size() > 3) return false;
  for (std::string_view part : {b, e}) {
    for (const char c : part) {
      const auto u = static_cast<unsigned char>(c);
      if (u < 0x21 || u > 0x7e) return false;
      if (std::strchr("\"*+,/:;<=>?[\\]|", c) != nullptr) return false;
    }
  }
  base = Upper(b);
  ext = Upper(e);
  return true;
}

// An 11-character name as a directory entry holds it: base in 8 positions,
// extension in 3, blank-padded. In a pattern "?" stands for any character.
using PaddedName = std::array<char, 11>;

PaddedName Pad(std::string_view base, std::string_view ext) {
  PaddedName out;
  out.fill(' ');
  std::copy(base.begin(), base.end(), out.begin());
  std::copy(ext.begin(), ext.end(), out.begin() + 8);
  return out;
}

// "*" fills the rest of its field with "?"; characters beyond a field's
// width are dropped, as DOS does.
PaddedName CompilePattern(std::string_view pattern) {
  PaddedName out;
  out.fill(' ');
  size_t pos = 0;
  auto fillField = [&](int start, int width) {
    int i = 0;
    while (pos < pattern.size() && pattern[pos] != '.') {
      const char c = pattern[pos++];
      if (c == '*') {
        for (; i < width; ++i) out[start + i] = '?';
        while (pos < pattern.size() && pattern[pos] != '.') ++pos;
        break;
      }
      if (i < width) out[start + i++] = Upper(c);
    }
  };
  fillField(0, 8);
  if (pos < pattern.size() && pattern[pos] == '.') {
    ++pos;
    fillField(8, 3);
  }
  return out;
}

bool Matches(const PaddedName& pattern, const PaddedName& name) {
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '?' && pattern[i] != name[i]) return false;
  }
  return true;
}

struct SeenEntry {
  std::string base;
  std::string ext;
  std::string host;
  bool directory = false;
  unsigned char type = DT_UNKNOWN;  // as the directory tells it
};

// A deque rather than a vector: a directory of thousands of names is held
// once, never twice while the store grows.
using SeenEntries = std::deque<SeenEntry>;

// Whether a directory entry is a file or a directory; false for anything
// else (a FIFO, a device, a dangling link). Symbolic links are followed.
bool Classify(int dirFd, SeenEntry& entry) {
  if (entry.type == DT_REG || entry.type == DT_DIR) {
    entry.directory = entry.type == DT_DIR;
    return true;
  }
  if (entry.type != DT_LNK && entry.type != DT_UNKNOWN) return false;
  struct stat st;
  if (fstatat(dirFd, entry.host.c_str(), &st, 0) != 0) return false;
  if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return false;
  entry.directory = S_ISDIR(st.st_mode);
  return true;
}

// Reads dir once and gives the entries whose DOS names pass `wanted`, in
// DOS-name order. Only regular files and directories are seen, symbolic
// links followed. Returns 0 or the errno of the failed read.
template <class Wanted>
int ScanDirectory(const fs::path& dir, Wanted wanted, SeenEntries& seen) {
  seen.clear();
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  DIR* stream = fdopendir(fd);
  if (stream == nullptr) {
    const int error = errno;
    close(fd);
    return error;
  }
  std::string base, ext;
  errno = 0;
  while (const dirent* d = readdir(stream)) {
    if (DosNameOf(d->d_name, base, ext) && wanted(base, ext)) {
      seen.push_back({base, ext, d->d_name, false, d->d_type});
    }
    errno = 0;
  }
  const int readError = errno;
  if (readError != 0) {
    closedir(stream);
    return readError;
  }
  std::sort(seen.begin(), seen.end(),
            [](const SeenEntry& a, const SeenEntry& b) {
              return std::tie(a.base, a.ext, a.host) <
                     std::tie(b.base, b.ext, b.host);
            });
  // A later host name with the same DOS name is hidden by the first, even
  // when the first turns out not to be a file or a directory.
  seen.erase(std::unique(seen.begin(), seen.end(),
                         [](const SeenEntry& a, const SeenEntry& b) {
                           return a.base == b.base && a.ext == b.ext;
                         }),
             seen.end());
  const int dirFd = dirfd(stream);
  seen.erase(std::remove_if(
                 seen.begin(), seen.end(),
                 [dirFd](SeenEntry& entry) { return !Classify(dirFd, entry); }),
             seen.end());
  closedir(stream);
  return 0;
}

// Looks one component up in dir. Returns 0 (found or not) or the errno of
// the failed read.
int LookUp(const fs::path& dir, std::string_view component,
           std::optional<SeenEntry>& found) {
  found.reset();
  std::string base, ext;
  if (!DosNameOf(component, base, ext)) return 0;
  SeenEntries seen;
  const int error = ScanDirectory(
      dir,
      [&](const std::string& b, const std::string& e) {
        return b == base && e == ext;
      },
      seen);
  if (error == 0 && !seen.empty()) found = std::move(seen.front());
  return error;
}

// A DOS name taken apart: the host directory it names and its last
// component (empty when the name ends in a separator or names a directory).
struct Located {
  fs::path directory;
  std::string last;
  bool isDirectory = false;
};

int16_t Locate(const std::map<char, fs::path>& drives, char defaultDrive,
               std::string_view name, Located& located) {
  char letter = Upper(defaultDrive);
  const size_t colon = name.find(':');
  if (colon != std::string_view::npos) {
    const std::string_view drivePart = name.substr(0, colon);
    if (drivePart.size() > 1) return kPathNotFound;
    if (drivePart.size() == 1) {
      const char c = Upper(drivePart[0]);
      if (c < 'A' || c > 'Z') return kPathNotFound;
      letter = c;
    }
    name.remove_prefix(colon + 1);
  }
  const auto drive = drives.find(letter);
  if (drive == drives.end()) return kPathNotFound;
  const fs::path& root = drive->second;
  const int rootFd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (rootFd < 0) {
    return (errno == EMFILE || errno == ENFILE) ? kTooManyFiles : kNotReady;
  }
  close(rootFd);

  std::vector<std::string_view> parts;
  size_t start = 0;
  for (size_t i = 0; i <= name.size(); ++i) {
    if (i == name.size() || IsSeparator(name[i])) {
      parts.push_back(name.substr(start, i - start));
      start = i + 1;
    }
  }
  // "." and ".." as the last component name a directory, not a file.
  located.isDirectory = parts.back() == "." || parts.back() == "..";
  if (!located.isDirectory) {
    located.last = std::string(parts.back());
    parts.pop_back();
  }

  std::vector<std::string> hostParts;
  auto here = [&] {
    fs::path p = root;
    for (const std::string& h : hostParts) p /= h;
    return p;
  };
  for (const std::string_view part : parts) {
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // The drive's root is as far up as a DOS path goes.
      if (!hostParts.empty()) hostParts.pop_back();
      continue;
    }
    std::optional<SeenEntry> found;
    const int error = LookUp(here(), part, found);
    if (error != 0) return DirectoryError(error);
    if (!found || !found->directory) return kPathNotFound;
    hostParts.push_back(found->host);
  }
  located.directory = here();
  return 0;
}

}  // namespace

void Disk::MapDrive(char letter, std::filesystem::path directory) {
  drives_[Upper(letter)] = std::move(directory);
}

int16_t Disk::List(std::string_view pattern, Listing& listing) {
  listing = Listing{};
  std::string full(pattern);
  if (!full.empty() && (full.back() == ':' || IsSeparator(full.back()))) {
    full += "*.*";
  }
  Located located;
  if (const int16_t error = Locate(drives_, defaultDrive_, full, located)) {
    return error;
  }
  if (faultHook) {
    if (const int16_t error = faultHook("list", located.directory)) {
      return error;
    }
  }
  const PaddedName compiled = CompilePattern(located.last);
  SeenEntries seen;
  const int error = ScanDirectory(
      located.directory,
      [&](const std::string& base, const std::string& ext) {
        return Matches(compiled, Pad(base, ext));
      },
      seen);
  if (error != 0) return DirectoryError(error);
  if (seen.empty()) return kFileNotFound;
  listing.entries.reserve(seen.size());
  for (SeenEntry& e : seen) {
    listing.entries.push_back(
        {std::move(e.base), std::move(e.ext), e.directory});
  }
  struct statvfs vfs;
  if (statvfs(located.directory.c_str(), &vfs) == 0) {
    listing.freeBytes =
        static_cast<unsigned long long>(vfs.f_bavail) * vfs.f_frsize;
  }
  return 0;
}

int16_t Disk::Open(int number, std::string_view name, FileMode mode,
                   int recordLength) {
  if (number < 1 || number > kMaxFileNumber) return kBadFileNumber;
  if (IsOpen(number)) return kFileAlreadyOpen;
  if (recordLength < 1) recordLength = kDefaultRecordLength;
  if (recordLength > kMaxRecordLength) return kArgumentOutOfRange;

  Located located;
  if (const int16_t error = Locate(drives_, defaultDrive_, name, located)) {
    return error;
  }
  if (located.isDirectory) return kAccessDenied;
  std::optional<SeenEntry> found;
  if (const int error = LookUp(located.directory, located.last, found)) {
    return DirectoryError(error);
  }

  const bool writing = mode == FileMode::Random;
  fs::path hostPath;
  bool create = false;
  if (found) {
    if (found->directory) return kAccessDenied;
    hostPath = located.directory / found->host;
  } else {
    if (!writing) return kFileNotFound;
    std::string base, ext;
    // A name the listing could never show is refused rather than made.
    if (!DosNameOf(located.last, base, ext)) return kBadFileName;
    hostPath = located.directory / (ext.empty() ? base : base + "." + ext);
    create = true;
  }
  if (faultHook) {
    if (const int16_t error =
            faultHook(writing ? "open-write" : "open-read", hostPath)) {
      return error;
    }
  }
  // O_EXCL: a name that is there but not seen (a dangling link, a FIFO) is
  // never written through.
  const int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK |
                    (writing ? O_RDWR : O_RDONLY) |
                    (create ? O_CREAT | O_EXCL : 0);
  const int fd = open(hostPath.c_str(), flags, 0644);
  if (fd < 0) return ErrorFromErrno(errno);
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return kAccessDenied;
  }
  OpenFileState& file = files_[number];
  file.fd = fd;
  file.hostPath = std::move(hostPath);
  file.recordLength = recordLength;
  file.buffer.assign(static_cast<size_t>(recordLength), '\0');
  file.fieldLengths.clear();
  return 0;
}

int16_t Disk::DefineFields(int number, std::vector<int> lengths) {
  const auto it = files_.find(number);
  if (it == files_.end()) return kBadFileNumber;
  long long total = 0;
  for (const int length : lengths) {
    if (length < 0) return kArgumentOutOfRange;
    total += length;
  }
  if (total > it->second.recordLength) return kFieldOverflow;
  it->second.fieldLengths = std::move(lengths);
  return 0;
}

int16_t Disk::ReadRecord(int number, long recordNumber) {
  const auto it = files_.find(number);
  if (it == files_.end()) return kBadFileNumber;
  if (recordNumber < 1) return kBadRecordNumber;
  OpenFileState& file = it->second;
  if (faultHook) {
    if (const int16_t error = faultHook("read", file.hostPath)) return error;
  }
  const auto length = static_cast<long long>(file.recordLength);
  std::string fresh(static_cast<size_t>(length), '\0');
  // A record beyond any possible file offset simply reads as zeros.
  const long long before = static_cast<long long>(recordNumber) - 1;
  if (before <= (LLONG_MAX - length) / length) {
    const off_t offset = static_cast<off_t>(before * length);
    long long done = 0;
    while (done < length) {
      const ssize_t got = pread(file.fd, fresh.data() + done,
                                static_cast<size_t>(length - done),
                                offset + static_cast<off_t>(done));
      if (got < 0) {
        if (errno == EINTR) continue;
        if (errno == EINVAL || errno == EOVERFLOW) break;
        return kReadFault;
      }
      if (got == 0) break;
      done += got;
    }
  }
  // Only a complete read replaces the buffer: after a failure the caller may
  // go on with what it held.
  file.buffer = std::move(fresh);
  return 0;
}

int16_t Disk::FileLength(int number, long long& length) {
  const auto it = files_.find(number);
  if (it == files_.end()) return kBadFileNumber;
  if (faultHook) {
    if (const int16_t error = faultHook("length", it->second.hostPath)) {
      return error;
    }
  }
  struct stat st;
  if (fstat(it->second.fd, &st) != 0) return ErrorFromErrno(errno);
  length = static_cast<long long>(st.st_size);
  return 0;
}

std::string Disk::Field(int number, int index) const {
  const auto it = files_.find(number);
  if (it == files_.end()) return {};
  const OpenFileState& file = it->second;
  if (index < 0 || static_cast<size_t>(index) >= file.fieldLengths.size()) {
    return {};
  }
  size_t offset = 0;
  for (int i = 0; i < index; ++i) offset += file.fieldLengths[i];
  return file.buffer.substr(offset, file.fieldLengths[index]);
}

void Disk::Close(int number) {
  const auto it = files_.find(number);
  if (it == files_.end()) return;
  close(it->second.fd);
  files_.erase(it);
}

void Disk::CloseAll() {
  for (auto& [number, file] : files_) close(file.fd);
  files_.clear();
}

std::optional<std::filesystem::path> Disk::Resolve(
    std::string_view name) const {
  Located located;
  if (Locate(drives_, defaultDrive_, name, located) != 0) return std::nullopt;
  if (located.isDirectory || located.last.empty()) return located.directory;
  std::optional<SeenEntry> found;
  if (LookUp(located.directory, located.last, found) != 0) return std::nullopt;
  if (found) return located.directory / found->host;
  std::string base, ext;
  if (!DosNameOf(located.last, base, ext)) return std::nullopt;
  return located.directory / (ext.empty() ? base : base + "." + ext);
}

}  // namespace vantrel
