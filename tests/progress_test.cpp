// The progress line of a mailing: on a terminal only, one line written
// over, never wider than the terminal.
#include "addresses/progress.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <string>

namespace vantrel {
namespace {

// A terminal pair: the program writes to screen, the test reads master.
class Pty {
 public:
  Pty() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    screen_ = open(ptsname(master_), O_RDWR | O_NOCTTY);
    termios modes;
    tcgetattr(screen_, &modes);
    cfmakeraw(&modes);
    tcsetattr(screen_, TCSANOW, &modes);
  }
  ~Pty() {
    if (screen_ >= 0) close(screen_);
    if (master_ >= 0) close(master_);
  }
  int screen() const { return screen_; }
  void SetWidth(unsigned short columns) {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = columns;
    ioctl(master_, TIOCSWINSZ, &size);
  }
  // Everything shown up to a marker written after it.
  std::string OutputSoFar() {
    const char marker = '\x01';
    EXPECT_EQ(write(screen_, &marker, 1), 1);
    std::string text;
    while (text.empty() || text.back() != marker) {
      pollfd ready{master_, POLLIN, 0};
      if (poll(&ready, 1, 10000) <= 0) {
        ADD_FAILURE() << "the terminal showed no marker";
        break;
      }
      char piece[512];
      const ssize_t got = read(master_, piece, sizeof piece);
      if (got <= 0) break;
      text.append(piece, static_cast<size_t>(got));
    }
    if (!text.empty() && text.back() == marker) text.pop_back();
    return text;
  }

 private:
  int master_ = -1;
  int screen_ = -1;
};

TEST(ProgressTest, ATerminalSeesOneLineWrittenOverThenCleared) {
  Pty pty;
  ASSERT_GE(pty.screen(), 0);
  {
    long long clockMs = 0;
    Progress progress(pty.screen(), false, 4, [&] { return clockMs; });
    EXPECT_TRUE(progress.shown());
    progress.LabelSent(1, "ANNE SMITH");
    EXPECT_EQ(pty.OutputSoFar(),
              "\rvantrel: label 1 of 4 (1 sent): ANNE SMITH\x1b[K");
    // Not again so soon, but a tenth of a second later.
    clockMs += 99;
    progress.LabelSent(2, "BEN");
    EXPECT_EQ(pty.OutputSoFar(), "");
    clockMs += 1;
    progress.LabelSent(3, "CARLA");
    EXPECT_EQ(pty.OutputSoFar(),
              "\rvantrel: label 3 of 4 (3 sent): CARLA\x1b[K");
    // The last label is always shown.
    progress.LabelSent(4, "DAN");
    EXPECT_EQ(pty.OutputSoFar(), "\rvantrel: label 4 of 4 (4 sent): DAN\x1b[K");
  }
  EXPECT_EQ(pty.OutputSoFar(), "\r\x1b[K");
}

TEST(ProgressTest, TheLineNeverReachesTheLastColumn) {
  Pty pty;
  ASSERT_GE(pty.screen(), 0);
  pty.SetWidth(30);
  Progress progress(pty.screen(), false, 100, [] { return 0LL; });
  progress.LabelSent(100, "A NAME THAT GOES ON");
  EXPECT_EQ(pty.OutputSoFar(), "\rvantrel: label 100 of 100 (1 \x1b[K");
  // Counted in characters, never cut inside one.
  pty.SetWidth(40);
  Progress letters(pty.screen(), false, 1, [] { return 0LL; });
  letters.LabelSent(1, "\xC5\x81ukasz Wi\xC5\x9Bniewski");
  EXPECT_EQ(pty.OutputSoFar(),
            "\rvantrel: label 1 of 1 (1 sent): \xC5\x81ukasz \x1b[K");
}

TEST(ProgressTest, NothingWhenQuietOrNotATerminal) {
  Pty pty;
  ASSERT_GE(pty.screen(), 0);
  {
    Progress quiet(pty.screen(), true, 1, [] { return 0LL; });
    EXPECT_FALSE(quiet.shown());
    quiet.LabelSent(1, "ANNE");
  }
  EXPECT_EQ(pty.OutputSoFar(), "");

  int ends[2];
  ASSERT_EQ(pipe2(ends, O_NONBLOCK), 0);
  {
    Progress piped(ends[1], false, 1, [] { return 0LL; });
    EXPECT_FALSE(piped.shown());
    piped.LabelSent(1, "ANNE");
  }
  char byte;
  EXPECT_EQ(read(ends[0], &byte, 1), -1);  // a pipe takes at once: empty
  close(ends[0]);
  close(ends[1]);
}

}  // namespace
}  // namespace vantrel
