// The built program on a real terminal: tmux runs it in an 80 x 25 pane,
// keys go in with send-keys and the screen comes back with capture-pane.
// Every wait has a deadline, and each test ends its own tmux server.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "guide_document.h"
#include "needed_program.h"
#include "platform/utf8.h"
#include "read_file.h"
#include "temp_dir.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::ReadFile;
using test::TempDir;

constexpr auto deadline = 10s;

// Output and exit status of a shell command.
std::string Output(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
      out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

int ExitStatus(int systemResult) {
  return WIFEXITED(systemResult) ? WEXITSTATUS(systemResult) : -1;
}

std::u32string Utf32(const std::string& text) {
  std::u32string out;
  for (size_t i = 0; i < text.size();) {
    const Utf8Char decoded = DecodeUtf8(std::string_view(text).substr(i));
    out += decoded.code;
    i += decoded.length;
  }
  return out;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// text as one word for sh.
std::string Quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text)
    out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// How a pane is started: the program with arguments from a small shell
// script that notes whether the tty modes came back and the exit code, or
// an interactive shell (job control) where the test types the command.
struct Launch {
  std::string arguments;
  int columns = 80;
  int rows = 25;
  std::string environment = "LANG=C.UTF-8";
  bool interactiveShell = false;
  // A FIFO of this name made in the folder before the program starts: the
  // program tells a FIFO from a file when it starts.
  std::string fifo = "";
};

constexpr const char* shellPrompt = "PROMPT> ";

// The program in a tmux pane of its own server.
class Pane {
 public:
  explicit Pane(const std::string& arguments, int columns = 80, int rows = 25)
      : Pane(Launch{arguments, columns, rows}) {}

  explicit Pane(const Launch& launch) {
    if (!launch.fifo.empty()) {
      EXPECT_EQ(mkfifo((dir_.path() / launch.fifo).c_str(), 0600), 0);
    }
    static std::atomic<int> count{0};
    socket_ = "vantrel-e2e-" + std::to_string(getpid()) + "-" +
              std::to_string(count++);
    // Whatever the test runner has set, NO_COLOR and LC_ALL are the
    // launch's to choose.
    const std::string env =
        "env -u NO_COLOR -u LC_ALL -u LC_CTYPE "
        "TERM=tmux-256color " +
        launch.environment;
    std::string command;
    if (launch.interactiveShell) {
      command = env + " PS1='" + shellPrompt +
                "' HISTFILE=/dev/null bash --norc --noprofile -i";
    } else {
      std::ofstream script(dir_.path() / "run.sh");
      // The shell shares the pane's process group: Ctrl-C must not end it
      // before it has reported.
      script << "trap true INT QUIT\n"
             << "a=$(stty -g)\n"
             << "'" << VANTREL_BINARY << "' " << launch.arguments
             << " 2>stderr.txt\n"
             << "rc=$?\n"
             << "b=$(stty -g)\n"
             << "if [ \"$a\" = \"$b\" ]; then echo TTY=same; else echo "
                "TTY=changed; fi\n"
             << "echo EXIT=$rc\n"
             << "exec sleep 600\n";
      command = env + " sh run.sh";
    }
    Tmux("new-session -d -x " + std::to_string(launch.columns) + " -y " +
         std::to_string(launch.rows) + " -c '" + dir_.path().string() + "' \"" +
         command + "\"");
  }
  ~Pane() { Tmux("kill-server"); }

  const fs::path& dir() const { return dir_.path(); }

  void SendKeys(const std::string& keys) { Tmux("send-keys " + keys); }
  // The bytes of file, as a terminal sends a paste.
  void Paste(const fs::path& file) {
    Tmux("load-buffer " + Quoted(file.string()));
    Tmux("paste-buffer -d -r");
  }
  // Text typed as it stands, then Enter.
  void Type(const std::string& line) {
    Tmux("send-keys -l " + Quoted(line));
    Tmux("send-keys Enter");
  }

  void Resize(int columns, int rows) {
    Tmux("resize-window -x " + std::to_string(columns) + " -y " +
         std::to_string(rows));
  }

  // The pane as text, one string a row; escapes adds the colour codes,
  // history the lines scrolled off the top.
  std::vector<std::string> Capture(bool escapes = false, bool history = false) {
    std::vector<std::string> rows = Lines(Output(
        TmuxCommand(std::string("capture-pane -p") + (escapes ? " -e" : "") +
                    (history ? " -S -100" : ""))));
    if (!history && rows.size() < 25) rows.resize(25);
    return rows;
  }

  std::string Screen() {
    std::string text;
    for (const std::string& row : Capture()) text += row + "\n";
    return text;
  }

  // Polls until ready() holds, for at most the deadline.
  bool WaitFor(const std::function<bool()>& ready) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (std::chrono::steady_clock::now() < end) {
      if (ready()) return true;
      std::this_thread::sleep_for(50ms);
    }
    return ready();
  }

  bool WaitForText(const std::string& text) {
    const bool found =
        WaitFor([&] { return Screen().find(text) != std::string::npos; });
    EXPECT_TRUE(found) << "no \"" << text << "\" on the screen:\n" << Screen();
    return found;
  }

  // Waits for the end of the run: the script's EXIT line.
  std::string WaitForEnd() {
    std::string exit;
    WaitFor([&] {
      for (const std::string& row : Capture()) {
        if (row.starts_with("EXIT=")) exit = row;
      }
      return !exit.empty();
    });
    EXPECT_FALSE(exit.empty()) << "the program did not end:\n" << Screen();
    return exit;
  }

  // Waits until the interactive shell's prompt is the last line shown.
  bool WaitForPrompt() {
    const bool found = WaitFor([&] {
      std::vector<std::string> rows = Capture();
      while (!rows.empty() && rows.back().empty()) rows.pop_back();
      // capture-pane drops the blank that ends the prompt.
      return !rows.empty() && rows.back() + " " == shellPrompt;
    });
    EXPECT_TRUE(found) << "no shell prompt:\n" << Screen();
    return found;
  }

  bool CursorVisible() {
    return Output(TmuxCommand("display-message -p '#{cursor_flag}'")) == "1\n";
  }

  // The process the pane's shell runs: the program; 0 if there is none.
  pid_t Program() {
    const std::string shell =
        Output(TmuxCommand("display-message -p '#{pane_pid}'"));
    const std::string children = ReadFile(
        "/proc/" + std::to_string(std::atoi(shell.c_str())) + "/task/" +
        std::to_string(std::atoi(shell.c_str())) + "/children");
    return std::atoi(children.c_str());
  }

  // Whether the program has path open.
  bool Holds(const fs::path& path) {
    const fs::path fds = "/proc/" + std::to_string(Program()) + "/fd";
    std::error_code error;
    for (const auto& fd : fs::directory_iterator(fds, error)) {
      if (fs::read_symlink(fd.path(), error) == path) return true;
    }
    return false;
  }

  // The pane's terminal device.
  std::string Tty() {
    std::string tty = Output(TmuxCommand("display-message -p '#{pane_tty}'"));
    if (!tty.empty() && tty.back() == '\n') tty.pop_back();
    return tty;
  }

 private:
  std::string TmuxCommand(const std::string& command) const {
    return "env LANG=C.UTF-8 tmux -L " + socket_ + " -f /dev/null " + command +
           " 2>/dev/null";
  }
  void Tmux(const std::string& command) const {
    (void)std::system(TmuxCommand(command).c_str());
  }

  TempDir dir_;
  std::string socket_;
};

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
      .count();
}

