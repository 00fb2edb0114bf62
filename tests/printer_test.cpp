// The width rule of the printer channel, and LPT1: on the host as a file,
// devices, FIFOs and printer commands.
#include "platform/printer.h"

#include <fcntl.h>
#if __has_include(<linux/lp.h>)
#include <linux/lp.h>
#endif
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "file_size_limit.h"
#include "platform/host/host_printer.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using test::FileSizeLimit;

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
    EXPECT_EQ(channel.Frame(c.text, columnAfter), c.expected);
    EXPECT_EQ(columnAfter, c.columnAfter);
    // Framing commits nothing: a Retry frames again from the same column.
    EXPECT_EQ(channel.Column(), c.column);
  }
}

class HostPrinterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (fs::temp_directory_path() / "printer-test-XXXXXX");
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    dir_ = templ;
  }
  void TearDown() override { fs::remove_all(dir_); }

  static std::string Contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static PrinterTarget At(const fs::path& path, int timeoutMs) {
    PrinterTarget target;
    target.path = path;
    target.timeoutMs = timeoutMs;
    return target;
  }
  fs::path MakeFifo() {
    const fs::path path = dir_ / "lpt1";
    EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
    return path;
  }

  fs::path dir_;
};

TEST_F(HostPrinterTest, FileIsAppendedToAndOnlyMadeAtTheFirstByte) {
  const fs::path path = dir_ / "LPT1.PRN";
  {
    HostPrinter printer(At(path, 1000));
    EXPECT_EQ(printer.Send(""), 0);
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(printer.Report(), "");
  }
  std::ofstream(path, std::ios::binary) << "earlier run\n";
  HostPrinter printer(At(path, 1000));
  ASSERT_EQ(printer.Send(std::string("\x1b@", 2)), 0);
  ASSERT_EQ(printer.Send(std::string("a\0b\r\n", 5)), 0);
  printer.Close();
  ASSERT_EQ(printer.Send("c"), 0);  // opened again, still appending
  printer.Close();
  EXPECT_EQ(Contents(path), std::string("earlier run\n\x1b@a\0b\r\nc", 20));
  EXPECT_EQ(printer.Report(), "vantrel: printer output appended to " +
                                  path.string() + " (8 bytes)");
}

TEST_F(HostPrinterTest, FileThatCannotBeMadeIsAnIoError) {
  const fs::path path = dir_ / "no-such-dir" / "LPT1.PRN";
  HostPrinter printer(At(path, 1000));
  EXPECT_EQ(printer.Send("x"), 57);
  EXPECT_EQ(printer.Report(),
            "vantrel: the printer file " + path.string() +
                " could not be opened: " + std::strerror(ENOENT));
  fs::create_directory(path.parent_path());
  ASSERT_EQ(printer.Send("x"), 0);  // Retry once the problem is gone
  printer.Flush();
  EXPECT_EQ(printer.Report(), "vantrel: printer output appended to " +
                                  path.string() + " (1 byte)");
}

// A printer file is written in batches. When a batch fails part way, the
// earlier outputs still held go out later and the failed output is sent
// again whole (Retry) or not at all (Ignore): nothing lost or doubled.
TEST_F(HostPrinterTest, FileBatchThatFailsLosesAndRepeatsNothing) {
  for (const bool retry : {true, false}) {
    SCOPED_TRACE(retry ? "Retry" : "Ignore");
    const fs::path path = dir_ / (retry ? "retry.prn" : "ignore.prn");
    const std::string a(60000, 'a'), b(10000, 'b'), c(20000, 'c'),
        d(20000, 'd'), e(30000, 'e'), f(5, 'f');
    {
      HostPrinter printer(At(path, 1000));
      FileSizeLimit limit(100000);
      EXPECT_EQ(printer.Send(a), 0);
      EXPECT_EQ(printer.Send(b), 0);  // a goes out, b is held
      EXPECT_EQ(printer.Send(c), 0);
      EXPECT_EQ(printer.Send(d), 0);
      EXPECT_EQ(printer.Send(e), 57);  // b, c, d go out; stopped inside d
      limit.Lift();
      EXPECT_EQ(printer.Send(retry ? e : f), 0);
      printer.Close();
    }
    const std::string written = Contents(path);
    EXPECT_TRUE(written == a + b + c + d + (retry ? e : f))
        << written.size() << " bytes written";
  }
}

