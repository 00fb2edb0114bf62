// Hidden files begin with a dot, so a new file that a crash leaves behind is
// never a valid DOS name: the program never sees it.
#include "pictures/safe_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>

namespace vantrel::pictures {

namespace {

namespace fs = std::filesystem;

// 32767 SHP records are 18.9 MB; an image file larger than this is no
// picture anyone means.
constexpr off_t mostFileBytes = 256 << 20;
// A group of more files is flushed by one flush of its file system.
constexpr size_t flushEachUpTo = 8;

[[noreturn]] void Fail(const std::string& what, int error) {
  throw PicturesError(what + ": " + std::strerror(error));
}

// A new file beside the target, its mode the target's or the usual one.
struct Pending {
  fs::path target;
  fs::path hidden;
  fs::path backup;  // a second name of the old file while the group lands
  bool existed = false;
};

void WriteAll(int fd, const std::string& bytes, const fs::path& shownAs) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      Fail("cannot write " + shownAs.string(), errno);
    }
    done += static_cast<size_t>(wrote);
  }
}

// Writes content into a new hidden file, flushed to the disk when flush is
// set; returns its path.
fs::path WriteHidden(const FileContent& content, const struct stat* old,
                     bool flush) {
  const fs::path directory = content.path.parent_path();
  std::string name =
      (directory / ("." + content.path.filename().string() + ".XXXXXX"))
          .string();
  const int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) {
    Fail("cannot write in " +
             (directory.empty() ? std::string(".") : directory.string()),
         errno);
  }
  const fs::path hidden = name;
  try {
    mode_t mode = 0666;
    if (old != nullptr) {
      mode = old->st_mode & 07777;
    } else {
      const mode_t mask = umask(0);
      umask(mask);
      mode &= ~mask;
    }
    if (fchmod(fd, mode) != 0) {
      Fail("cannot write " + content.path.string(), errno);
    }
    WriteAll(fd, content.bytes, content.path);
    if (flush && fsync(fd) != 0) {
      Fail("cannot write " + content.path.string(), errno);
    }
  } catch (...) {
    close(fd);
    unlink(hidden.c_str());
    throw;
  }
  if (close(fd) != 0) {
    const int error = errno;
    unlink(hidden.c_str());
    Fail("cannot write " + content.path.string(), error);
  }
  return hidden;
}

// Flushes every file written on the file system of directory: for a large
// group one flush costs far less than one for each file.
void SyncFileSystem(const fs::path& directory) {
  const int fd = open(directory.empty() ? "." : directory.c_str(),
                      O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) Fail("cannot write in " + directory.string(), errno);
  const int result = syncfs(fd);
  const int error = errno;
  close(fd);
  if (result != 0) Fail("cannot write in " + directory.string(), error);
}

void SyncDirectory(const fs::path& directory) {
  const int fd = open(directory.empty() ? "." : directory.c_str(),
                      O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

}  // namespace

void WriteFilesSafely(const std::vector<FileContent>& group, bool replace) {
  std::vector<Pending> pending;
  std::vector<struct stat> olds(group.size());
  for (size_t i = 0; i < group.size(); ++i) {
    Pending entry;
    entry.target = group[i].path;
    if (lstat(entry.target.c_str(), &olds[i]) == 0) {
      entry.existed = true;
      if (!S_ISREG(olds[i].st_mode)) {
        throw PicturesError(entry.target.string() +
                            " is there and is not a file");
      }
      if (!replace) {
        throw PicturesError(entry.target.string() + " already exists");
      }
    } else if (errno != ENOENT) {
      Fail("cannot look at " + entry.target.string(), errno);
    }
    pending.push_back(entry);
  }

  auto removeHidden = [&] {
    for (const Pending& entry : pending) {
      if (!entry.hidden.empty()) unlink(entry.hidden.c_str());
    }
  };
  std::set<fs::path> directories;
  for (const FileContent& file : group) {
    directories.insert(file.path.parent_path());
  }
  const bool flushEach = group.size() <= flushEachUpTo;
  try {
    for (size_t i = 0; i < group.size(); ++i) {
      pending[i].hidden = WriteHidden(
          group[i], pending[i].existed ? &olds[i] : nullptr, flushEach);
    }
    if (!flushEach) {
      for (const fs::path& directory : directories) SyncFileSystem(directory);
    }
  } catch (...) {
    removeHidden();
    throw;
  }

  // Every file is written; now each old file keeps a second name until the
  // whole group is in place, so a failed rename can be undone.
  for (Pending& entry : pending) {
    if (!entry.existed) continue;
    std::string name = entry.hidden.string() + ".old";
    if (link(entry.target.c_str(), name.c_str()) == 0) entry.backup = name;
  }
  for (size_t i = 0; i < pending.size(); ++i) {
    if (rename(pending[i].hidden.c_str(), pending[i].target.c_str()) == 0) {
      pending[i].hidden.clear();
      continue;
    }
    const int error = errno;
    for (size_t k = 0; k < i; ++k) {
      if (!pending[k].backup.empty()) {
        rename(pending[k].backup.c_str(), pending[k].target.c_str());
        pending[k].backup.clear();
      } else if (!pending[k].existed) {
        unlink(pending[k].target.c_str());
      }
    }
    removeHidden();
    for (const Pending& entry : pending) {
      if (!entry.backup.empty()) unlink(entry.backup.c_str());
    }
    Fail("cannot put " + pending[i].target.string() + " in place", error);
  }
  for (const Pending& entry : pending) {
    if (!entry.backup.empty()) unlink(entry.backup.c_str());
  }
  for (const fs::path& directory : directories) SyncDirectory(directory);
}

std::string ReadWholeFile(const fs::path& path) {
  // O_NONBLOCK: a FIFO in a file's place never holds the open up.
  const int fd =
      open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) Fail("cannot read " + path.string(), errno);
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    throw PicturesError("cannot read " + path.string() + ": not a file");
  }
  if (st.st_size > mostFileBytes) {
    close(fd);
    throw PicturesError("cannot read " + path.string() +
                        ": larger than any picture set or image this tool "
                        "reads");
  }
  std::string bytes;
  bytes.reserve(static_cast<size_t>(st.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      close(fd);
      Fail("cannot read " + path.string(), error);
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<size_t>(got));
  }
  close(fd);
  return bytes;
}

}  // namespace vantrel::pictures
