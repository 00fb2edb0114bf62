// Where a rendering's bytes come from: the input (a file, a FIFO or
// standard input) read in pieces and split into its jobs as it comes, and
// the spool, an unnamed temporary file that keeps the job wanted from a
// pipe, which cannot be read again. What goes wrong is a Trouble, which
// ends the rendering.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "render/escp.h"
#include "render/render_file.h"

namespace vantrel::render {

// A failure that ends the rendering: its exit code and its message.
struct Trouble {
  int code = 1;
  std::string message;
};

constexpr size_t inputPieceSize = size_t{1} << 16;

class Input {
 public:
  // Throws Trouble when path cannot be opened; name is how messages call it.
  Input(const std::filesystem::path& path, const std::string& name,
        RenderHost& host);
  ~Input();
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;

  bool regular() const { return regular_; }
  int fd() const { return fd_; }
  // Up to size bytes; 0 at the end.
  size_t Read(char* buffer, size_t size);

 private:
  [[noreturn]] void Fail(int error) const;

  std::string name_;
  RenderHost& host_;
  int fd_ = -1;
  bool regular_ = false;
};

// Reads the input to its end, telling onStart(job, offset) where each job
// after the first begins and handing every byte to onBytes(bytes, job),
// jobs counted from 1. Returns the number of jobs.
template <class OnStart, class OnBytes>
size_t Scan(Input& input, RenderHost& host, OnStart onStart, OnBytes onBytes) {
  JobFinder finder;
  std::vector<size_t> starts;
  std::vector<char> buffer(inputPieceSize);
  // The bytes not yet settled: a reset may still begin a job in them.
  std::string held;
  size_t heldAt = 0;
  size_t job = 1;
  for (;;) {
    host.Check();
    const size_t got = input.Read(buffer.data(), buffer.size());
    if (got == 0) break;
    const std::string_view piece(buffer.data(), got);
    starts.clear();
    finder.Feed(piece, starts);
    held.append(piece);
    const std::string_view view(held);
    size_t from = heldAt;
    for (const size_t start : starts) {
      onBytes(view.substr(from - heldAt, start - from), job);
      onStart(++job, start);
      from = start;
    }
    const size_t settled = finder.settled();
    onBytes(view.substr(from - heldAt, settled - from), job);
    held.erase(0, settled - heldAt);
    heldAt = settled;
  }
  onBytes(std::string_view(held), job);
  return job;
}

// An unnamed file in the temporary directory for the job being kept.
class Spool {
 public:
  explicit Spool(const std::string& name);
  ~Spool();
  Spool(const Spool&) = delete;
  Spool& operator=(const Spool&) = delete;

  // Starts again, for the job that begins at offset in the stream.
  void Restart(size_t offset);
  void Add(std::string_view bytes, size_t job);
  int fd() const { return fd_; }
  size_t size() const { return size_; }
  size_t offset() const { return offset_; }

 private:
  [[noreturn]] void Fail(int error) const;

  std::string name_;
  int fd_ = -1;
  size_t size_ = 0;
  size_t offset_ = 0;
};

// Hands the bytes from begin to end of fd, read from begin on, to onBytes
// in pieces.
void ReadSpan(int fd, size_t begin, size_t end, const std::string& name,
              RenderHost& host,
              const std::function<void(std::string_view)>& onBytes);

}  // namespace vantrel::render
