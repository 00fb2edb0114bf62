// The input is read in pieces. A FIFO is opened without waiting for its
// writer, which is then waited for as its bytes are, with the signals let
// in.
#include "render/render_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/host/files.h"

namespace vantrel::render {

Input::Input(const std::filesystem::path& path, const std::string& name,
             RenderHost& host)
    : name_(name), host_(host) {
  fd_ = path == "-" ? STDIN_FILENO
                    : open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd_ < 0) Fail(errno);
  struct stat info {};
  regular_ = fstat(fd_, &info) == 0 && S_ISREG(info.st_mode) &&
             lseek(fd_, 0, SEEK_CUR) >= 0;
}

Input::~Input() {
  if (fd_ > STDIN_FILENO) close(fd_);
}

size_t Input::Read(char* buffer, size_t size) {
  for (;;) {
    if (!regular_) host_.WaitToRead(fd_);
    const ssize_t got = read(fd_, buffer, size);
    if (got >= 0) return static_cast<size_t>(got);
    if (errno != EINTR && errno != EAGAIN) Fail(errno);
  }
}

void Input::Fail(int error) const {
  throw Trouble{1, "cannot read " + name_ + ": " + std::strerror(error)};
}

Spool::Spool(const std::string& name) : name_(name) {
  const std::string directory = TemporaryFolder().string();
  fd_ = OpenUnnamedFile(directory);
  if (fd_ < 0) {
    throw Trouble{1, "cannot keep " + name + " while it is read: " + directory +
                         ": " + std::strerror(errno)};
  }
}

Spool::~Spool() { close(fd_); }

void Spool::Restart(size_t offset) {
  if (ftruncate(fd_, 0) != 0 || lseek(fd_, 0, SEEK_SET) != 0) Fail(errno);
  size_ = 0;
  offset_ = offset;
}

void Spool::Add(std::string_view bytes, size_t job) {
  if (bytes.empty()) return;
  if (size_ + bytes.size() > spooledJobLimit) {
    throw Trouble{1, name_ + ": job " + std::to_string(job) +
                         " is longer than " +
                         std::to_string(spooledJobLimit >> 30) +
                         " GiB; save the stream to a file to render it"};
  }
  while (!bytes.empty()) {
    const ssize_t written = write(fd_, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) Fail(written < 0 ? errno : ENOSPC);
    bytes.remove_prefix(static_cast<size_t>(written));
    size_ += static_cast<size_t>(written);
  }
}

void Spool::Fail(int error) const {
  throw Trouble{
      1, "cannot keep " + name_ + " while it is read: " + std::strerror(error)};
}

void ReadSpan(int fd, size_t begin, size_t end, const std::string& name,
              RenderHost& host,
              const std::function<void(std::string_view)>& onBytes) {
  std::vector<char> buffer(inputPieceSize);
  for (size_t at = begin; at < end;) {
    host.Check();
    const ssize_t got =
        pread(fd, buffer.data(), std::min(buffer.size(), end - at),
              static_cast<off_t>(at));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      throw Trouble{1, "cannot read " + name + ": " + std::strerror(errno)};
    }
    if (got == 0) break;  // the file was cut short meanwhile
    onBytes({buffer.data(), static_cast<size_t>(got)});
    at += static_cast<size_t>(got);
  }
}

}  // namespace vantrel::render
