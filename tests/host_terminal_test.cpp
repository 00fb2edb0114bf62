// The host terminal on a pseudo-terminal of its own: the test holds the
// other side, types into it and reads what the program sends.
#include "platform/host/host_terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "scoped_env.h"
#include "temp_dir.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::ScopedEnv;

constexpr auto deadline = 10s;

// An 80 x 25 pseudo-terminal as standard input and output while it lives.
// Test results go to standard output too: they are checked once it is gone.
class Pty {
 public:
  Pty() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
      throw std::runtime_error("no pseudo-terminal");
    }
    const int slave = open(ptsname(master_), O_RDWR | O_NOCTTY | O_CLOEXEC);
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    ioctl(slave, TIOCSWINSZ, &size);
    std::fflush(stdout);
    savedIn_ = dup(STDIN_FILENO);
    savedOut_ = dup(STDOUT_FILENO);
    dup2(slave, STDIN_FILENO);
    dup2(slave, STDOUT_FILENO);
    close(slave);
    reader_ = std::thread([this] { Read(); });
  }
  ~Pty() {
    std::fflush(stdout);
    dup2(savedIn_, STDIN_FILENO);
    dup2(savedOut_, STDOUT_FILENO);
    close(savedIn_);
    close(savedOut_);
    stop_ = true;
    reader_.join();
    close(master_);
  }

  // Keys typed; returns once they can be read on the terminal's side.
  void Type(const std::string& bytes) {
    (void)!write(master_, bytes.data(), bytes.size());
    pollfd in{STDIN_FILENO, POLLIN, 0};
    poll(&in, 1, static_cast<int>(deadline / 1ms));
  }

  // Everything the terminal was sent up to a mark written now, after what
  // the program has sent so far.
  std::string Sent() {
    static int marks = 0;
    const std::string mark = "<<mark " + std::to_string(++marks) + ">>";
    (void)!write(STDOUT_FILENO, mark.data(), mark.size());
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (std::chrono::steady_clock::now() < end) {
      {
        std::lock_guard lock(mutex_);
        if (const size_t at = sent_.find(mark); at != std::string::npos) {
          std::string out = sent_.substr(0, at);
          sent_.erase(0, at + mark.size());
          return out;
        }
      }
      std::this_thread::sleep_for(1ms);
    }
    return "(the mark never came back)";
  }

 private:
  void Read() {
    while (!stop_) {
      pollfd out{master_, POLLIN, 0};
      if (poll(&out, 1, 10) != 1) continue;
      char bytes[4096];
      const ssize_t n = read(master_, bytes, sizeof bytes);
      if (n <= 0) continue;
      std::lock_guard lock(mutex_);
      sent_.append(bytes, static_cast<size_t>(n));
    }
  }

  int master_ = -1;
  int savedIn_ = -1;
  int savedOut_ = -1;
  std::thread reader_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::string sent_;
};

size_t Count(const std::string& text, char c) {
  return static_cast<size_t>(std::count(text.begin(), text.end(), c));
}

TEST(HostTerminalTest, EveryBeepAskedForSoundsEvenWhenPresentedTogether) {
  ScopedEnv type("TERM", "xterm-256color");
  std::string none, two, one;
  {
    Pty pty;
    HostSignals signals;
    HostTerminal terminal(signals);
    Console console;
    terminal.Present(console);
    none = pty.Sent();
    console.Beep();
    console.Beep();  // two keys read before the screen was shown again
    terminal.Present(console);
    two = pty.Sent();
    console.Beep();
    terminal.Present(console);
    terminal.Present(console);
    one = pty.Sent();
    terminal.Restore();
  }
  EXPECT_EQ(Count(none, '\a'), 0u);
  EXPECT_EQ(Count(two, '\a'), 2u);
  EXPECT_EQ(Count(one, '\a'), 1u);
}

// A lone Esc that has already come is the Esc key at the very next look,
// however soon that is; the start of a key's sequence is not.
TEST(HostTerminalTest, AnEscThatHasComeIsSeenAtTheNextLook) {
  ScopedEnv type("TERM", "xterm-256color");
  std::vector<KeyValue> keys;
  {
    Pty pty;
    HostSignals signals;
    HostTerminal terminal(signals);
    keys.push_back(terminal.PollKey());
    pty.Type("\x1b");
    keys.push_back(terminal.PollKey());
    keys.push_back(terminal.PollKey());
    pty.Type("\x1b[B");
    keys.push_back(terminal.PollKey());
    pty.Type("x\x1b");
    keys.push_back(terminal.PollKey());
    keys.push_back(terminal.PollKey());
    terminal.Restore();
  }
  const std::vector<KeyValue> expected = {{},
                                          KeyValue(1, keyEsc),
                                          {},
                                          ExtendedKey(scan::down),
                                          KeyValue(1, 'x'),
                                          KeyValue(1, keyEsc)};
  EXPECT_EQ(keys, expected);
}