std::u32string Trimmed(std::u32string row) {
  row.erase(row.find_last_not_of(U' ') + 1);
  return row;
}

// The 52 rows of a picture's art, "#" a dot.
std::vector<std::string> Art(const std::string& set, const std::string& file) {
  std::ifstream in(fs::path(VANTREL_ART) / set / file);
  std::vector<std::string> rows;
  for (std::string row; std::getline(in, row);) {
    if (!row.empty() && row.back() == '\r') row.pop_back();
    rows.push_back(row);
  }
  EXPECT_EQ(rows.size(), 52u) << set << "/" << file;
  return rows;
}

// One label as the printer must get it: each band four dot rows, the top
// row the highest bit, and the text beside bands 2, 6 and 10.
std::string Label(const std::vector<std::string>& art,
                  const std::vector<std::string>& lines) {
  std::string out = "\r\n\r\n\r\n";
  for (int band = 0; band < 13; ++band) {
    out += "\x1bLX";
    out += '\0';
    for (int column = 0; column < 88; ++column) {
      int value = 0;
      for (int j = 0; j < 4; ++j) {
        if (art[static_cast<size_t>(4 * band + j)]
               [static_cast<size_t>(column)] == '#')
          value |= 0x80 >> j;
      }
      out += static_cast<char>(value);
    }
    const int line = band == 1 ? 0 : band == 5 ? 1 : band == 9 ? 2 : -1;
    if (line >= 0 && line < static_cast<int>(lines.size()) &&
        !lines[static_cast<size_t>(line)].empty())
      out +=
          "\x1b"
          "E    " +
          lines[static_cast<size_t>(line)] +
          "\x1b"
          "F";
    out += "\r\n";
  }
  return out + "\r\n\r\n";
}

class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override { VANTREL_NEED_PROGRAM("tmux"); }
};

TEST_F(EndToEnd, TitleScreenThenPrinterResetAndEscEnds) {
  Pane pane("");
  ASSERT_TRUE(pane.WaitForText("Press any key to continue"));

  const std::u32string indent(27, U' ');
  const std::u32string line(22, U'\u2550');
  std::vector<std::u32string> expected(25);
  expected[0] = indent + U'\u2554' + line + U'\u2557';
  expected[1] =
      indent + U"\u2551 Vantrel v1.0" + std::u32string(9, U' ') + U'\u2551';
  expected[2] = indent + U'\u255A' + line + U'\u255D';
  expected[22] = U"        Press any key to continue";
  const std::vector<std::string> rows = pane.Capture();
  for (int row = 0; row < 25; ++row) {
    EXPECT_EQ(Trimmed(Utf32(rows[row])), expected[row]) << "row " << row + 1;
  }
  EXPECT_TRUE(ReadFile(pane.dir() / "LPT1.PRN").empty())
      << "the printer is reset only after the key";

  pane.SendKeys("x");
  EXPECT_TRUE(pane.WaitFor(
      [&] { return ReadFile(pane.dir() / "LPT1.PRN").size() >= 2; }));
  EXPECT_EQ(ReadFile(pane.dir() / "LPT1.PRN"), "\x1b@");

  pane.SendKeys("Escape");
  EXPECT_EQ(pane.WaitForEnd(), "EXIT=0");
  EXPECT_NE(pane.Screen().find("TTY=same"), std::string::npos);
  EXPECT_TRUE(pane.CursorVisible());
}

