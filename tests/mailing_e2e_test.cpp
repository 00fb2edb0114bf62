// The built program in its address-list mode: a signal while the printer
// holds it up, and the progress line only on a terminal. Every wait has a
// deadline.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "read_file.h"
#include "scoped_env.h"
#include "shell_argv.h"
#include "temp_dir.h"
#include "test_support.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using namespace vantrel::test;

constexpr int deadlineMs = 10000;

// A folder with the picture set HOME (two pictures) and a list of count
// addresses; removed afterwards.
class MailingRun : public ::testing::Test {
 protected:
  MailingRun() {
    std::ofstream(top_ / "HOME.NAM") << "names\r\n";
    std::ofstream(top_ / "HOME.DAT", std::ios::binary)
        << DatFile({UniformPicture(0x81), UniformPicture(0x42)});
  }

  void WriteList(int count) {
    std::ofstream list(top_ / "list.txt");
    for (int i = 1; i <= count; ++i)
      list << "MEMBER " << i << "\n" << i << " HIGH STREET\n\n";
  }

  static LabelLines Address(int i) {
    return {"MEMBER " + std::to_string(i), std::to_string(i) + " HIGH STREET",
            ""};
  }

  // Starts the program with these options after the list and the set;
  // standard error goes to errFd.
  pid_t Start(const std::vector<std::string>& more, int errFd) {
    std::vector<std::string> words = {
        "--drive",     "A=" + top_.string(),
        "--addresses", (top_ / "list.txt").string(),
        "--set",       "A:HOME.DAT"};
    words.insert(words.end(), more.begin(), more.end());
    return Spawn(words, errFd);
  }

  // Starts the program with these arguments alone.
  static pid_t Spawn(std::vector<std::string> words, int errFd) {
    words.insert(words.begin(), VANTREL_BINARY);
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null",
                                     O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null",
                                     O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, errFd, STDERR_FILENO);
    pid_t pid = -1;
    EXPECT_EQ(
        posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
  }

  // Starts the program with a FIFO for its printer, held open by reader
  // (without blocking) so that it is there from the start; standard error
  // goes to the file err.
  pid_t StartOnFifo(const std::string& timeoutSeconds, int& reader) {
    const fs::path fifo = top_ / "printer";
    EXPECT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    const int err = open((top_ / "err").c_str(), O_WRONLY | O_CREAT, 0600);
    const pid_t pid = Start(
        {"--printer", fifo.string(), "--printer-timeout", timeoutSeconds}, err);
    close(err);
    return pid;
  }