// What the terminal type is made of, or why it was refused, and what the
// terminal was sent meanwhile.
std::pair<std::string, std::string> TakeOver() {
  std::string refusal, sent;
  Pty pty;
  try {
    HostSignals signals;
    HostTerminal terminal(signals);
    terminal.Restore();
  } catch (const std::runtime_error& e) {
    refusal = e.what();
  }
  sent = pty.Sent();
  return {refusal, sent};
}

// The screen would be garbled: refused before anything is sent.
TEST(HostTerminalTest, ATerminalThatCannotPlaceTheCursorIsRefused) {
  ScopedEnv type("TERM", "dumb");
  const auto [refusal, sent] = TakeOver();
  EXPECT_EQ(refusal,
            "the terminal type 'dumb' cannot place the cursor, which the "
            "screen needs; set TERM=xterm-256color");
  EXPECT_EQ(sent, "");
}

// Terminals whose every string shows its name, so the bytes sent say
// which capability they came from.
class NamedStringsTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("command -v tic >/dev/null 2>&1") != 0) {
      GTEST_SKIP() << "tic is not installed";
    }
    std::ofstream(dir_ / "named.src")
        << "vantrel-named|strings that show their names,\n"
           "\tam, cols#80, lines#25, colors#16, pairs#256,\n"
           "\tbel=^G, cr=\\r, cud1=\\n, ind=\\n,\n"
           "\tclear=<clear>, cup=<cup %i%p1%d %p2%d>, el=<el>,\n"
           "\tsmcup=<smcup>, rmcup=<rmcup>, cnorm=<cnorm>, civis=<civis>,\n"
           "\tsgr0=<sgr0>, bold=<bold>, rev=<rev>, blink=<blink>,\n"
           "\tsetaf=<fg %p1%d>, setab=<bg %p1%d>, op=<op>,\n"
           "vantrel-nocup|clears but cannot place the cursor,\n"
           "\tam, cols#80, lines#25, bel=^G, cr=\\r, clear=<clear>,\n";
    const std::string compile = "tic -o '" + dir_.string() + "' '" +
                                (dir_ / "named.src").string() + "'";
    ASSERT_EQ(std::system(compile.c_str()), 0);
  }
  test::TempDir temp_;
  const fs::path dir_ = temp_.path();
};

TEST_F(NamedStringsTerminal, AnyTypeWithoutCursorAddressingIsRefused) {
  ScopedEnv database("TERMINFO", dir_.string());
  ScopedEnv type("TERM", "vantrel-nocup");
  const auto [refusal, sent] = TakeOver();
  EXPECT_NE(refusal.find("'vantrel-nocup' cannot place the cursor"),
            std::string::npos)
      << refusal;
  EXPECT_EQ(sent, "");
}

// What stays on the screen after the program is drawn again with the
// terminal's own strings, never with codes of one terminal family; and
// while it runs a change sends only itself.
TEST_F(NamedStringsTerminal, ScreenLeftStandingUsesTheTerminalsStrings) {
  ScopedEnv database("TERMINFO", dir_.string());
  ScopedEnv type("TERM", "vantrel-named");
  std::string first, change, unchanged, end;
  {
    Pty pty;
    HostSignals signals;
    HostTerminal terminal(signals);
    Console console;
    console.SetColours(14, 1);  // bright yellow on blue
    console.WriteText("Hi");
    console.SetColours(7, 0);
    console.WriteText(" there");
    terminal.Present(console);
    first = pty.Sent();
    console.MoveCursor(1, 5);
    console.WriteText("e");
    terminal.Present(console);
    change = pty.Sent();
    terminal.Present(console);
    unchanged = pty.Sent();
    terminal.Restore();
    end = pty.Sent();
  }
  EXPECT_NE(first.find("<fg 11><bg 4>Hi"), std::string::npos) << first;
  EXPECT_NE(change.find("e"), std::string::npos) << change;
  EXPECT_EQ(change.find("Hi"), std::string::npos) << change;
  EXPECT_EQ(unchanged, "");
  const size_t left = end.find("<rmcup>");
  ASSERT_NE(left, std::string::npos) << end;
  const std::string reprint = end.substr(left);
  EXPECT_EQ(reprint.find('\x1b'), std::string::npos) << reprint;
  EXPECT_NE(reprint.find("\r<sgr0><fg 11><bg 4>Hi<sgr0> teere<sgr0>\r"),
            std::string::npos)
      << reprint;
}

}  // namespace
}  // namespace vantrel