TEST_F(EndToEnd, OutOfPaperBoxIsRedOverTheTitleAndQuitEnds) {
  Pane pane("--printer /dev/full");
  ASSERT_TRUE(pane.WaitForText("Press any key to continue"));
  pane.SendKeys("Enter");
  ASSERT_TRUE(pane.WaitForText("OUT OF PAPER"));

  const std::vector<std::string> rows = pane.Capture();
  EXPECT_EQ(Utf32(rows[9]).substr(24, 30), U"         OUT OF PAPER         ");
  EXPECT_EQ(Utf32(rows[14]).substr(24, 30), U"    Quit    goto Main menu    ");
  EXPECT_NE(rows[1].find("Vantrel v1.0"), std::string::npos);
  EXPECT_NE(rows[22].find("Press any key to continue"), std::string::npos);
  // Black on red: 30 and 41 in the pane's colour codes.
  const std::vector<std::string> coloured = pane.Capture(true);
  for (int row = 7; row <= 17; ++row) {
    EXPECT_NE(coloured[row].find("41m"), std::string::npos)
        << "row " << row + 1 << ": " << coloured[row];
  }
  EXPECT_EQ(coloured[1].find("41m"), std::string::npos);

  pane.SendKeys("q");
  EXPECT_EQ(pane.WaitForEnd(), "EXIT=0");
  EXPECT_NE(pane.Screen().find("TTY=same"), std::string::npos);
  EXPECT_TRUE(pane.CursorVisible());
  // The title screen stays above the end, without the box it had put back.
  std::string all;
  for (const std::string& row : pane.Capture(false, true)) all += row + "\n";
  const size_t title = all.find("Vantrel v1.0");
  const size_t press = all.find("Press any key to continue");
  const size_t exit = all.find("EXIT=0");
  EXPECT_TRUE(title < press && press < exit) << all;
  EXPECT_EQ(all.find("OUT OF PAPER"), std::string::npos) << all;
}

TEST_F(EndToEnd, MonochromeBoxIsReverseVideo) {
  Pane pane(Launch{"--printer /dev/full", 80, 25, "LANG=C.UTF-8 NO_COLOR=1"});
  ASSERT_TRUE(pane.WaitForText("Press any key to continue"));
  pane.SendKeys("Enter");
  ASSERT_TRUE(pane.WaitForText("OUT OF PAPER"));

  const std::vector<std::string> coloured = pane.Capture(true);
  for (int row = 7; row <= 17; ++row) {
    EXPECT_NE(coloured[row].find("\x1b[7m"), std::string::npos)
        << "row " << row + 1 << ": " << coloured[row];
  }
  for (const std::string& row : coloured) {
    EXPECT_EQ(row.find("41m"), std::string::npos) << row;
  }
  // The hot keys stand out in normal video: Q of Quit right after a reset.
  EXPECT_NE(coloured[14].find("m\x1b[39m\x1b[49mQ\x1b[7muit"),
            std::string::npos)
      << coloured[14];

  pane.SendKeys("q");
  EXPECT_EQ(pane.WaitForEnd(), "EXIT=0");
  EXPECT_NE(pane.Screen().find("TTY=same"), std::string::npos);
}

// Without a UTF-8 locale only ASCII goes out; frames come from the
// terminal's own line-drawing set (shift-out, then the VT100 letters).
TEST_F(EndToEnd, FramesInLineDrawingWithoutUtf8) {
  Pane pane(Launch{"", 80, 25, "LANG=C"});
  ASSERT_TRUE(pane.WaitForText("Press any key to continue"));
  const std::vector<std::string> rows = pane.Capture(true);
  const std::string line(22, 'q');
  // tmux puts the shift-in back lazily, so only the shift-out is placed.
  EXPECT_NE(rows[0].find("\x0el" + line + "k"), std::string::npos) << rows[0];
  EXPECT_NE(rows[1].find("\x0ex\x0f Vantrel v1.0"), std::string::npos)
      << rows[1];
  EXPECT_NE(rows[2].find("\x0em" + line + "j"), std::string::npos) << rows[2];
  for (const std::string& row : rows) {
    for (unsigned char c : row) EXPECT_LT(c, 0x80) << row;
  }
  pane.SendKeys("C-c");
  EXPECT_EQ(pane.WaitForEnd(), "EXIT=130");
}

TEST_F(EndToEnd, UnknownTerminalTypeRunsAsAnXterm) {
  Pane pane(Launch{"", 80, 25, "LANG=C.UTF-8 TERM=vantrel-no-such-terminal"});
  ASSERT_TRUE(pane.WaitForText("Press any key to continue"));
  EXPECT_NE(pane.Capture()[0].find("\u2554\u2550"), std::string::npos);
  pane.SendKeys("x");
  ASSERT_TRUE(pane.WaitForText("ENTER Letter"));
  pane.SendKeys("Escape");
  EXPECT_EQ(pane.WaitForEnd(), "EXIT=0");
  EXPECT_NE(pane.Screen().find("TTY=same"), std::string::npos);
}