// Held bytes that fail to go out at a key wait are reported by the next
// output, not left to be lost quietly.
TEST_F(HostPrinterTest, FileFlushThatFailsIsReportedByTheNextOutput) {
  const fs::path path = dir_ / "flush.prn";
  const std::string a(2000, 'a');
  {
    HostPrinter printer(At(path, 1000));
    FileSizeLimit limit(1000);
    EXPECT_EQ(printer.Send(a), 0);  // held
    printer.Flush();                // only half of it fits
    EXPECT_EQ(printer.Send("b"), 57);
    EXPECT_EQ(printer.Send("b"), 57);  // Retry while the limit stands
    limit.Lift();
    EXPECT_EQ(printer.Send("b"), 0);
    printer.Close();
  }
  const std::string written = Contents(path);
  EXPECT_TRUE(written == a + "b") << written.size() << " bytes written";
}

TEST_F(HostPrinterTest, FullDeviceIsOutOfPaper) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  HostPrinter printer(At("/dev/full", 200));
  EXPECT_EQ(printer.Send("abc"), 27);
  EXPECT_EQ(printer.Send("abc"), 27);
  EXPECT_EQ(printer.Report(), std::string("vantrel: writing to the printer "
                                          "/dev/full failed: ") +
                                  std::strerror(ENOSPC));
}

