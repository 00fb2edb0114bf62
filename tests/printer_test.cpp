// The width rule of the printer channel, and LPT1: on the host as a file,
// devices (FIFOs, a terminal) and print commands.
#include "platform/printer.h"

#include <fcntl.h>
#include <sys/file.h>
#if __has_include(<linux/lp.h>)
#include <linux/lp.h>
#endif
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include "file_size_limit.h"
#include "platform/host/host_printer.h"
#include "platform/host/printer_ports.h"
#include "read_file.h"
#include "scoped_env.h"
#include "temp_dir.h"
#include "wait_for.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using test::FileSizeLimit;
using test::ReadFile;

TEST(PrinterChannelTest, WidthRule) {
  const std::string x255(255, 'x');
  struct Case {
    int width;
    int column;
    std::string text;
    std::string expected;
    int columnAfter;
  };
  const Case cases[] = {
      // 300 bytes right after a line end, width 255.
      {255, 0, std::string(300, 'x'),
       "\r\n" + x255 + "\r\n" + std::string(45, 'x'), 45},
      {255, 0, std::string(254, 'x'), std::string(254, 'x'), 254},
      {255, 254, "x", "x\r\n", 0},
      {255, 254, "xy", "\r\nxy", 2},
      {80, 0, std::string(80, 'a'), std::string(80, 'a') + "\r\n", 0},
      {80, 70, std::string(10, 'a'), std::string(10, 'a') + "\r\n", 0},
      {80, 70, std::string(11, 'a'), "\r\n" + std::string(11, 'a'), 11},
      {80, 12, "", "", 12},
      // Line ends inside the text are counted like other bytes.
      {80, 5, "ab\r\ncd", "ab\r\ncd", 11},
      {4, 2, "ab\r\n", "\r\nab\r\n\r\n", 0},
      {3, 0, "abcdefg", "\r\nabc\r\ndef\r\ng", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 20) + " width " + std::to_string(c.width) +
                 " column " + std::to_string(c.column));
    PrinterChannel channel;
    channel.SetWidth(c.width);
    channel.SetColumn(c.column);
    int columnAfter = -1;
    EXPECT_EQ(channel.WithLineBreaks(c.text, columnAfter), c.expected);
    EXPECT_EQ(columnAfter, c.columnAfter);
    // Framing commits nothing: a Retry frames again from the same column.
    EXPECT_EQ(channel.Column(), c.column);
  }
}

class HostPrinterTest : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directory(dir_ / "tmp"); }

  static std::unique_ptr<PrinterPort> At(const fs::path& path, int timeoutMs) {
    PrinterTarget target;
    target.path = path;
    target.timeoutMs = timeoutMs;
    return MakeHostPrinter(target);
  }
  fs::path MakeFifo() {
    const fs::path path = dir_ / "lpt1";
    EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
    return path;
  }
  // What is left in the private temporary folder.
  std::vector<fs::path> Temporaries() const {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(dir_ / "tmp")) {
      found.push_back(entry.path());
    }
    return found;
  }

  test::TempDir temp_;
  const fs::path dir_ = temp_.path();

 private:
  // Spool files and messages go here, where the tests can see them.
  test::ScopedEnv tmp_{"TMPDIR", (dir_ / "tmp").string()};
};

// Reads fd on a thread of its own until end of file (or a hang-up), so a
// test can let a stalled reader go on and then see all it got.
class Drain {
 public:
  explicit Drain(int fd)
      : thread_([this, fd] {
          const auto deadline =
              std::chrono::steady_clock::now() + std::chrono::seconds(60);
          char chunk[4096];
          while (std::chrono::steady_clock::now() < deadline) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            const ssize_t n = read(fd, chunk, sizeof chunk);
            if (n > 0) {
              received_.append(chunk, static_cast<size_t>(n));
            } else if (n == 0 || errno != EAGAIN) {
              break;
            }
          }
        }) {}
  ~Drain() { Join(); }
  // All it read, once the writer let go.
  const std::string& Join() {
    if (thread_.joinable()) thread_.join();
    return received_;
  }

 private:
  std::string received_;
  std::thread thread_;
};

// A step retried while it times out, as a user answering Retry would, so a
// slow machine cannot fail the test; at most a minute of it.
template <class Step>
int16_t RetriedWhileTimedOut(Step step) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(60);
  int16_t result = step();
  while (result == 24 && std::chrono::steady_clock::now() < deadline) {
    result = step();
  }
  return result;
}