// An escape sequence that never ends, megabytes of it, is dropped as it
// comes: the keys after it are taken at once, and none of it is typed.
TEST_F(EndToEnd, AFloodOfAnUnendingSequenceLeavesTheKeyboardWorking) {
  Pane pane("");
  ASSERT_TRUE(pane.WaitForText("Press any key to continue"));
  const fs::path flood = pane.dir() / "flood";
  std::ofstream(flood, std::ios::binary)
      << "\x1b[" << std::string(4 << 20, '7') << "~";
  const auto start = std::chrono::steady_clock::now();
  pane.Paste(flood);
  pane.SendKeys("x");
  ASSERT_TRUE(pane.WaitForText("ENTER Letter"));
  std::cout << "[ measured ] 4 MiB flood and a key taken in "
            << SecondsSince(start) << " s\n";
  EXPECT_EQ(pane.Screen().find('7'), std::string::npos) << pane.Screen();
  pane.SendKeys("Escape");
  EXPECT_EQ(pane.WaitForEnd(), "EXIT=0");
}

TEST_F(EndToEnd, TerminalWithoutCursorAddressingIsRefused) {
  Pane pane(Launch{"", 80, 25, "LANG=C.UTF-8 TERM=dumb"});
  EXPECT_EQ(pane.WaitForEnd(), "EXIT=1");
  EXPECT_NE(pane.Screen().find("TTY=same"), std::string::npos);
  EXPECT_EQ(ReadFile(pane.dir() / "stderr.txt"),
            "vantrel: the terminal type 'dumb' cannot place the cursor, which "
            "the screen needs; set TERM=xterm-256color\n");
  EXPECT_FALSE(fs::exists(pane.dir() / "LPT1.PRN"));
}

// Ctrl-C, SIGTERM and a hang-up end the run with 128 + the signal, the
// terminal as it was. How long the end took is printed, not judged.
TEST_F(EndToEnd, SignalsEndWithTheirCodeAndRestore) {
  const struct {
    std::string how;  // keys, or a signal for kill
    bool key;
    std::string exit;
  } cases[] = {
      {"C-c", true, "EXIT=130"},
      {"TERM", false, "EXIT=143"},
      {"HUP", false, "EXIT=129"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    Pane pane("");
    ASSERT_TRUE(pane.WaitForText("Press any key to continue"));
    const auto start = std::chrono::steady_clock::now();
    if (c.key) {
      pane.SendKeys(c.how);
    } else {
      pid_t program = 0;
      ASSERT_TRUE(pane.WaitFor([&] { return (program = pane.Program()) > 0; }));
      const std::string kill = "kill -" + c.how + " " + std::to_string(program);
      ASSERT_EQ(std::system(kill.c_str()), 0);
    }
    EXPECT_EQ(pane.WaitForEnd(), c.exit);
    std::cout << "[ measured ] " << c.how << ": ended after "
              << SecondsSince(start) << " s\n";
    EXPECT_NE(pane.Screen().find("TTY=same"), std::string::npos);
    EXPECT_TRUE(pane.CursorVisible());
  }
}

// Below 80 x 25 a notice stands in for the screen and the program waits
// where it is; keys typed meanwhile are kept for it. Back at full size the
// screen is exactly as it was.
TEST_F(EndToEnd, TooSmallTerminalWaitsWithANotice) {
  Pane pane("", 70, 20);
  ASSERT_TRUE(pane.WaitForText(
      "Vantrel needs a terminal of 80 x 25; this one is 70 x 20."));

  pane.Resize(80, 25);
  ASSERT_TRUE(pane.WaitForText("Press any key to continue"));
  const std::vector<std::string> title = pane.Capture(true);
  EXPECT_NE(title[1].find("Vantrel v1.0"), std::string::npos);

  pane.Resize(60, 30);
  ASSERT_TRUE(pane.WaitForText("this one is 60 x 30."));
  pane.Resize(80, 25);
  EXPECT_TRUE(pane.WaitFor([&] { return pane.Capture(true) == title; }))
      << pane.Screen();

  pane.Resize(79, 25);
  ASSERT_TRUE(pane.WaitForText("this one is 79 x 25."));
  pane.SendKeys("x");
  // The notice for a size given after the key: the program has been
  // through its wait with the key there, and held on.
  pane.Resize(78, 25);
  ASSERT_TRUE(pane.WaitForText("this one is 78 x 25."));
  EXPECT_EQ(ReadFile(pane.dir() / "LPT1.PRN"), "") << "the program went on";
  pane.Resize(80, 25);
  ASSERT_TRUE(pane.WaitForText("ENTER Letter"));
  EXPECT_EQ(ReadFile(pane.dir() / "LPT1.PRN"), "\x1b@");

  pane.SendKeys("Escape");
  EXPECT_EQ(pane.WaitForEnd(), "EXIT=0");
  EXPECT_NE(pane.Screen().find("TTY=same"), std::string::npos);
}

// A FIFO nobody reads times out after --printer-timeout; once a reader is
// there, Retry sends the printer reset again and the program goes on.
TEST_F(EndToEnd, FifoPrinterTimesOutThenRetryGoesOn) {
  Pane pane(
      Launch{.arguments = "--printer lpt --printer-timeout 1", .fifo = "lpt"});
  const fs::path fifo = pane.dir() / "lpt";
  ASSERT_TRUE(pane.WaitForText("Press any key to continue"));
  const auto start = std::chrono::steady_clock::now();
  pane.SendKeys("x");
  ASSERT_TRUE(pane.WaitForText("DEVICE TIMEOUT"));
  std::cout << "[ measured ] time-out box after " << SecondsSince(start)
            << " s\n";

  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  std::string received;
  std::atomic<bool> stop{false};
  std::thread reading([&] {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!stop && std::chrono::steady_clock::now() < end) {
      char bytes[64];
      const ssize_t n = read(reader, bytes, sizeof bytes);
      if (n > 0) {
        received.append(bytes, static_cast<size_t>(n));
      } else {
        std::this_thread::sleep_for(10ms);
      }
    }
  });
  pane.SendKeys("r");
  EXPECT_TRUE(pane.WaitForText("ENTER Letter"));
  pane.SendKeys("Escape");
  EXPECT_EQ(pane.WaitForEnd(), "EXIT=0");
  stop = true;
  reading.join();
  close(reader);
  EXPECT_EQ(received, "\x1b@");
}

