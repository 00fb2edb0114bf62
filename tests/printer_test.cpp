// The width rule of the printer channel, and LPT1: on the host as a file,
// /dev/full and FIFOs.
#include "platform/printer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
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

#include "platform/host/host_printer.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;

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
    HostPrinter printer({path, 1000});
    EXPECT_EQ(printer.Send(""), 0);
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(printer.Report(), "");
  }
  std::ofstream(path, std::ios::binary) << "earlier run\n";
  HostPrinter printer({path, 1000});
  ASSERT_EQ(printer.Send(std::string("\x1b@", 2)), 0);
  ASSERT_EQ(printer.Send(std::string("a\0b\r\n", 5)), 0);
  printer.Close();
  ASSERT_EQ(printer.Send("c"), 0);  // opened again, still appending
  printer.Close();
  EXPECT_EQ(Contents(path), std::string("earlier run\n\x1b@a\0b\r\nc", 20));
  EXPECT_EQ(printer.Report(),
            "Vantrel: 8 bytes of printer output appended to " + path.string());
}

TEST_F(HostPrinterTest, FileThatCannotBeMadeIsAnIoError) {
  const fs::path path = dir_ / "no-such-dir" / "LPT1.PRN";
  HostPrinter printer({path, 1000});
  EXPECT_EQ(printer.Send("x"), 57);
  EXPECT_EQ(printer.Report(),
            "Vantrel: the printer file " + path.string() +
                " could not be opened: " + std::strerror(ENOENT));
  fs::create_directory(path.parent_path());
  ASSERT_EQ(printer.Send("x"), 0);  // Retry once the problem is gone
  EXPECT_EQ(printer.Report(),
            "Vantrel: 1 bytes of printer output appended to " + path.string());
}

TEST_F(HostPrinterTest, FullDeviceIsOutOfPaper) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  HostPrinter printer({"/dev/full", 200});
  EXPECT_EQ(printer.Send("abc"), 27);
  EXPECT_EQ(printer.Send("abc"), 27);
  EXPECT_EQ(printer.Report(), std::string("Vantrel: writing to the printer "
                                          "/dev/full failed: ") +
                                  std::strerror(ENOSPC));
}

TEST_F(HostPrinterTest, FifoWithoutReaderTimesOutThenWorksOnRetry) {
  const fs::path path = MakeFifo();
  HostPrinter printer({path, 50});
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
            "Vantrel: 3 bytes sent to the printer " + path.string());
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
  HostPrinter printer({path, 5000});
  const int16_t result = printer.Send(bytes);
  drain.join();
  close(reader);
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(received == bytes) << received.size() << " bytes received";
  printer.Close();
  EXPECT_EQ(printer.Report(),
            "Vantrel: 300000 bytes sent to the printer " + path.string());
}

TEST_F(HostPrinterTest, DeviceThatTakesNothingTimesOut) {
  const fs::path path = MakeFifo();
  const int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  HostPrinter printer({path, 100});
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
  HostPrinter printer({path, 50});
  ASSERT_EQ(printer.Send("a"), 0);
  close(reader);
  EXPECT_EQ(printer.Send("b"), 57);
  EXPECT_NE(printer.Report().find(std::strerror(EPIPE)), std::string::npos)
      << printer.Report();
  // The port was let go: with nobody reading, Retry now cannot open it.
  EXPECT_EQ(printer.Send("b"), 24);
}

}  // namespace
}  // namespace vantrel