TEST_F(HostPrinterTest, FileIsAppendedToAndOnlyMadeAtTheFirstByte) {
  const fs::path path = dir_ / "LPT1.PRN";
  {
    auto printer = At(path, 1000);
    EXPECT_EQ(printer->Send(""), 0);
    EXPECT_EQ(printer->Finish(), 0);
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(printer->Report(), "");
    EXPECT_TRUE(printer->Completed());
  }
  std::ofstream(path, std::ios::binary) << "earlier run\n";
  auto printer = At(path, 1000);
  ASSERT_EQ(printer->Send(std::string("\x1b@", 2)), 0);
  // Every output is in the file as soon as it was sent.
  EXPECT_EQ(ReadFile(path), "earlier run\n\x1b@");
  ASSERT_EQ(printer->Send(std::string("a\0b\r\n", 5)), 0);
  EXPECT_FALSE(printer->Completed());
  ASSERT_EQ(printer->Finish(), 0);
  EXPECT_TRUE(printer->Completed());
  ASSERT_EQ(printer->Send("c"), 0);  // opened again, still appending
  ASSERT_EQ(printer->Finish(), 0);
  EXPECT_EQ(ReadFile(path), std::string("earlier run\n\x1b@a\0b\r\nc", 20));
  EXPECT_EQ(printer->Report(), "vantrel: printer output appended to " +
                                   path.string() + " (8 bytes)");
}

TEST_F(HostPrinterTest, FileThatCannotBeMadeIsAnIoError) {
  const fs::path path = dir_ / "no-such-dir" / "LPT1.PRN";
  auto printer = At(path, 1000);
  EXPECT_EQ(printer->Send("x"), 57);
  EXPECT_EQ(printer->Report(),
            "vantrel: the printer file " + path.string() +
                " could not be opened: " + std::strerror(ENOENT));
  fs::create_directory(path.parent_path());
  ASSERT_EQ(printer->Send("x"), 0);  // Retry once the problem is gone
  ASSERT_EQ(printer->Finish(), 0);
  EXPECT_EQ(printer->Report(), "vantrel: printer output appended to " +
                                   path.string() + " (1 byte)");
}

// A printer file whose path has become a FIFO or a device since start-up
// is refused at once, reader or not, instead of holding the program in a
// blocking open or write that neither Ctrl-C nor the time-out reach.
TEST_F(HostPrinterTest, FileThatBecameAFifoIsRefusedAtOnce) {
  const fs::path path = dir_ / "lpt1";
  auto printer = At(path, 60000);  // chosen while nothing was there
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  EXPECT_EQ(printer->Send("abc"), 57);  // no reader: not opened at all
  const int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_EQ(printer->Send("abc"), 57);
  EXPECT_NE(printer->Report().find("is no longer a plain file"),
            std::string::npos)
      << printer->Report();
  char got[8];
  EXPECT_EQ(read(reader, got, sizeof got), 0);  // nothing was written
  close(reader);
}

// Under a size limit (the program's own full disk) the output that does not
// fit fails when it is sent, and no part of it stays in the file: Retry
// sends it again whole, Ignore goes on without it. Nothing is lost, nothing
// doubled, and what was sent before stays.
TEST_F(HostPrinterTest, FileOutputThatDoesNotFitFailsAndLeavesNothing) {
  for (const bool retry : {true, false}) {
    SCOPED_TRACE(retry ? "Retry" : "Ignore");
    const fs::path path = dir_ / (retry ? "retry.prn" : "ignore.prn");
    const std::string a(3000, 'a'), b(1000, 'b'), c(500, 'c'), d(5, 'd');
    auto printer = At(path, 1000);
    {
      test::FileSizeLimit limit(4096);
      EXPECT_EQ(printer->Send(a), 0);
      EXPECT_EQ(printer->Send(b), 0);
      EXPECT_EQ(printer->Send(c), 57);  // 96 bytes of it would have fit
      EXPECT_EQ(ReadFile(path), a + b);
      EXPECT_EQ(printer->Report(), "vantrel: writing to the printer file " +
                                       path.string() +
                                       " failed: " + std::strerror(EFBIG) +
                                       " (4000 bytes had been sent)");
      EXPECT_EQ(printer->Send(c), 57);  // Retry while the limit stands
      limit.Lift();
      EXPECT_EQ(printer->Send(retry ? c : d), 0);
      EXPECT_EQ(printer->Finish(), 0);
    }
    EXPECT_EQ(ReadFile(path), a + b + (retry ? c : d));
    EXPECT_EQ(printer->Report(),
              "vantrel: printer output appended to " + path.string() + " (" +
                  std::to_string(4000 + (retry ? c : d).size()) + " bytes)");
  }
}