// A printer that keeps the program waiting does not keep Ctrl-C out: the
// run ends long before the printer's time-out would. The printer is a FIFO
// whose reader has a full pipe and takes nothing.
TEST_F(EndToEnd, CtrlCEndsAWaitForThePrinter) {
  Pane pane(
      Launch{.arguments = "--printer lpt --printer-timeout 60", .fifo = "lpt"});
  const fs::path fifo = pane.dir() / "lpt";
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  {
    const int filler = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(filler, 0);
    const std::string block(4096, 'f');
    while (write(filler, block.data(), block.size()) > 0) {
    }
    close(filler);
  }
  ASSERT_TRUE(pane.WaitForText("Press any key to continue"));
  pane.SendKeys("x");
  // Holding the FIFO, the program writes to a full pipe: it waits.
  ASSERT_TRUE(pane.WaitFor([&] { return pane.Holds(fifo); }));
  const auto start = std::chrono::steady_clock::now();
  pane.SendKeys("C-c");
  EXPECT_EQ(pane.WaitForEnd(), "EXIT=130");
  std::cout << "[ measured ] ended " << SecondsSince(start)
            << " s after Ctrl-C\n";
  EXPECT_NE(pane.Screen().find("TTY=same"), std::string::npos);
  close(reader);
}

// A print command gets the run when the program ends; the start-up reset
// alone is no job.
TEST_F(EndToEnd, PrinterCommandGetsNoJobForTheResetAlone) {
  Pane pane("--printer-command sh -c 'cat > out.bin'");
  ASSERT_TRUE(pane.WaitForText("Press any key to continue"));
  pane.SendKeys("x");
  ASSERT_TRUE(pane.WaitForText("ENTER Letter"));
  pane.SendKeys("Escape");
  EXPECT_EQ(pane.WaitForEnd(), "EXIT=0");
  EXPECT_FALSE(fs::exists(pane.dir() / "out.bin"));
  EXPECT_FALSE(fs::exists(pane.dir() / "LPT1.PRN"));
}

// A: is the sample library beside the program.
// From the title screen to the selection screen of drive (its current
// directory); false, with the failure noted, if a screen does not come.
bool ToSelection(Pane& pane, const std::string& drive) {
  if (!pane.WaitForText("Press any key to continue")) return false;
  pane.SendKeys("x");
  if (!pane.WaitForText("Graphics Disk is in")) return false;
  pane.SendKeys(drive + " Enter");
  if (!pane.WaitForText("<RETURN> for current path")) return false;
  pane.SendKeys("Enter");
  return pane.WaitForText("Select Graphic file name");
}

TEST_F(EndToEnd, DriveAHoldsTheSampleLibrary) {
  Pane pane("");
  ASSERT_TRUE(ToSelection(pane, "A"));
  for (const std::string name :
       {"HOME    .DAT", "NATURE  .DAT", "SHAPES  .SHP"}) {
    ASSERT_TRUE(pane.WaitForText(name));
    pane.SendKeys("Down");
  }
  pane.SendKeys("Escape");
  EXPECT_FALSE(pane.WaitForEnd().empty());
}

// From the title screen through the job questions for NATURE.DAT from its
// fourth picture on, with the two Y/N answers and the label count given.
void ToLabelCount(Pane& pane, const std::string& samePicture,
                  const std::string& sameName, const std::string& count) {
  ASSERT_TRUE(ToSelection(pane, "a"));
  pane.SendKeys("Down Enter");
  ASSERT_TRUE(pane.WaitForText("NATURE.DAT contains  5  Pictures"));
  pane.SendKeys("4 Enter");
  ASSERT_TRUE(pane.WaitForText("USE SAME PICTURE ON EACH LABEL"));
  pane.SendKeys(samePicture);
  ASSERT_TRUE(pane.WaitForText("USE SAME NAME ON EACH LABEL"));
  pane.SendKeys(sameName);
  ASSERT_TRUE(pane.WaitForText("Enter number of labels to print"));
  pane.SendKeys(count + " Enter");
}