TEST_F(HostPrinterTest, FifoWithoutReaderTimesOutThenWorksOnRetry) {
  const fs::path path = MakeFifo();
  HostPrinter printer(At(path, 50));
  EXPECT_EQ(printer.Send("abc"), 24);
  EXPECT_NE(printer.Report().find("could not be opened"), std::string::npos)
      << printer.Report();

  const int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  ASSERT_EQ(printer.Send("abc"), 0);
  char got[8] = {};
  EXPECT_EQ(read(reader, got, sizeof got), 3);
  EXPECT_EQ(std::string(got), "abc");
  EXPECT_EQ(printer.Report(),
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
  std::string received;
  std::thread drain([&] {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(20);
    char chunk[4096];
    while (received.size() < bytes.size() &&
           std::chrono::steady_clock::now() < deadline) {
      pollfd p{reader, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      const ssize_t n = read(reader, chunk, sizeof chunk);
      if (n > 0) received.append(chunk, static_cast<size_t>(n));
    }
  });
  HostPrinter printer(At(path, 5000));
  const int16_t result = printer.Send(bytes);
  drain.join();
  close(reader);
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(received == bytes) << received.size() << " bytes received";
  printer.Close();
  EXPECT_EQ(printer.Report(),
            "vantrel: 300000 bytes sent to the printer " + path.string());
}

TEST_F(HostPrinterTest, DeviceThatTakesNothingTimesOut) {
  const fs::path path = MakeFifo();
  const int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  HostPrinter printer(At(path, 100));
  EXPECT_EQ(printer.Send(std::string(1 << 20, 'x')), 24);
  const std::string report = printer.Report();
  EXPECT_NE(report.find("took no byte for 100 ms"), std::string::npos)
      << report;
  EXPECT_NE(report.find("bytes had been sent"), std::string::npos) << report;
  close(reader);
}

// The reader going away must be an I/O error, not SIGPIPE ending the run.
TEST_F(HostPrinterTest, ReaderGoneIsAnIoError) {
  const fs::path path = MakeFifo();
  const int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  HostPrinter printer(At(path, 50));
  ASSERT_EQ(printer.Send("a"), 0);
  close(reader);
  EXPECT_EQ(printer.Send("b"), 57);
  EXPECT_NE(printer.Report().find(std::strerror(EPIPE)), std::string::npos)
      << printer.Report();
  // The port was let go: with nobody reading, Retry now cannot open it.
  EXPECT_EQ(printer.Send("b"), 24);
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
  HostPrinter off(At(missing, 50));
  EXPECT_EQ(off.Send("abc"), 24);
  EXPECT_FALSE(fs::exists(missing));
  EXPECT_EQ(off.Report(), "vantrel: the printer " + missing.string() +
                              " could not be opened: " + std::strerror(ENOENT));

  if (access("/dev/null", W_OK) != 0) GTEST_SKIP() << "no /dev/null";
  HostPrinter null(At("/dev/null", 200));
  ASSERT_EQ(null.Send("abc"), 0);
  null.Close();
  EXPECT_EQ(null.Report(), "vantrel: 3 bytes sent to the printer /dev/null");
}

TEST_F(HostPrinterTest, DeviceWithoutPermissionNamesTheRemedy) {
  if (geteuid() == 0) GTEST_SKIP() << "root may open anything";
  const fs::path path = MakeFifo();
  ASSERT_EQ(chmod(path.c_str(), 0), 0);
  HostPrinter printer(At(path, 5000));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(printer.Send("abc"), 57);
  // Waiting would not mend it.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_EQ(printer.Report(),
            "vantrel: the printer " + path.string() +
                " could not be opened: " + std::strerror(EACCES) +
                "; add your user to the lp group (sudo usermod -aG lp $USER) "
                "and log in again");
}

class PrinterCommandTest : public HostPrinterTest {
 protected:
  static PrinterTarget Run(std::vector<std::string> command, int timeoutMs) {
    PrinterTarget target;
    target.command = std::move(command);
    target.timeoutMs = timeoutMs;
    return target;
  }
  // The log named in a report, read and removed.
  static std::string TakeLog(const std::string& report) {
    const std::string mark = "; its output is in ";
    const size_t at = report.find(mark);
    if (at == std::string::npos) return "(no log named)";
    const fs::path log = report.substr(at + mark.size());
    const std::string text = Contents(log);
    fs::remove(log);
    return text;
  }
  // Sends until the command that ended at once is seen to have gone; the
  // first bytes may still fit into the pipe.
  static int16_t SendUntilRefused(HostPrinter& printer) {
    int16_t result = 0;
    for (int i = 0; i < 200 && result == 0; ++i) {
      result = printer.Send("x");
      if (result == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return result;
  }
};

TEST_F(PrinterCommandTest, GetsTheWholeRunAsOneJob) {
  const fs::path out = dir_ / "job";
  std::string big(300000, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = char(i % 253);
  const std::string pieces[] = {std::string("\x1b@", 2),
                                std::string("a\0b\r\n\xff", 6), big};
  HostPrinter printer(Run({"sh", "-c", "cat > " + out.string()}, 5000));
  EXPECT_EQ(printer.Send(""), 0);
  EXPECT_EQ(printer.Report(), "");
  std::string expected;
  for (const std::string& piece : pieces) {
    ASSERT_EQ(printer.Send(piece), 0);
    expected += piece;
  }
  printer.Close();
  EXPECT_TRUE(Contents(out) == expected) << Contents(out).size() << " bytes";
  EXPECT_EQ(printer.Report(), "vantrel: " + std::to_string(expected.size()) +
                                  " bytes sent to sh -c 'cat > " +
                                  out.string() +
                                  "', which exited with status 0");
}

TEST_F(PrinterCommandTest, CommandThatEndsAtOnceIsAnIoError) {
  struct Case {
    std::string script;
    std::string ending;
  };
  const Case cases[] = {
      {"echo out of toner; echo no queue >&2; exit 3",
       "; it exited with status 3 ("},
      {"kill -TERM $$", "; it was killed by signal 15 ("},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    HostPrinter printer(Run({"sh", "-c", c.script}, 200));
    // Without care SIGPIPE would end the test program here.
    EXPECT_EQ(SendUntilRefused(printer), 57);
    const std::string report = printer.Report();
    EXPECT_TRUE(report.starts_with("vantrel: sh -c '" + c.script +
                                   "' stopped taking the printer output (" +
                                   std::strerror(EPIPE) + ")" + c.ending))
        << report;
    EXPECT_NE(report.find(" had been sent)"), std::string::npos) << report;
    printer.Close();
    EXPECT_EQ(printer.Report(), report);
    const std::string log = TakeLog(report);
    if (c.script.starts_with("echo")) {
      EXPECT_EQ(log, "out of toner\nno queue\n");
    } else {
      EXPECT_EQ(log, "(no log named)");  // it said nothing
    }
  }
  sigset_t pending;
  sigpending(&pending);
  EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
}

TEST_F(PrinterCommandTest, FailedExitIsReportedWithItsOutput) {
  HostPrinter printer(
      Run({"sh", "-c", "cat > /dev/null; echo queue full >&2; exit 2"}, 2000));
  ASSERT_EQ(printer.Send("abc"), 0);
  printer.Close();
  const std::string report = printer.Report();
  EXPECT_TRUE(report.starts_with(
      "vantrel: 3 bytes sent to sh -c 'cat > /dev/null; echo queue full >&2; "
      "exit 2', which exited with status 2; its output is in "))
      << report;
  EXPECT_EQ(TakeLog(report), "queue full\n");
}

TEST_F(PrinterCommandTest, MissingProgramCannotBeStarted) {
  const fs::path absent = dir_ / "no-such-program";
  HostPrinter named(Run({absent.string(), "-x"}, 200));
  EXPECT_EQ(named.Send("abc"), 57);
  EXPECT_EQ(named.Report(),
            "vantrel: the printer command " + absent.string() +
                " -x could not be started: " + std::strerror(ENOENT));
  EXPECT_EQ(named.Send("abc"), 57);  // Retry tries again
  named.Close();
  EXPECT_FALSE(named.Report().empty());

  // Looked up on PATH; a PATH entry the user may not search gives EACCES.
  HostPrinter searched(Run({"vantrel-test-no-such-program"}, 200));
  EXPECT_EQ(searched.Send("abc"), 57);
  EXPECT_TRUE(searched.Report().starts_with(
      "vantrel: the printer command vantrel-test-no-such-program could not "
      "be started: "))
      << searched.Report();
}

// A command that is slow to read times out but goes on with the same job
// on Retry, every byte in order.
TEST_F(PrinterCommandTest, SlowCommandTimesOutAndRetryGoesOn) {
  const fs::path out = dir_ / "job";
  const fs::path go = dir_ / "go";
  HostPrinter printer(
      Run({"sh", "-c",
           "while [ ! -e " + go.string() + " ]; do sleep 0.02; done; cat > " +
               out.string()},
          200));
  const std::string big(1 << 20, 'x');
  EXPECT_EQ(printer.Send(big), 24);
  EXPECT_NE(printer.Report().find("took no byte for 200 ms"), std::string::npos)
      << printer.Report();
  std::ofstream(go) << "";
  ASSERT_EQ(printer.Send("end"), 0);
  printer.Close();
  const std::string got = Contents(out);
  EXPECT_GT(got.size(), 3u);
  EXPECT_EQ(got.substr(got.size() - 3), "end");
  EXPECT_EQ(got.find_first_not_of('x'), got.size() - 3);
  EXPECT_EQ(printer.Report(), "vantrel: " + std::to_string(got.size()) +
                                  " bytes sent to sh -c 'while [ ! -e " +
                                  go.string() + " ]; do sleep 0.02; done; " +
                                  "cat > " + out.string() +
                                  "', which exited with status 0");
}

// Closing does not wait for ever on a command that keeps running after its
// input ended; it is let be.
TEST_F(PrinterCommandTest, CommandStillRunningAtCloseIsLetBe) {
  HostPrinter printer(Run({"sh", "-c", "cat > /dev/null; sleep 1"}, 100));
  ASSERT_EQ(printer.Send("abc"), 0);
  printer.Close();
  EXPECT_EQ(printer.Report(),
            "vantrel: 3 bytes sent to sh -c 'cat > /dev/null; sleep 1', "
            "which was still running after 100 ms");
}

}  // namespace
}  // namespace vantrel