// A small file system of the test's own, mounted in a mount namespace of
// this process alone, so nothing is left mounted whatever happens.
class SmallFileSystem {
 public:
  SmallFileSystem(const fs::path& where, const std::string& size)
      : where_(where) {
    fs::create_directory(where);
    mounted_ = unshare(CLONE_NEWNS) == 0 &&
               mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
               mount("tmpfs", where.c_str(), "tmpfs", 0,
                     ("size=" + size).c_str()) == 0;
  }
  ~SmallFileSystem() {
    if (mounted_) umount2(where_.c_str(), MNT_DETACH);
  }
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;
  bool mounted() const { return mounted_; }

 private:
  fs::path where_;
  bool mounted_ = false;
};

// On a full disk the output that does not fit is out of paper, and none of
// it stays; Retry once there is room sends it whole.
TEST_F(HostPrinterTest, FileOnAFullFileSystemIsOutOfPaper) {
  const fs::path disk = dir_ / "disk";
  const SmallFileSystem small(disk, "16k");
  if (!small.mounted()) GTEST_SKIP() << "cannot mount a file system here";
  const std::string filler(8192, 'f');
  std::ofstream(disk / "filler", std::ios::binary) << filler;
  const fs::path path = disk / "LPT1.PRN";
  const std::string a(3000, 'a'), b(3000, 'b'), c(3000, 'c');
  auto printer = At(path, 1000);
  ASSERT_EQ(printer->Send(a), 0);
  ASSERT_EQ(printer->Send(b), 0);
  EXPECT_EQ(printer->Send(c), 27);
  EXPECT_EQ(ReadFile(path), a + b);
  EXPECT_EQ(printer->Send(c), 27);
  fs::remove(disk / "filler");
  ASSERT_EQ(printer->Send(c), 0);
  ASSERT_EQ(printer->Finish(), 0);
  EXPECT_EQ(ReadFile(path), a + b + c);
}

// The file is the run's from its first byte to the end: a second run waits
// as for a busy printer, then times out; Retry goes on once it is free.
TEST_F(HostPrinterTest, FileInUseByAnotherRunWaitsThenTimesOut) {
  const fs::path path = dir_ / "LPT1.PRN";
  auto first = At(path, 1000);
  ASSERT_EQ(first->Send("first "), 0);
  const int other = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(other, 0);
  EXPECT_NE(flock(other, LOCK_EX | LOCK_NB), 0) << "not locked";

  auto second = At(path, 50);
  EXPECT_EQ(second->Send("second"), 24);
  EXPECT_EQ(second->Report(), "vantrel: the printer file " + path.string() +
                                  " was still in use by another run after "
                                  "50 ms");
  ASSERT_EQ(first->Send("run"), 0);
  ASSERT_EQ(first->Finish(), 0);
  EXPECT_EQ(flock(other, LOCK_EX | LOCK_NB), 0) << "still locked";
  EXPECT_EQ(second->Send("second"), 24);  // while the other holds it
  flock(other, LOCK_UN);
  close(other);
  ASSERT_EQ(second->Send("second"), 0);
  ASSERT_EQ(second->Finish(), 0);
  EXPECT_EQ(ReadFile(path), "first runsecond");
}

TEST_F(HostPrinterTest, FullDeviceIsOutOfPaper) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  auto printer = At("/dev/full", 200);
  EXPECT_EQ(printer->Send("abc"), 27);
  EXPECT_EQ(printer->Send("abc"), 27);
  EXPECT_EQ(printer->Report(), std::string("vantrel: writing to the printer "
                                           "/dev/full failed: ") +
                                   std::strerror(ENOSPC));
}

TEST_F(HostPrinterTest, FifoWithoutReaderTimesOutThenWorksOnRetry) {
  const fs::path path = MakeFifo();
  auto printer = At(path, 50);
  EXPECT_EQ(printer->Send("abc"), 24);
  EXPECT_NE(printer->Report().find("could not be opened"), std::string::npos)
      << printer->Report();

  const int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  ASSERT_EQ(printer->Send("abc"), 0);
  char got[8] = {};
  EXPECT_EQ(read(reader, got, sizeof got), 3);
  EXPECT_EQ(std::string(got), "abc");
  EXPECT_EQ(printer->Report(),
            "vantrel: 3 bytes sent to the printer " + path.string());
  close(reader);
}

// More than a pipe holds goes through a reader that keeps up, in order.
TEST_F(HostPrinterTest, FifoWithReaderGetsEveryByte) {
  const fs::path path = MakeFifo();
  std::string bytes(300000, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i % 251);

  const int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  auto printer = At(path, 5000);
  Drain drain(reader);
  EXPECT_EQ(printer->Send(bytes), 0);
  EXPECT_EQ(printer->Finish(), 0);
  const std::string& received = drain.Join();
  close(reader);
  EXPECT_TRUE(received == bytes) << received.size() << " bytes received";
  EXPECT_EQ(printer->Report(),
            "vantrel: 300000 bytes sent to the printer " + path.string());
}