  // The exit status, or -1 when it did not end in time (it is killed).
  static int Wait(pid_t pid) {
    for (int waited = 0; waited < deadlineMs; waited += 10) {
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      poll(nullptr, 0, 10);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
  }

  // Runs the program with these arguments alone; its exit status, with
  // standard error in err.
  int RunWith(const std::vector<std::string>& words, std::string& err) {
    const int errFd =
        open((top_ / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const pid_t pid = Spawn(words, errFd);
    close(errFd);
    const int status = Wait(pid);
    err = ReadFile(top_ / "err");
    return status;
  }

  // The last two lines of standard error: where to go on, and the command.
  std::pair<std::string, std::string> ResumeLines() const {
    std::string text = ReadFile(top_ / "err");
    if (text.ends_with('\n')) text.pop_back();
    const std::string command = text.substr(text.rfind('\n') + 1);
    text.erase(std::min(text.rfind('\n'), text.size()));
    return {text.substr(text.rfind('\n') + 1), command};
  }

  TempDir temp_;
  const fs::path& top_ = temp_.path();
  // The settings are the test's own.
  ScopedEnv config_{"XDG_CONFIG_HOME", (top_ / "config").string()};
};

TEST_F(MailingRun, SettingsAndAHostPathToThePictureSet) {
  WriteList(2);
  fs::create_directories(top_ / "config" / "vantrel");
  const fs::path settings = top_ / "config" / "vantrel" / "settings";
  std::ofstream(settings) << "# kept between runs\nprinter = "
                          << (top_ / "kept.prn").string()
                          << "\nprinter-timeout = 5\n";
  std::string err;
  EXPECT_EQ(RunWith({"--addresses", (top_ / "list.txt").string(), "--set",
                     (top_ / "home.dat").string()},
                    err),
            0)
      << err;
  EXPECT_EQ(err,
            "vantrel: labels 1 to 2 of 2 sent; printer output appended "
            "to " +
                (top_ / "kept.prn").string() + " (" +
                std::to_string(fs::file_size(top_ / "kept.prn")) + " bytes)\n");

  EXPECT_EQ(RunWith({"--addresses", (top_ / "list.txt").string(), "--set",
                     (top_ / "GONE.DAT").string()},
                    err),
            1);
  EXPECT_EQ(err, "vantrel: no picture file " + top_.string() + "/GONE.DAT\n");

  std::ofstream(settings, std::ios::app) << "printer-timout = 5\n";
  EXPECT_EQ(RunWith({"--addresses", (top_ / "list.txt").string(), "--set",
                     (top_ / "HOME.DAT").string()},
                    err),
            2);
  EXPECT_EQ(err, "vantrel: " + settings.string() +
                     ":4: unknown setting 'printer-timout' (a setting is one "
                     "of the long options of vantrel --help, as in "
                     "printer-timeout = 30)\n");
}

// A mailing kept in a section of the settings, its origins shown by
// --check, and a run of it that takes them.
TEST_F(MailingRun, AMailingKeptInASectionOfTheSettings) {
  WriteList(2);
  fs::create_directories(top_ / "config" / "vantrel");
  const fs::path settings = top_ / "config" / "vantrel" / "settings";
  std::ofstream(settings) << "printer = " << (top_ / "kept.prn").string()
                          << "\n[club]\ndrive = A=" << top_.string()
                          << "\nset = A:HOME.DAT\ncopies = 2\n";
  const std::string list = (top_ / "list.txt").string();
  std::string err;
  EXPECT_EQ(RunWith({"--profile", "club", "--addresses", list, "--check"}, err),
            0);
  const std::string file = settings.string();
  EXPECT_EQ(err, "vantrel: drive A=" + top_.string() + " (from " + file +
                     ":3, [club])\n"
                     "vantrel: printer " +
                     (top_ / "kept.prn").string() + " (from " + file +
                     ":1)\n"
                     "vantrel: profile club (from the command line)\n"
                     "vantrel: addresses " +
                     list +
                     " (from the command line)\n"
                     "vantrel: set A:HOME.DAT (from " +
                     file +
                     ":4, [club])\n"
                     "vantrel: copies 2 (from " +
                     file +
                     ":5, [club])\n"
                     "vantrel: check (from the command line)\n"
                     "vantrel: " +
                     list + " makes 4 labels; nothing was sent\n");
  EXPECT_FALSE(fs::exists(top_ / "kept.prn"));
  EXPECT_EQ(RunWith({"--profile", "club", "--addresses", list}, err), 0) << err;
  EXPECT_TRUE(err.starts_with("vantrel: labels 1 to 4 of 4 sent;")) << err;
  EXPECT_EQ(RunWith({"--profile", "home", "--addresses", list}, err), 2);
  EXPECT_EQ(err, "vantrel: --profile home: " + file +
                     " has no section [home] (its sections: club)\n"
                     "Try 'vantrel --help' for more information.\n");
}

// A printer file that is a file the run reads, under any name, would be
// appended to as it is read: the run is refused before a byte is sent.
TEST_F(MailingRun, APrinterFileThatTheRunReadsIsRefused) {
  WriteList(2);
  const fs::path list = top_ / "list.txt";
  fs::create_hard_link(top_ / "HOME.NAM", top_ / "hard.prn");
  fs::create_symlink(top_ / "HOME.DAT", top_ / "link.prn");
  fs::create_directories(top_ / "config" / "vantrel");
  const fs::path settings = top_ / "config" / "vantrel" / "settings";
  std::ofstream(settings) << "printer-timeout = 5\n";
  const auto contents = [this] {
    std::vector<std::string> all;
    for (const char* name : {"list.txt", "HOME.DAT", "HOME.NAM"})
      all.push_back(ReadFile(top_ / name));
    return all;
  };
  const std::vector<std::string> before = contents();
  const std::vector<std::string> mailing = {"--drive", "A=" + top_.string(),
                                            "--addresses", list.string()};
  const std::string why = "; a command never writes into a file it reads\n";
  const struct {
    std::vector<std::string> more;
    std::string message;
  } cases[] = {
      {{"--set", "A:HOME.DAT", "--printer", list.string()},
       "the printer file " + list.string() +
           " is the same file as the address list " + list.string()},
      {{"--set", "a:home.dat", "--printer", (top_ / "hard.prn").string()},
       "the printer file " + (top_ / "hard.prn").string() +
           " is the same file as the companion file " +
           (top_ / "HOME.NAM").string()},
      {{"--set", (top_ / "home.dat").string(), "--printer",
        (top_ / "link.prn").string()},
       "the printer file " + (top_ / "link.prn").string() +
           " is the same file as the picture file " +
           (top_ / "HOME.DAT").string()},
      {{"--set", "A:HOME.DAT", "--printer", settings.string()},
       "the printer file " + settings.string() +
           " is the same file as the settings file " + settings.string()},
  };
  for (const auto& c : cases) {
    std::vector<std::string> words = mailing;
    words.insert(words.end(), c.more.begin(), c.more.end());
    std::string err;
    EXPECT_EQ(RunWith(words, err), 2);
    EXPECT_EQ(err, "vantrel: " + c.message + why);
    EXPECT_EQ(contents(), before);
  }
  // The full screen too, before it asks for a terminal.
  std::string err;
  EXPECT_EQ(RunWith({"--printer", settings.string()}, err), 2);
  EXPECT_EQ(err, "vantrel: the printer file " + settings.string() +
                     " is the same file as the settings file " +
                     settings.string() + why);
  EXPECT_EQ(ReadFile(settings), "printer-timeout = 5\n");
}

TEST_F(MailingRun, ASignalWhileThePrinterIsFullNamesWhereToGoOn) {
  // Far more than a pipe holds, so the run waits for the printer.
  WriteList(300);
  int printer = -1;
  const pid_t pid = StartOnFifo("60", printer);
  ASSERT_GE(printer, 0);

  // Once the first bytes have come, the run is under way.
  std::string bytes;
  for (int waited = 0; bytes.size() < 5 && waited < deadlineMs; waited += 10) {
    char piece[5];
    const ssize_t got = read(printer, piece, 5 - bytes.size());
    if (got > 0) bytes.append(piece, static_cast<size_t>(got));
    if (got <= 0) poll(nullptr, 0, 10);
  }
  ASSERT_EQ(bytes, resetBytes + lineSpacingBytes);
  // The signal comes once label 1 has gone whole, so the run has a label to
  // name, however slowly the program started.
  const Bands pictures[] = {UniformBands(0x81), UniformBands(0x42)};
  const size_t firstLabel = LabelBytes(pictures[0], Address(1)).size();
  int waiting = 0;
  for (int waited = 0; waited < deadlineMs; waited += 10) {
    if (ioctl(printer, FIONREAD, &waiting) == 0 &&
        static_cast<size_t>(waiting) >= firstLabel)
      break;
    poll(nullptr, 0, 10);
  }
  ASSERT_GE(static_cast<size_t>(waiting), firstLabel);
  kill(pid, SIGTERM);
  EXPECT_EQ(Wait(pid), 128 + SIGTERM);
  char piece[65536];
  for (ssize_t got; (got = read(printer, piece, sizeof piece)) > 0;)
    bytes.append(piece, static_cast<size_t>(got));
  close(printer);

  // The labels were in the pipe, but its reader had taken none of them:
  // had it gone away, they would be lost, so none counts as sent.
  const auto [last, command] = ResumeLines();
  EXPECT_EQ(last,
            "vantrel: no label was sent whole; run again with --from 1 to "
            "start:");
  // The whole command, ready to paste.
  EXPECT_EQ(command, "  " VANTREL_BINARY " --drive A=" + top_.string() +
                         " --addresses " + (top_ / "list.txt").string() +
                         " --set A:HOME.DAT --printer " +
                         (top_ / "printer").string() +
                         " --printer-timeout 60 --from 1");
  // Two lines a label: beside bands 4 and 10.
  const std::string expected =
      resetBytes + lineSpacingBytes +
      LabelBytesBeside(pictures[0], {{4, "MEMBER 1"}, {10, "1 HIGH STREET"}});
  ASSERT_GE(bytes.size(), expected.size());
  EXPECT_EQ(Hex(bytes.substr(0, expected.size())), Hex(expected));
}

// The command a stopped run prints gives the program, pasted into the
// shell, the very bytes it was started with, whatever they hold.
TEST_F(MailingRun, TheResumeCommandGivesBackEveryArgumentByteForByte) {
  WriteList(2);
  const fs::path list = top_ / "list\t\x1b[1m.txt";
  fs::rename(top_ / "list.txt", list);
  const std::vector<std::string> words = {
      "--drive",
      "A=" + top_.string(),
      "--drive",
      "Q=" + (top_ / "\xc2\x9b\x9b\xff 'it's' $HOME `id`\n").string(),
      "--addresses",
      list.string(),
      "--set",
      "A:HOME.DAT",
      "--printer",
      (top_ / "gone" / "printer").string(),
      "--printer-timeout",
      "1"};
  std::string err;
  ASSERT_EQ(RunWith(words, err), 3) << err;
  const auto [last, command] = ResumeLines();
  EXPECT_EQ(last,
            "vantrel: no label was sent whole; run again with --from 1 to "
            "start:");
  const std::string program = "  " VANTREL_BINARY " ";
  ASSERT_TRUE(command.starts_with(program)) << command;
  std::vector<std::string> again = words;
  again.insert(again.end(), {"--from", "1"});
  EXPECT_EQ(WordsBashGives(command.substr(program.size())), again) << command;
}

// A reader that takes part of the run and goes away: the run names the
// first label it did not take whole, though later ones went into the pipe.
TEST_F(MailingRun, AReaderThatGoesAwayGetsEveryLabelItLostAgain) {
  WriteList(300);
  int printer = -1;
  const pid_t pid = StartOnFifo("1", printer);
  ASSERT_GE(printer, 0);
  constexpr size_t taken = 100000;
  std::string bytes;
  for (int waited = 0; bytes.size() < taken && waited < deadlineMs;) {
    char piece[4096];
    const ssize_t got =
        read(printer, piece, std::min(sizeof piece, taken - bytes.size()));
    if (got > 0) bytes.append(piece, static_cast<size_t>(got));
    if (got <= 0) poll(nullptr, 0, 10), waited += 10;
  }
  ASSERT_EQ(bytes.size(), taken);
  close(printer);
  EXPECT_EQ(Wait(pid), 3);

  // The labels that the bytes taken hold whole.
  const Bands pictures[] = {UniformBands(0x81), UniformBands(0x42)};
  size_t end = resetBytes.size() + lineSpacingBytes.size();
  int whole = 0;
  for (;; ++whole) {
    const size_t next =
        end + LabelBytes(pictures[whole % 2], Address(whole + 1)).size();
    if (next > taken) break;
    end = next;
  }
  ASSERT_GT(whole, 10);
  // The program knows what the reader took only when it looks, after each
  // output: a reader that goes between two looks may have taken a label
  // more than the program saw, never less. The resume may repeat, never
  // skip, and is off by no more than a pipe holds.
  const auto [last, command] = ResumeLines();
  const std::string lead = "vantrel: label ";
  ASSERT_TRUE(last.starts_with(lead)) << last;
  const int said = std::stoi(last.substr(lead.size()));
  EXPECT_LE(said, whole);
  const size_t labelBytes = LabelBytes(pictures[0], Address(1)).size();
  EXPECT_GE(said, whole - static_cast<int>(65536 / labelBytes) - 1) << last;
  EXPECT_EQ(last, "vantrel: label " + std::to_string(said) +
                      " of 300 was the last sent whole; run again with "
                      "--from " +
                      std::to_string(said + 1) + " to go on:");
  EXPECT_TRUE(command.ends_with(" --from " + std::to_string(said + 1)))
      << command;
}

// The first process the program started, or 0.
pid_t FirstChild(pid_t pid) {
  std::ifstream children("/proc/" + std::to_string(pid) + "/task/" +
                         std::to_string(pid) + "/children");
  pid_t child = 0;
  children >> child;
  return child;
}

// A run rendered to a PDF, stopped by a signal once its renderer is at
// work: either the labels sent so far are rendered and the last line goes
// on after them into a new file, or nothing is made and it goes on from
// the start; the renderer is gone, and no file of its own is left.
TEST_F(MailingRun, ASignalWhileRenderingLeavesTheRendererNothingBehind) {
  WriteList(5000);
  const fs::path pdf = top_ / "labels.pdf";
  const int err = open((top_ / "err").c_str(), O_WRONLY | O_CREAT, 0600);
  const pid_t pid = Start({"--printer", pdf.string(), "--quiet"}, err);
  close(err);
  pid_t renderer = 0;
  for (int waited = 0; renderer == 0 && waited < deadlineMs; waited += 5) {
    renderer = FirstChild(pid);
    if (renderer == 0) poll(nullptr, 0, 5);
  }
  ASSERT_NE(renderer, 0);
  kill(pid, SIGTERM);
  EXPECT_EQ(Wait(pid), 128 + SIGTERM);
  EXPECT_EQ(kill(renderer, 0), -1);  // reaped, not left running

  const auto [last, command] = ResumeLines();
  if (fs::exists(pdf)) {
    EXPECT_EQ(ReadFile(pdf).substr(0, 5), "%PDF-");
    const std::string lead = "vantrel: label ";
    ASSERT_TRUE(last.starts_with(lead)) << last;
    const int said = std::stoi(last.substr(lead.size()));
    const std::string next = std::to_string(said + 1);
    EXPECT_EQ(last, lead + std::to_string(said) +
                        " of 5000 was the last sent whole, into " +
                        pdf.string() + "; run again with --from " + next +
                        " into a new file to go on:");
    // The file made keeps its labels: the run goes on into another.
    EXPECT_TRUE(command.ends_with(
        " --printer " + (top_ / ("labels-from-" + next + ".pdf")).string() +
        " --quiet --from " + next))
        << command;
  } else {
    EXPECT_NE(last.find("run again with --from 1"), std::string::npos) << last;
  }
  const std::vector<std::string> names = test::NamesIn(top_);
  std::vector<std::string> expected = {"HOME.DAT", "HOME.NAM", "err",
                                       "list.txt"};
  if (fs::exists(pdf)) expected.insert(expected.begin() + 3, "labels.pdf");
  EXPECT_EQ(names, expected);
}

// A list typed in, or a pipe that stalls, holds the run before anything is
// sent: a signal then ends it at once.
TEST_F(MailingRun, ASignalWhileTheListIsReadEndsTheRun) {
  fs::remove(top_ / "list.txt");
  ASSERT_EQ(mkfifo((top_ / "list.txt").c_str(), 0600), 0);
  const int err = open((top_ / "err").c_str(), O_WRONLY | O_CREAT, 0600);
  const pid_t pid = Start({"--check"}, err);
  close(err);
  // Opened for writing once the program has it open for reading.
  int list = -1;
  for (int waited = 0; list < 0 && waited < deadlineMs; waited += 10) {
    list = open((top_ / "list.txt").c_str(), O_WRONLY | O_NONBLOCK);
    if (list < 0) poll(nullptr, 0, 10);
  }
  ASSERT_GE(list, 0);
  const std::string address = "MEMBER 1\n";
  EXPECT_EQ(write(list, address.data(), address.size()),
            static_cast<ssize_t>(address.size()));
  kill(pid, SIGTERM);
  int status = -1;
  for (int waited = 0; waited < deadlineMs; waited += 10) {
    if (waitpid(pid, &status, WNOHANG) == pid) break;
    status = -1;
    poll(nullptr, 0, 10);
  }
  close(list);
  if (status == -1) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  EXPECT_TRUE((WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) ||
              (WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGTERM))
      << "status " << status;
}

TEST_F(MailingRun, ProgressOnlyOnATerminal) {
  WriteList(3);
  const fs::path output = top_ / "labels.prn";

  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  pid_t pid = Start({"--printer", output.string()}, terminal);
  close(terminal);
  EXPECT_EQ(Wait(pid), 0);
  // Everything it showed, up to the end that its exit brings (EIO).
  std::string shown;
  char piece[4096];
  for (;;) {
    pollfd ready{master, POLLIN, 0};
    if (poll(&ready, 1, deadlineMs) <= 0) break;
    const ssize_t got = read(master, piece, sizeof piece);
    if (got <= 0) break;
    shown.append(piece, static_cast<size_t>(got));
  }
  close(master);
  EXPECT_NE(shown.find("\rvantrel: label 3 of 3 (3 sent): MEMBER 3\x1b[K"),
            std::string::npos)
      << shown;
  EXPECT_NE(shown.find("vantrel: labels 1 to 3 of 3 sent"), std::string::npos);

  fs::remove(output);
  const int err = open((top_ / "err").c_str(), O_WRONLY | O_CREAT, 0600);
  pid = Start({"--printer", output.string()}, err);
  close(err);
  EXPECT_EQ(Wait(pid), 0);
  EXPECT_EQ(ReadFile(top_ / "err"),
            "vantrel: labels 1 to 3 of 3 sent; printer output appended to " +
                output.string() + " (" + std::to_string(fs::file_size(output)) +
                " bytes)\n");
}

}  // namespace
}  // namespace vantrel
