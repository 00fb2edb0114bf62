// The built program on a real terminal: tmux runs it in an 80 x 25 pane,
// keys go in with send-keys and the screen comes back with capture-pane.
// Every wait has a deadline, and each test ends its own tmux server.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto deadline = 10s;

bool HaveTmux() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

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

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::u32string Utf32(const std::string& text) {
  std::u32string out;
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t c = length == 1 ? lead : lead & (0x3F >> (length - 1));
    for (int k = 1; k < length && i + k < text.size(); ++k) {
      c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    out += c;
    i += length;
  }
  return out;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class TempDir {
 public:
  TempDir() {
    std::string pattern =
        (fs::temp_directory_path() / "vantrel-e2e-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code error;
    fs::remove_all(path_, error);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// The program in a tmux pane of its own server, started from a small shell
// script that notes whether the tty modes came back and the exit code.
class Pane {
 public:
  explicit Pane(const std::string& arguments, int columns = 80, int rows = 25) {
    static std::atomic<int> count{0};
    socket_ = "vantrel-e2e-" + std::to_string(getpid()) + "-" +
              std::to_string(count++);
    std::ofstream script(dir_.path() / "run.sh");
    // The shell shares the pane's process group: Ctrl-C must not end it
    // before it has reported.
    script << "trap true INT QUIT\n"
           << "a=$(stty -g)\n"
           << "'" << VANTREL_BINARY << "' " << arguments << " 2>stderr.txt\n"
           << "rc=$?\n"
           << "b=$(stty -g)\n"
           << "if [ \"$a\" = \"$b\" ]; then echo TTY=same; else echo "
              "TTY=changed; fi\n"
           << "echo EXIT=$rc\n"
           << "exec sleep 600\n";
    script.close();
    Tmux("new-session -d -x " + std::to_string(columns) + " -y " +
         std::to_string(rows) + " -c '" + dir_.path().string() +
         "' 'env TERM=tmux-256color LANG=C.UTF-8 sh run.sh'");
  }
  ~Pane() { Tmux("kill-server"); }

  const fs::path& dir() const { return dir_.path(); }

  void SendKeys(const std::string& keys) { Tmux("send-keys " + keys); }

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

  bool CursorVisible() {
    return Output(TmuxCommand("display-message -p '#{cursor_flag}'")) == "1\n";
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

std::u32string Trimmed(std::u32string row) {
  row.erase(row.find_last_not_of(U' ') + 1);
  return row;
}

class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  }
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

TEST_F(EndToEnd, SignalKeyEndsWithItsCodeAndRestores) {
  Pane pane("");
  ASSERT_TRUE(pane.WaitForText("Press any key to continue"));
  pane.SendKeys("C-c");
  EXPECT_EQ(pane.WaitForEnd(), "EXIT=130");
  EXPECT_NE(pane.Screen().find("TTY=same"), std::string::npos);
  EXPECT_TRUE(pane.CursorVisible());
}

TEST_F(EndToEnd, RefusesATerminalSmallerThan80By25) {
  Pane pane("", 70, 25);
  EXPECT_EQ(pane.WaitForEnd(), "EXIT=1");
  EXPECT_NE(ReadFile(pane.dir() / "stderr.txt").find("at least 80 x 25"),
            std::string::npos);
}

// Options are settled before the screen is touched, with no terminal at all.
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
       "Try 'vantrel --help'"},
      {"--help=x", 2, "", "vantrel: option '--help' doesn't allow"},
      {"--drive", 2, "", "vantrel: option '--drive' requires an argument"},
      {"--drive 1=/tmp", 2, "", "vantrel: invalid drive mapping '1=/tmp'"},
      {"--drive A", 2, "", "vantrel: invalid drive mapping 'A'"},
      {"--drive A=", 2, "", "vantrel: invalid drive mapping 'A='"},
      {"--drive A=/no/such/dir", 2, "", "not a directory"},
      {"--printer ''", 2, "", "vantrel: --printer needs a path"},
      {"extra", 2, "", "vantrel: unexpected argument 'extra'"},
      {"", 1, "", "vantrel: needs a terminal"},
      {"--drive a=/tmp --printer /dev/null", 1, "",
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

}  // namespace
}  // namespace vantrel