// A reader that stalls past the time-out is not given end-of-file: the
// FIFO stays open, and Retry sends the output again to the same reader.
TEST_F(HostPrinterTest, FifoReaderThatStallsPastTheTimeOutGetsTheRetry) {
  const fs::path path = MakeFifo();
  const int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  std::string bytes(1 << 20, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i % 249);
  auto printer = At(path, 100);
  EXPECT_EQ(printer->Send(bytes), 24);
  const std::string report = printer->Report();
  EXPECT_NE(report.find("took no byte for 100 ms"), std::string::npos)
      << report;
  EXPECT_NE(report.find("bytes had been sent"), std::string::npos) << report;

  Drain drain(reader);  // the reader goes on
  const int16_t retried =
      RetriedWhileTimedOut([&] { return printer->Send(bytes); });
  EXPECT_EQ(retried, 0);
  // Given the moment, the reader is seen to take it all, the part of the
  // failed output before it too.
  printer->CloseWithin(60000);
  EXPECT_EQ(printer->PendingBytes(), 0u);
  EXPECT_EQ(printer->Finish(), 0);
  const std::string& received = drain.Join();
  close(reader);
  ASSERT_GT(received.size(), bytes.size());
  const size_t before = received.size() - bytes.size();
  EXPECT_LT(before, bytes.size());
  EXPECT_TRUE(received.compare(0, before, bytes, 0, before) == 0);
  EXPECT_TRUE(received.compare(before, bytes.size(), bytes) == 0);
}

// The reader going away must be an I/O error, not SIGPIPE ending the run.
TEST_F(HostPrinterTest, ReaderGoneIsAnIoError) {
  const fs::path path = MakeFifo();
  const int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  auto printer = At(path, 50);
  ASSERT_EQ(printer->Send("ab"), 0);
  char first = 0;
  ASSERT_EQ(read(reader, &first, 1), 1);
  ASSERT_EQ(printer->Send("c"), 0);
  // "b" and "c" wait in the pipe: not known to be taken.
  EXPECT_EQ(printer->PendingBytes(), 2u);
  close(reader);
  EXPECT_EQ(printer->Send("b"), 57);
  // Lost with the reader, and so never counted, whatever comes after.
  EXPECT_EQ(printer->PendingBytes(), 2u);
  EXPECT_NE(printer->Report().find(std::strerror(EPIPE)), std::string::npos)
      << printer->Report();
  // The port was let go: with nobody reading, Retry now cannot open it.
  EXPECT_EQ(printer->Send("b"), 24);
  // Letting go is no completed run: "a" went, the rest never did.
  EXPECT_FALSE(printer->Completed());
}

// A terminal used as a printer (here a pseudo-terminal) gets the bytes as
// they are, with no CR put before each LF; when the other side reads
// nothing it times out, and at the end the port waits for the queue to
// drain before it lets go.
TEST_F(HostPrinterTest, TerminalAsPrinterGetsRawBytes) {
  int controller = -1, terminal = -1;
  char name[256] = {};
  ASSERT_EQ(openpty(&controller, &terminal, name, nullptr, nullptr), 0);
  fcntl(controller, F_SETFL, fcntl(controller, F_GETFL) | O_NONBLOCK);
  // Cooked output as a login terminal has it.
  termios modes;
  tcgetattr(terminal, &modes);
  modes.c_oflag |= OPOST | ONLCR;
  tcsetattr(terminal, TCSANOW, &modes);

  std::string bytes(200000, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i % 247);
  bytes.replace(0, 4, "a\nb\n");
  auto printer = At(name, 100);
  EXPECT_EQ(printer->Send(bytes), 24);  // nobody reads yet
  Drain drain(controller);
  const int16_t retried =
      RetriedWhileTimedOut([&] { return printer->Send(bytes); });
  EXPECT_EQ(retried, 0);
  EXPECT_EQ(printer->Finish(), 0);
  // The line is left with the output modes it had.
  termios after;
  ASSERT_EQ(tcgetattr(terminal, &after), 0);
  EXPECT_EQ(after.c_oflag & (OPOST | ONLCR), tcflag_t{OPOST | ONLCR});
  close(terminal);  // now the port's was the last: the reader sees it end
  const std::string& received = drain.Join();
  close(controller);
  ASSERT_GT(received.size(), bytes.size());
  EXPECT_TRUE(received.starts_with("a\nb\n"));
  EXPECT_TRUE(received.compare(received.size() - bytes.size(), bytes.size(),
                               bytes) == 0);
}