// A whole job with the sample library; the labels' bytes are checked
// against bands worked out here from the pictures' text art, not by the
// program's own conversion.
TEST_F(EndToEnd, ThreeLabelsWithChangingPicturesAndTypedText) {
  Pane pane("");
  ToLabelCount(pane, "n", "n", "3");
  const std::vector<std::vector<std::string>> text = {
      {"Ada Lovelace", "12 St James Square", "London"},
      {"Alan Turing", "Bletchley Park", ""},
      {"Grace Hopper", "", "Arlington VA"}};
  for (size_t label = 0; label < text.size(); ++label) {
    ASSERT_TRUE(
        pane.WaitForText("For label number  " + std::to_string(label + 1)));
    for (const std::string& line : text[label]) {
      if (!line.empty()) pane.SendKeys("-l '" + line + "'");
      pane.SendKeys("Enter");
    }
  }
  EXPECT_EQ(pane.WaitForEnd(), "EXIT=0");

  const std::string expected =
      "\x1b@\x1b\x41\x04" + Label(Art("NATURE.dat", "04-boat.txt"), text[0]) +
      Label(Art("NATURE.dat", "05-cat.txt"), text[1]) +
      Label(Art("NATURE.dat", "01-tree.txt"), text[2]);
  EXPECT_EQ(ReadFile(pane.dir() / "LPT1.PRN"), expected);
}

// From the title screen to the text of count labels of NATURE.DAT from its
// fourth picture on, each with the same text.
void ToLabelText(Pane& pane, const std::string& count) {
  ToLabelCount(pane, "y", "y", count);
  ASSERT_TRUE(pane.WaitForText("ENTER  3  LINES OF INFORMATION"));
}

// Labels of NATURE.DAT's fourth picture with the same typed text, up to
// the program's end.
void PrintLabels(Pane& pane, int count) {
  ToLabelText(pane, std::to_string(count));
  pane.SendKeys("-l 'Ada Lovelace'");
  pane.SendKeys("Enter Enter Enter");
}

