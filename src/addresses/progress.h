// The progress of a mailing on standard error: one line that is written
// over, never scrolled, and only where a person watches (a terminal).
#pragma once

#include <functional>
#include <string_view>

namespace vantrel {

class Progress {
 public:
  // Shows nothing unless fd is a terminal and quiet is false; nowMs reads
  // a steady clock.
  Progress(int fd, bool quiet, long long total,
           std::function<long long()> nowMs);
  ~Progress() { Clear(); }
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  bool shown() const { return shown_; }
  // Label `label` has been sent; the line is brought up to date a few
  // times a second at most, and for the last label.
  void LabelSent(long long label, std::string_view name);
  // Takes the line away, so the next message starts on a clean line.
  void Clear();

 private:
  void Write(std::string_view text) const;

  int fd_;
  bool shown_;
  long long total_;
  std::function<long long()> nowMs_;
  long long sent_ = 0;
  long long lastShownMs_ = -1;
  bool lineOut_ = false;
};

}  // namespace vantrel