TEST(LinePrinterErrorTest, StatusGoesBeforeTheWriteError) {
#ifdef LP_POUTPA
  const int paperOut = LP_POUTPA, selected = LP_PSELECD, noError = LP_PERRORP;
#else
  const int paperOut = 0x20, selected = 0x10, noError = 0x08;
#endif
  const int ready = selected | noError;
  struct Case {
    int status;
    int writeError;
    int16_t expected;
  };
  const Case cases[] = {
      {ready | paperOut, EIO, 27},
      // Out of paper usually also drops the other lines.
      {paperOut, EAGAIN, 27},
      {noError, EIO, 24},  // not selected: off-line
      {noError, EAGAIN, 24},
      {selected, EIO, 57},
      {selected, EAGAIN, 57},
      // A status that says nothing is wrong leaves it to the write error.
      {ready, EIO, 57},
      {ready, EAGAIN, 24},
      {ready, ENOSPC, 27},
      // No status: a serial port or a plain character device.
      {-1, ENOSPC, 27},
      {-1, EAGAIN, 24},
      {-1, EWOULDBLOCK, 24},
      {-1, 0, 24},
      {-1, EIO, 57},
      {-1, EPIPE, 57},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("status " + std::to_string(c.status) + " error " +
                 std::to_string(c.writeError));
    EXPECT_EQ(LinePrinterError(c.status, c.writeError), c.expected);
  }
}

TEST_F(HostPrinterTest, DevicesAreNeverMadeAsFiles) {
  // A printer switched off may have no device node: a time-out, and the
  // name is not taken for a file.
  const fs::path missing = "/dev/vantrel-test-no-such-printer";
  ASSERT_FALSE(fs::exists(missing));
  auto off = At(missing, 50);
  EXPECT_EQ(off->Send("abc"), 24);
  EXPECT_FALSE(fs::exists(missing));
  EXPECT_EQ(off->Report(),
            "vantrel: the printer " + missing.string() +
                " could not be opened: " + std::strerror(ENOENT));

  if (access("/dev/null", W_OK) != 0) GTEST_SKIP() << "no /dev/null";
  auto null = At("/dev/null", 200);
  ASSERT_EQ(null->Send("abc"), 0);
  ASSERT_EQ(null->Finish(), 0);
  EXPECT_EQ(null->Report(), "vantrel: 3 bytes sent to the printer /dev/null");
}

TEST_F(HostPrinterTest, DeviceWithoutPermissionNamesTheRemedy) {
  if (geteuid() == 0) GTEST_SKIP() << "root may open anything";
  const fs::path path = MakeFifo();
  ASSERT_EQ(chmod(path.c_str(), 0), 0);
  auto printer = At(path, 60000);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(printer->Send("abc"), 57);
  // Waiting would not mend it: refused long before the time-out, however
  // loaded the machine.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  EXPECT_EQ(printer->Report(),
            "vantrel: the printer " + path.string() +
                " could not be opened: " + std::strerror(EACCES) +
                "; add your user to the lp group (sudo usermod -aG lp $USER) "
                "and log in again");
}

class PrinterCommandTest : public HostPrinterTest {
 protected:
  static std::unique_ptr<PrinterPort> Run(std::vector<std::string> command,
                                          int timeoutMs) {
    PrinterTarget target;
    target.command = std::move(command);
    target.timeoutMs = timeoutMs;
    return MakeHostPrinter(target);
  }
  // Finish, waited out for a command that may be slow to end under load.
  static int16_t FinishWaited(PrinterPort& printer) {
    return RetriedWhileTimedOut([&] { return printer.Finish(); });
  }
  // The spool file a report names, with the way to send it by hand.
  static fs::path KeptSpool(const std::string& report,
                            const std::string& command) {
    const std::string mark = "send it with " + command + " < ";
    const size_t at = report.find(mark);
    if (at == std::string::npos) return {};
    return report.substr(at + mark.size());
  }
};

