/*
 * Writes each part to a hidden temporary file beside the target and gives them all their final
 * names in one commit. StartPart opens a part, cairo pushes bytes through Write into the part
 * started last, and Commit syncs, closes and renames the parts in order. The first failure stays
 * in status_: later StartPart and Write calls are turned away, and Commit stops before any rename.
 * The destructor closes and removes what parts_ still holds.
 */
#include "render/output.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vantrel::render {

namespace fs = std::filesystem;

namespace {

std::string Reason(int error) { return std::strerror(error); }

// rename that never replaces: renameat2 where the file system has it, else
// a hard link, which fails on an existing name just the same.
int RenameNoReplace(const fs::path& from, const fs::path& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(),
                RENAME_NOREPLACE) == 0) {
    return 0;
  }
  // These three errors say that the call or its flag is not supported here. Any other, EEXIST
  // among them, is the final answer.
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
  if (link(from.c_str(), to.c_str()) != 0) return errno;
  unlink(from.c_str());
  return 0;
}

}  // namespace

StagedOutput::StagedOutput(fs::path target) : target_(std::move(target)) {}

StagedOutput::~StagedOutput() {
  for (Part& part : parts_) {
    if (part.fd >= 0) close(part.fd);
    if (!part.temporary.empty()) unlink(part.temporary.c_str());
  }
}

fs::path StagedOutput::PartName(size_t index) const {
  // Only the last extension is split off: for a.b.pdf, index 1 gives a.b-2.pdf.
  if (index == 0) return target_;
  fs::path name = target_;
  name.replace_filename(target_.stem().string() + "-" +
                        std::to_string(index + 1) +
                        target_.extension().string());
  return name;
}

void StagedOutput::Fail(std::string message) {
  if (status_.ok()) {
    status_.failure = OutputFailure::Write;
    status_.message = std::move(message);
  }
}

bool StagedOutput::StartPart() {
  if (!status_.ok()) return false;
  fs::path directory = target_.parent_path();
  if (directory.empty()) directory = ".";
  // The temporary shares the target's directory because rename and link cannot cross file systems.
  // mkostemp fills in the X's in place, so pattern then holds the real name.
  std::string pattern =
      (directory / ("." + target_.filename().string() + ".XXXXXX")).string();
  const int fd = mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) {
    Fail("cannot write in " + directory.string() + ": " + Reason(errno));
    return false;
  }
  // A file like any other the user makes, not mkstemp's private one.
  const mode_t mask = umask(0);
  // The mask can only be read by setting it, so it is put back at once. With mask 022 the file
  // gets mode 0644.
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  parts_.push_back({pattern, fd});
  return true;
}

cairo_status_t StagedOutput::Write(void* closure, const unsigned char* data,
                                   unsigned int length) {
  auto* self = static_cast<StagedOutput*>(closure);
  if (!self->status_.ok() || self->parts_.empty()) {
    return CAIRO_STATUS_WRITE_ERROR;
  }
  const Part& part = self->parts_.back();
  // write may take fewer bytes than asked, so the rest is offered again.
  while (length > 0) {
    const ssize_t written = write(part.fd, data, length);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      // A write of zero bytes sets no errno, so it is reported as a full disk.
      const int error = written < 0 ? errno : ENOSPC;
      self->Fail("cannot write " +
                 self->PartName(self->parts_.size() - 1).string() + ": " +
                 Reason(error));
      return CAIRO_STATUS_WRITE_ERROR;
    }
    data += written;
    length -= static_cast<unsigned int>(written);
  }
  return CAIRO_STATUS_SUCCESS;
}

// Every byte on the disk before any name is taken.
bool StagedOutput::FinishParts() {
  // The loop goes on after a failure so that every descriptor gets closed.
  for (size_t i = 0; i < parts_.size(); ++i) {
    Part& part = parts_[i];
    if (part.fd < 0) continue;
    const bool synced = fsync(part.fd) == 0;
    // Kept now, since close may overwrite errno.
    const int error = errno;
    const bool closed = close(part.fd) == 0;
    part.fd = -1;
    if (!synced || !closed) {
      Fail("cannot write " + PartName(i).string() + ": " +
           Reason(synced ? errno : error));
    }
  }
  return status_.ok();
}

OutputStatus StagedOutput::Commit(bool replace) {
  if (!FinishParts()) return status_;
  // A file about to be replaced keeps a second name until every part is in
  // place, so that a part that cannot be put there undoes the others.
  std::vector<fs::path> kept(parts_.size());
  if (replace) {
    for (size_t i = 0; i < parts_.size(); ++i) {
      const fs::path backup = parts_[i].temporary.string() + ".old";
      // Where no second name is made, kept[i] stays empty, and the undo below then removes the new
      // file.
      if (link(PartName(i).c_str(), backup.c_str()) == 0) kept[i] = backup;
    }
  }
  for (size_t i = 0; i < parts_.size(); ++i) {
    const fs::path name = PartName(i);
    const int error =
        replace
            ? (rename(parts_[i].temporary.c_str(), name.c_str()) == 0 ? 0
                                                                      : errno)
            : RenameNoReplace(parts_[i].temporary, name);
    if (error != 0) {
      status_.failure =
          error == EEXIST ? OutputFailure::Exists : OutputFailure::Write;
      status_.message = error == EEXIST ? name.string() + " already exists"
                                        : "cannot put " + name.string() +
                                              " in place: " + Reason(error);
      // Only parts before i have their names. If the third of four fails, the first two are undone
      // here and the other temporaries are left to the destructor.
      for (size_t k = 0; k < i; ++k) {
        if (kept[k].empty()) {
          unlink(PartName(k).c_str());
        } else {
          // Should even this fail, the old file stays under its second name.
          rename(kept[k].c_str(), PartName(k).c_str());
          // Cleared so that the last loop does not remove a second name that may still hold the
          // old file.
          kept[k].clear();
        }
      }
      break;
    }
    parts_[i].temporary.clear();
  }
  // After success this drops the replaced files; after a failure, the second names of parts that
  // were never renamed.
  for (const fs::path& backup : kept) {
    if (!backup.empty()) unlink(backup.c_str());
  }
  return status_;
}

}  // namespace vantrel::render