// Esc typed while a label is being printed ends the run after that label,
// however fast the printer takes the rest. The printer is a FIFO with a
// one-page pipe: the program waits in the middle of a label until the pipe
// is read, the time-out box shows where, and Esc is typed after Retry,
// within the time-out (long enough that a loaded machine still gets the
// key queued before the box could come back).
TEST_F(EndToEnd, EscTypedDuringALabelEndsTheRunAfterThatLabel) {
  Pane pane(
      Launch{.arguments = "--printer lpt --printer-timeout 6", .fifo = "lpt"});
  const fs::path fifo = pane.dir() / "lpt";
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  ASSERT_GE(fcntl(reader, F_SETPIPE_SZ, 4096), 0);
  ToLabelText(pane, "10");
  pane.SendKeys("Enter Enter Enter");
  ASSERT_TRUE(pane.WaitForText("DEVICE TIMEOUT"));

  const std::string start = "\x1b@\x1b\x41\x04";
  const std::string label = Label(Art("NATURE.dat", "04-boat.txt"), {});
  int waiting = 0;
  ASSERT_EQ(ioctl(reader, FIONREAD, &waiting), 0);
  const size_t during =
      (static_cast<size_t>(waiting) - start.size()) / label.size() + 1;
  ASSERT_LT(during, 10u);
  pane.SendKeys("r");
  ASSERT_TRUE(pane.WaitFor([&] {
    return pane.Screen().find("DEVICE TIMEOUT") == std::string::npos;
  }));
  // Back in the wait for the printer, the program reads no key: the Esc
  // stays in the terminal's queue until the label is done.
  pane.SendKeys("Escape");
  const int tty = open(pane.Tty().c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(tty, 0);
  ASSERT_TRUE(pane.WaitFor([&] {
    int queued = 0;
    return ioctl(tty, FIONREAD, &queued) == 0 && queued > 0;
  }));
  close(tty);

  std::string received;
  pollfd in{reader, POLLIN, 0};
  for (;;) {
    if (poll(&in, 1, static_cast<int>(deadline / 1ms)) != 1) break;
    char bytes[4096];
    const ssize_t n = read(reader, bytes, sizeof bytes);
    if (n <= 0) break;  // the program let go of the printer
    received.append(bytes, static_cast<size_t>(n));
  }
  close(reader);
  EXPECT_EQ(pane.WaitForEnd(), "EXIT=0");
  std::string expected = start;
  for (size_t n = 0; n < during; ++n) expected += label;
  EXPECT_EQ(received.size(), expected.size())
      << "Esc came during label " << during;
  EXPECT_TRUE(received == expected);
}

// The command fails the job when the program ends: the box comes before
// the end, Retry runs it again with the whole run, Quit keeps the job and
// says where it is; the exit code never claims a job that was not printed.
TEST_F(EndToEnd, PrintCommandThatFailsShowsTheBoxAtTheEnd) {
  for (const bool retry : {true, false}) {
    SCOPED_TRACE(retry ? "Retry" : "Quit");
    // The spool file in the pane's own folder.
    Pane pane(Launch{"--printer-command sh -c '[ -e ok ] && cat > out.bin'", 80,
                     25, "LANG=C.UTF-8 TMPDIR=."});
    PrintLabels(pane, 1);
    ASSERT_TRUE(pane.WaitForText("DEVICE I/O ERROR"));
    EXPECT_FALSE(fs::exists(pane.dir() / "out.bin"));
    if (retry) {
      std::ofstream(pane.dir() / "ok") << "";
      pane.SendKeys("r");
      EXPECT_EQ(pane.WaitForEnd(), "EXIT=0");
      const std::string job = ReadFile(pane.dir() / "out.bin");
      EXPECT_TRUE(job.starts_with("\x1b@\x1b\x41\x04")) << job.size();
      EXPECT_GT(job.size(), 1000u);
      EXPECT_EQ(ReadFile(pane.dir() / "stderr.txt"),
                "vantrel: " + std::to_string(job.size()) +
                    " bytes sent to sh -c '[ -e ok ] && cat > out.bin', "
                    "which exited with status 0\n");
    } else {
      pane.SendKeys("q");
      EXPECT_EQ(pane.WaitForEnd(), "EXIT=1");
      EXPECT_FALSE(fs::exists(pane.dir() / "out.bin"));
      const std::string said = ReadFile(pane.dir() / "stderr.txt");
      const std::string mark = "is kept in ";
      const size_t at = said.find(mark);
      ASSERT_NE(at, std::string::npos) << said;
      const fs::path kept = said.substr(
          at + mark.size(), said.find(".prn", at) + 4 - at - mark.size());
      EXPECT_EQ(kept.parent_path(), pane.dir());
      EXPECT_TRUE(ReadFile(kept).starts_with("\x1b@\x1b\x41")) << said;
    }
  }
}

// Under a file-size limit the output that does not fit brings up the box
// at once, in the label where it failed, and the file holds whole outputs
// only; the line on standard error says how far it got.
TEST_F(EndToEnd, PrinterFileUnderASizeLimitShowsTheBoxAtTheOutput) {
  Launch launch;
  launch.interactiveShell = true;
  Pane pane(launch);
  ASSERT_TRUE(pane.WaitForPrompt());
  pane.Type(std::string("ulimit -f 4; '") + VANTREL_BINARY +
            "' --printer out.prn 2>err.txt; echo EXIT=$?");
  PrintLabels(pane, 5);
  ASSERT_TRUE(pane.WaitForText("DEVICE I/O ERROR"));
  const std::string label =
      Label(Art("NATURE.dat", "04-boat.txt"), {"Ada Lovelace", "", ""});
  std::string expected = "\x1b@\x1b\x41\x04";
  for (int i = 0; i < 5; ++i) expected += label;
  const std::string written = ReadFile(pane.dir() / "out.prn");
  EXPECT_LT(written.size(), 4096u);
  EXPECT_GT(written.size(), 5 + 3 * label.size());
  EXPECT_TRUE(expected.starts_with(written)) << written.size();

  pane.SendKeys("q");
  EXPECT_TRUE(pane.WaitForText("EXIT="));
  EXPECT_EQ(ReadFile(pane.dir() / "out.prn"), written);
  EXPECT_EQ(ReadFile(pane.dir() / "err.txt"),
            "vantrel: writing to the printer file out.prn failed: " +
                std::string(std::strerror(EFBIG)) + " (" +
                std::to_string(written.size()) + " bytes had been sent)\n");
}

// Stopped from outside while a shell put its own terminal modes back: when
// continued, the program takes its keys one by one again.
TEST_F(EndToEnd, StoppedAndContinuedFromOutsideTakesKeysAgain) {
  Pane pane("");
  ASSERT_TRUE(pane.WaitForText("Press any key to continue"));
  pid_t program = 0;
  ASSERT_TRUE(pane.WaitFor([&] { return (program = pane.Program()) > 0; }));
  ASSERT_EQ(kill(program, SIGSTOP), 0);
  const std::string sane = "stty -F " + pane.Tty() + " sane";
  ASSERT_EQ(std::system(sane.c_str()), 0);
  ASSERT_EQ(kill(program, SIGCONT), 0);
  // Taken back: the program's own modes, without line editing.
  const std::string modes = "stty -F " + pane.Tty() + " -a";
  ASSERT_TRUE(pane.WaitFor(
      [&] { return Output(modes).find("-icanon") != std::string::npos; }));
  pane.SendKeys("x");  // no Enter: line mode would hold it back
  EXPECT_TRUE(pane.WaitForText("ENTER Letter"));
  pane.SendKeys("Escape");
  EXPECT_EQ(pane.WaitForEnd(), "EXIT=0");
  EXPECT_NE(pane.Screen().find("TTY=same"), std::string::npos);
}

// Ctrl-Z under a shell with job control: the shell's prompt comes back on
// a sane terminal; fg brings the screen back as it was.
TEST_F(EndToEnd, CtrlZSuspendsAndFgRedraws) {
  if (std::system("command -v bash >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "bash is not installed";
  }
  Launch launch;
  launch.interactiveShell = true;
  Pane pane(launch);
  ASSERT_TRUE(pane.WaitForPrompt());
  pane.Type(std::string("a=$(stty -g); '") + VANTREL_BINARY + "'");
  ASSERT_TRUE(pane.WaitForText("Press any key to continue"));
  const std::vector<std::string> title = pane.Capture(true);

  pane.SendKeys("C-z");
  ASSERT_TRUE(pane.WaitForText("Stopped"));
  ASSERT_TRUE(pane.WaitForPrompt());
  EXPECT_TRUE(pane.CursorVisible());
  pane.Type("[ \"$a\" = \"$(stty -g)\" ] && echo TTY=same || echo TTY=changed");
  EXPECT_TRUE(pane.WaitForText("TTY=same"));

  pane.Type("fg");
  EXPECT_TRUE(pane.WaitFor([&] { return pane.Capture(true) == title; }))
      << pane.Screen();

  pane.SendKeys("x");
  ASSERT_TRUE(pane.WaitForText("ENTER Letter"));
  pane.SendKeys("Escape");
  ASSERT_TRUE(pane.WaitForPrompt());
  pane.Type("echo EXIT=$?; [ \"$a\" = \"$(stty -g)\" ] && echo TTY=back");
  EXPECT_TRUE(pane.WaitForText("EXIT=0"));
  EXPECT_TRUE(pane.WaitForText("TTY=back"));
}

// A printer named NAME.pdf gets the run as the printer would print it, put
// in place when the program ends; no printer bytes are written anywhere.
TEST_F(EndToEnd, APrinterNamedPdfGetsTheRunRendered) {
  Pane pane("--printer labels.pdf");
  PrintLabels(pane, 2);
  EXPECT_EQ(pane.WaitForEnd(), "EXIT=0");
  const fs::path pdf = pane.dir() / "labels.pdf";
  EXPECT_EQ(ReadFile(pdf).substr(0, 5), "%PDF-");
  EXPECT_FALSE(fs::exists(pane.dir() / "LPT1.PRN"));
  if (std::system("command -v pdftotext >/dev/null 2>&1") != 0) return;
  std::vector<std::string> text;
  for (const std::string& line :
       Lines(Output("pdftotext '" + pdf.string() + "' -"))) {
    if (line.find_first_not_of(" \f") != std::string::npos) {
      text.push_back(line);
    }
  }
  EXPECT_EQ(text, (std::vector<std::string>{"Ada Lovelace", "Ada Lovelace"}));
}

// The terminal sends the accented letters as UTF-8; --plain-letters spells
// them as they are typed, so the field and the label hold the same text.
TEST_F(EndToEnd, PlainLettersSpellWhatIsTypedIntoTheField) {
  Pane pane("--plain-letters");
  ToLabelText(pane, "1");
  pane.SendKeys("-l 'Zo\xC3\xAB M\xC3\xBCller'");
  ASSERT_TRUE(pane.WaitForText("Zoe Mueller"));
  pane.SendKeys("Enter Enter Enter");
  EXPECT_EQ(pane.WaitForEnd(), "EXIT=0");
  EXPECT_EQ(ReadFile(pane.dir() / "LPT1.PRN"),
            "\x1b@\x1b\x41\x04" +
                Label(Art("NATURE.dat", "04-boat.txt"), {"Zoe Mueller"}));
}

// Options are settled before the screen is touched, with no terminal at
// all: the parser's cases are in-process; here, what reaches which stream
// and the exit codes.
TEST(CommandLine, OptionsAndTheirErrors) {
  const struct {
    std::string arguments;
    int exitCode;
    std::string out;  // expected start of standard output
    std::string err;  // expected in standard error
  } cases[] = {
      {"--help", 0, "Usage: vantrel", ""},
      {"--version", 0, "vantrel (Vantrel) 1.0", ""},
      {"--bogus", 2, "",
       "vantrel: unrecognized option '--bogus'\n"
       "Try 'vantrel --help' for more information.\n"},
      {"--printer-timeout 0", 2, "", "vantrel: invalid printer time-out '0'"},
      // C1 controls, raw and in UTF-8, never reach the user's terminal.
      {"--drive \"$(printf 'A\\302\\2332J')\"", 2, "",
       "vantrel: invalid drive mapping 'A?2J'"},
      {"\"$(printf '\\233')2J\"", 2, "", "unexpected argument '?2J'"},
      {"", 1, "", "vantrel: needs a terminal"},
      {"--drive a=/tmp --printer /dev/null --printer-timeout=30", 1, "",
       "vantrel: needs a terminal"},
  };
  const TempDir dir;
  const fs::path out = dir.path() / "out", err = dir.path() / "err";
  for (const auto& c : cases) {
    const std::string command = "'" + std::string(VANTREL_BINARY) + "' " +
                                c.arguments + " </dev/null >'" + out.string() +
                                "' 2>'" + err.string() + "'";
    EXPECT_EQ(ExitStatus(std::system(command.c_str())), c.exitCode)
        << c.arguments;
    EXPECT_TRUE(ReadFile(out).starts_with(c.out))
        << c.arguments << ": " << ReadFile(out);
    if (c.out.empty()) {
      EXPECT_EQ(ReadFile(out), "") << c.arguments;
    }
    EXPECT_NE(ReadFile(err).find(c.err), std::string::npos)
        << c.arguments << ": " << ReadFile(err);
  }
}

// The guide's pictures of the first screens are what a real terminal shows
// after the keys the guide names.
TEST_F(EndToEnd, TheGuidesScreensAreTheTerminals) {
  Pane pane("");
  const auto shows = [&pane](const std::string& name) {
    const std::vector<std::string> expected = guide::ScreenRows(name);
    EXPECT_EQ(expected.size(), 25u) << "no screen " << name << " in the guide";
    std::vector<std::string> rows;
    pane.WaitFor([&] {
      rows = pane.Capture();
      for (std::string& row : rows) row.erase(row.find_last_not_of(' ') + 1);
      return rows == expected;
    });
    EXPECT_EQ(rows, expected) << "the guide's screen " << name;
  };
  shows("title");
  pane.SendKeys("Space");
  pane.SendKeys("A");
  shows("drive");
  pane.SendKeys("Enter");
  shows("path");
  pane.SendKeys("Enter Down");
  shows("select");
  pane.SendKeys("Escape");
  EXPECT_FALSE(pane.WaitForEnd().empty());
}

}  // namespace
}  // namespace vantrel