// The command is started once, when the program ends, with the whole run.
TEST_F(PrinterCommandTest, GetsTheWholeRunAsOneJobAtTheEnd) {
  const fs::path out = dir_ / "job";
  std::string big(300000, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = char(i % 253);
  const std::string pieces[] = {std::string("\x1b@", 2),
                                std::string("a\0b\r\n\xff", 6), big};
  auto printer = Run({"sh", "-c", "cat > " + out.string()}, 5000);
  EXPECT_EQ(printer->Send(""), 0);
  EXPECT_EQ(printer->Report(), "");
  std::string expected;
  for (const std::string& piece : pieces) {
    ASSERT_EQ(printer->Send(piece), 0);
    expected += piece;
  }
  EXPECT_FALSE(fs::exists(out)) << "started before the end";
  EXPECT_FALSE(printer->Completed());
  ASSERT_EQ(FinishWaited(*printer), 0);
  EXPECT_TRUE(printer->Completed());
  EXPECT_TRUE(ReadFile(out) == expected) << ReadFile(out).size() << " bytes";
  EXPECT_EQ(printer->Report(), "vantrel: " + std::to_string(expected.size()) +
                                   " bytes sent to sh -c 'cat > " +
                                   out.string() +
                                   "', which exited with status 0");
  EXPECT_TRUE(Temporaries().empty());
}

// A command that fails, is killed or does not read all of its input fails
// the job: an I/O error, the bytes it took counted, its own messages in
// the report, and the job kept for the user to send by hand.
TEST_F(PrinterCommandTest, CommandThatFailsTheJobIsAnIoError) {
  struct Case {
    std::string script;
    std::string ending;
  };
  const Case cases[] = {
      {"echo out of toner; echo no queue >&2; exit 3",
       " took 0 of 12 bytes of the print job and exited with status 3; it "
       "said: out of toner / no queue"},
      {"kill -TERM $$",
       " took 0 of 12 bytes of the print job and was killed "
       "by signal 15"},
      {"head -c 10 > /dev/null",
       " took 10 of 12 bytes of the print job and exited with status 0"},
      {"cat > /dev/null; exit 2",
       " took 12 of 12 bytes of the print job and exited with status 2"},
      {"false",
       " took 0 of 12 bytes of the print job and exited with "
       "status 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    const std::string what = "sh -c " + ShellWord(c.script);
    auto printer = Run({"sh", "-c", c.script}, 1000);
    ASSERT_EQ(printer->Send("\x1b@"), 0);
    ASSERT_EQ(printer->Send("label 1\r\n\x0c"), 0);
    EXPECT_EQ(FinishWaited(*printer), 57);
    EXPECT_TRUE(printer->Report().starts_with("vantrel: " + what + c.ending))
        << printer->Report();
    EXPECT_EQ(FinishWaited(*printer), 57);  // Retry: the whole job again
    printer->Close();
    const std::string report = printer->Report();
    EXPECT_TRUE(report.starts_with("vantrel: " + what + c.ending + "; "))
        << report;
    EXPECT_FALSE(printer->Completed());
    const fs::path kept = KeptSpool(report, what);
    EXPECT_EQ(ReadFile(kept), "\x1b@label 1\r\n\x0c") << report;
    EXPECT_NE(
        report.find("the print job (12 bytes) is kept in " + kept.string()),
        std::string::npos)
        << report;
    EXPECT_EQ(Temporaries(), std::vector<fs::path>{kept});
    fs::remove(kept);
  }
  sigset_t pending;
  sigpending(&pending);
  EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
}

TEST_F(PrinterCommandTest, RetryStartsTheCommandAgainWithTheWholeRun) {
  const fs::path out = dir_ / "job";
  const fs::path ready = dir_ / "ready";
  const std::string script =
      "[ -e " + ready.string() + " ] && cat > " + out.string();
  auto printer = Run({"sh", "-c", script}, 2000);
  ASSERT_EQ(printer->Send("\x1b@"), 0);
  ASSERT_EQ(printer->Send("label"), 0);
  EXPECT_EQ(FinishWaited(*printer), 57);
  std::ofstream(ready) << "";
  ASSERT_EQ(FinishWaited(*printer), 0);
  EXPECT_EQ(ReadFile(out), "\x1b@label");
  EXPECT_EQ(printer->Report(), "vantrel: 7 bytes sent to sh -c '" + script +
                                   "', which exited with status 0");
  EXPECT_TRUE(Temporaries().empty());
}

// With a renderer, the command gets what it makes of the spool file; a
// renderer that fails fails the job, which is kept, and Retry renders the
// whole run again.
TEST_F(PrinterCommandTest, ARendererForTheCommandMakesWhatItIsGiven) {
  const fs::path out = dir_ / "job";
  const fs::path ready = dir_ / "ready";
  PrinterTarget target;
  target.command = {"sh", "-c", "cat > " + out.string()};
  // Given -o PDF SPOOL: $2 and $3.
  const std::string renderer = "[ -e " + ready.string() +
                               " ] || { echo no sheet >&2; exit 2; }; "
                               "{ echo rendered; cat \"$3\"; } > \"$2\"";
  target.commandRenderer = {"/bin/sh", "-c", renderer, "sh"};
  target.timeoutMs = 2000;
  auto printer = MakeHostPrinter(target);
  ASSERT_EQ(printer->Send("\x1b@label"), 0);
  EXPECT_EQ(FinishWaited(*printer), 57);
  EXPECT_FALSE(fs::exists(out));
  const std::string report = printer->Report();
  EXPECT_TRUE(
      report.starts_with("vantrel: the run could not be rendered for "
                         "sh -c 'cat > " +
                         out.string() +
                         "': no sheet; the print job (7 bytes) is "
                         "kept in "))
      << report;
  EXPECT_NE(report.find(" and send it with sh -c 'cat > " + out.string() +
                        "' < sheets.pdf"),
            std::string::npos)
      << report;
  std::ofstream(ready) << "";
  ASSERT_EQ(FinishWaited(*printer), 0);
  EXPECT_EQ(ReadFile(out), "rendered\n\x1b@label");
  EXPECT_EQ(printer->Report(),
            "vantrel: 16 bytes (the PDF of the sheets) "
            "sent to sh -c 'cat > " +
                out.string() + "', which exited with status 0");
  EXPECT_TRUE(Temporaries().empty());
}

// The start-up reset alone prints nothing: no job for the queue.
TEST_F(PrinterCommandTest, NothingButTheResetStartsNoJob) {
  const fs::path started = dir_ / "started";
  auto printer = Run({"sh", "-c", "touch " + started.string()}, 2000);
  ASSERT_EQ(printer->Send("\x1b@"), 0);
  ASSERT_EQ(printer->Finish(), 0);
  EXPECT_FALSE(fs::exists(started));
  EXPECT_EQ(printer->Report(), "");
  EXPECT_TRUE(printer->Completed());
  EXPECT_TRUE(Temporaries().empty());
}

// A run ended by a signal never reaches Finish: its job is kept.
TEST_F(PrinterCommandTest, RunEndedBeforeTheJobWasSentKeepsIt) {
  auto printer = Run({"lp", "-o", "raw"}, 2000);
  ASSERT_EQ(printer->Send("\x1b@label"), 0);
  printer->CloseWithin(1000);
  const std::string report = printer->Report();
  EXPECT_TRUE(report.starts_with(
      "vantrel: the run ended before its print job was sent; the print job "
      "(7 bytes) is kept in "))
      << report;
  EXPECT_EQ(ReadFile(KeptSpool(report, "lp -o raw")), "\x1b@label") << report;
  EXPECT_FALSE(printer->Completed());
}

TEST_F(PrinterCommandTest, MissingProgramCannotBeStarted) {
  const fs::path absent = dir_ / "no-such-program";
  auto named = Run({absent.string(), "-x"}, 200);
  EXPECT_EQ(named->Send("abc"), 0);
  EXPECT_EQ(named->Finish(), 57);
  EXPECT_TRUE(named->Report().starts_with(
      "vantrel: the printer command " + absent.string() +
      " -x could not be started: " + std::strerror(ENOENT) + "; "))
      << named->Report();
  EXPECT_EQ(named->Finish(), 57);  // Retry tries again

  // Looked up on PATH; a PATH entry the user may not search gives EACCES.
  auto searched = Run({"vantrel-test-no-such-program"}, 200);
  EXPECT_EQ(searched->Send("abc"), 0);
  EXPECT_EQ(searched->Finish(), 57);
  EXPECT_TRUE(searched->Report().starts_with(
      "vantrel: the printer command vantrel-test-no-such-program could not "
      "be started: "))
      << searched->Report();
}

// The box at the end leads back to the main menu while the job is still at
// work: the next run's bytes wait for it, so that job prints once and the
// next one on its own.
TEST_F(PrinterCommandTest, RunAfterAJobStillAtWorkWaitsAndIsAJobOfItsOwn) {
  const fs::path out = dir_ / "job";
  const fs::path go = dir_ / "go";
  const std::string script = "cat >> " + out.string() + "; while [ ! -e " +
                             go.string() + " ]; do sleep 0.02; done";
  auto printer = Run({"sh", "-c", script}, 100);
  ASSERT_EQ(printer->Send("label 1"), 0);
  EXPECT_EQ(printer->Finish(), 24);
  EXPECT_EQ(printer->Send("label 2"), 24);
  std::ofstream(go) << "";
  ASSERT_EQ(RetriedWhileTimedOut([&] { return printer->Send("label 2"); }), 0);
  ASSERT_EQ(FinishWaited(*printer), 0);
  EXPECT_EQ(ReadFile(out), "label 1label 2");
  EXPECT_TRUE(printer->Completed());
  EXPECT_TRUE(Temporaries().empty());
}

// A job whose spool file went (a cleaner of the temporary folder) cannot
// be sent; answering Retry to that again and again costs no descriptor.
TEST_F(PrinterCommandTest, SpoolFileThatWentCannotBeSentAndLeaksNothing) {
  const auto openDescriptors = [] {
    return std::distance(fs::directory_iterator("/proc/self/fd"),
                         fs::directory_iterator());
  };
  auto printer = Run({"cat"}, 1000);
  ASSERT_EQ(printer->Send("label"), 0);
  ASSERT_EQ(Temporaries().size(), 1u);
  fs::remove(Temporaries().front());
  const auto before = openDescriptors();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(printer->Finish(), 57);
  EXPECT_EQ(openDescriptors(), before);
  EXPECT_TRUE(printer->Report().find("could not be read") != std::string::npos)
      << printer->Report();
  EXPECT_FALSE(printer->Completed());
}

// A command that is still at work after the time-out is waited for again
// on Retry, not started a second time.
TEST_F(PrinterCommandTest, SlowCommandTimesOutAndRetryWaitsForIt) {
  const fs::path out = dir_ / "job";
  const fs::path go = dir_ / "go";
  const std::string script = "cat > " + out.string() + "; while [ ! -e " +
                             go.string() + " ]; do sleep 0.02; done";
  auto printer = Run({"sh", "-c", script}, 100);
  ASSERT_EQ(printer->Send("label"), 0);
  EXPECT_EQ(printer->Finish(), 24);
  EXPECT_TRUE(printer->Report().starts_with(
      "vantrel: sh -c '" + script + "' was still running after 100 ms; "))
      << printer->Report();
  std::ofstream(go) << "";
  ASSERT_EQ(FinishWaited(*printer), 0);
  EXPECT_EQ(ReadFile(out), "label");
  EXPECT_EQ(printer->Report(), "vantrel: 5 bytes sent to sh -c '" + script +
                                   "', which exited with status 0");
}

// Whether every child of this thread has ended (and waits to be reaped).
bool ChildrenEnded() {
  std::ifstream children("/proc/self/task/" + std::to_string(gettid()) +
                         "/children");
  for (int pid = 0; children >> pid;) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t name = line.rfind(')');
    if (name != std::string::npos && line.substr(name + 2, 1) != "Z") {
      return false;
    }
  }
  return true;
}

// A command still at work at the time-out that has ended by the time the
// printer is let go (the user read the box meanwhile) is looked at again:
// it took the whole job, so nothing may still print and the job goes.
TEST_F(PrinterCommandTest, CommandThatEndedAfterTheTimeOutIsLookedAtAgain) {
  const fs::path out = dir_ / "job";
  const fs::path go = dir_ / "go";
  const std::string script = "cat > " + out.string() + "; while [ ! -e " +
                             go.string() + " ] && [ -d " + dir_.string() +
                             " ]; do sleep 0.01; done";
  auto printer = Run({"sh", "-c", script}, 100);
  ASSERT_EQ(printer->Send("label"), 0);
  EXPECT_EQ(printer->Finish(), 24);
  std::ofstream(go) << "";
  ASSERT_TRUE(test::WaitFor(ChildrenEnded));
  printer->CloseWithin(0);
  EXPECT_FALSE(printer->MayStillPrint());
  EXPECT_TRUE(printer->Completed());
  EXPECT_EQ(printer->Report(), "vantrel: 5 bytes sent to sh -c '" + script +
                                   "', which exited with status 0");
  EXPECT_EQ(ReadFile(out), "label");
  EXPECT_TRUE(Temporaries().empty());
}

// A command still at work when the printer is let go is left to finish:
// the report says the job may still print and how to look, and never to
// send it again, which could print it twice.
TEST_F(PrinterCommandTest, CommandLeftRunningMayStillPrintAndIsNotSentAgain) {
  const fs::path out = dir_ / "job";
  const fs::path go = dir_ / "go";
  // It ends once told to, or once the test's folder has gone.
  const std::string script = "cat > " + out.string() + "; while [ ! -e " +
                             go.string() + " ] && [ -d " + dir_.string() +
                             " ]; do sleep 0.02; done";
  auto printer = Run({"sh", "-c", script}, 100);
  ASSERT_EQ(printer->Send("label"), 0);
  EXPECT_EQ(printer->Finish(), 24);
  EXPECT_EQ(printer->Report().find("send it"), std::string::npos)
      << printer->Report();
  printer->CloseWithin(0);
  EXPECT_TRUE(printer->MayStillPrint());
  EXPECT_FALSE(printer->Completed());
  const std::string report = printer->Report();
  EXPECT_TRUE(report.starts_with(
      "vantrel: sh -c '" + script +
      "' was still running when the program ended, so the job may still "
      "print: lpstat -o shows whether it is queued (the print job of 5 bytes "
      "stays in "))
      << report;
  EXPECT_EQ(report.find("send it"), std::string::npos) << report;
  std::ofstream(go) << "";
}

}  // namespace
}  // namespace vantrel
