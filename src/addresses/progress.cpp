#include "addresses/progress.h"

#include <unistd.h>

#include <string>

#include "platform/host/files.h"
#include "platform/host/terminal_size.h"
#include "platform/utf8.h"

namespace vantrel {

namespace {

constexpr long long refreshMs = 100;
constexpr int defaultWidth = 80;

}  // namespace

Progress::Progress(int fd, bool quiet, long long total,
                   std::function<long long()> nowMs)
    : fd_(fd),
      shown_(!quiet && isatty(fd) == 1),
      total_(total),
      nowMs_(std::move(nowMs)) {}

void Progress::LabelSent(long long label, std::string_view name) {
  ++sent_;
  if (!shown_) return;
  const long long now = nowMs_();
  if (label != total_ && lastShownMs_ >= 0 && now - lastShownMs_ < refreshMs) {
    return;
  }
  lastShownMs_ = now;
  const int columns = QueryTerminalSize(fd_).columns;
  const int width = columns > 0 ? columns : defaultWidth;
  std::string line = "vantrel: label " + std::to_string(label) + " of " +
                     std::to_string(total_) + " (" + std::to_string(sent_) +
                     " sent): " + std::string(name);
  // One column short of the width, so the line never wraps and scrolls.
  // Counted in characters, and cut where one begins.
  size_t cut = 0;
  for (int shown = 0; cut < line.size(); ++cut) {
    if (IsUtf8Continuation(line[cut])) continue;
    if (++shown >= width) break;
  }
  line.resize(cut);
  Write("\r" + line + "\x1b[K");
  lineOut_ = true;
}

void Progress::Clear() {
  if (!lineOut_) return;
  Write("\r\x1b[K");
  lineOut_ = false;
}

void Progress::Write(std::string_view text) const {
  // A progress line that cannot be shown is no reason to stop the labels;
  // the run's own messages report what went wrong.
  WriteAll(fd_, text);
}

}  // namespace vantrel
