// A print command through a real raw print queue: a scheduler of the
// test's own, on a socket in the test's folder, with a backend that keeps
// each job in a file, since a file: device writes nothing for a raw queue.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cups/cups_filter.h"
#include "platform/host/host_printer.h"
#include "read_file.h"
#include "scoped_env.h"
#include "temp_dir.h"
#include "wait_for.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::ReadFile;
using test::WaitFor;

constexpr const char* scheduler = "/usr/sbin/cupsd";
constexpr const char* backendScript = R"(#!/bin/sh
if [ $# -eq 0 ]; then echo 'direct capture "Unknown" "Capture"'; exit 0; fi
out="${DEVICE_URI#capture:}"
if [ -n "$6" ]; then cat "$6"; else cat; fi > "$out.part.$1" &&
  mv "$out.part.$1" "$out.$1"
)";

bool Found(const std::string& program) {
  return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) ==
         0;
}

class CupsQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (access(scheduler, X_OK) != 0 || !Found("lp") || !Found("lpadmin")) {
      GTEST_SKIP() << "the CUPS scheduler and client (cups-daemon, "
                      "cups-client) are not installed";
    }
    if (geteuid() != 0) {
      GTEST_SKIP() << "a scheduler of the test's own runs its backend as "
                      "root only";
    }
    for (const char* sub :
         {"etc", "bin/backend", "spool", "tmp", "state", "cache", "log"}) {
      fs::create_directories(dir_ / sub);
    }
    fs::permissions(dir_, fs::perms(0755));
    for (const auto& entry : fs::directory_iterator("/usr/lib/cups")) {
      const fs::path name = entry.path().filename();
      if (name != "backend" && name != "filter") {
        fs::create_symlink(entry.path(), dir_ / "bin" / name);
      }
    }
    // The system's filters and ours, with our type and conversion in the
    // scheduler's own folder, as the package installs them.
    fs::create_directories(dir_ / "bin/filter");
    if (fs::is_directory("/usr/lib/cups/filter")) {
      for (const auto& entry : fs::directory_iterator("/usr/lib/cups/filter")) {
        fs::create_symlink(entry.path(),
                           dir_ / "bin/filter" / entry.path().filename());
      }
    }
    if (withOurFilter_) {
      fs::create_symlink(VANTREL_CUPS_FILTER,
                         dir_ / "bin/filter/vantrel-cups-filter");
      for (const char* file : {"vantrel.types", "vantrel.convs"}) {
        fs::copy_file(fs::path(VANTREL_CUPS_DATA) / file, dir_ / "etc" / file);
      }
    }
    const fs::path backend = dir_ / "bin/backend/capture";
    std::ofstream(backend) << backendScript;
    // Owner only: the scheduler runs it as root, so it may write here.
    fs::permissions(backend, fs::perms::owner_all);
    std::ofstream(dir_ / "etc/cupsd.conf")
        << "Listen " << Socket() << "\nLogLevel warn\nWebInterface No\n"
        << "Browsing Off\nDefaultAuthType None\n"
        << "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
        << "<Policy default>\n  <Limit All>\n    Order deny,allow\n"
        << "  </Limit>\n</Policy>\n";
    WriteFilesConf("/usr/share/cups");
    // A job that is not sent is kept in the temporary folder: this one.
    tmp_.emplace("TMPDIR", (dir_ / "tmp").string());
    StartScheduler();
    ASSERT_TRUE(Admin("lpadmin -p Q -E -v capture:" + (dir_ / "job").string()));
  }

  void TearDown() override { StopScheduler(); }

  // The scheduler's folders, with its data in dataDir.
  void WriteFilesConf(const fs::path& dataDir) const {
    std::ofstream(dir_ / "etc/cups-files.conf")
        << "ServerRoot " << (dir_ / "etc").string() << "\nServerBin "
        << (dir_ / "bin").string() << "\nDataDir " << dataDir.string()
        << "\nRequestRoot " << (dir_ / "spool").string() << "\nTempDir "
        << (dir_ / "tmp").string() << "\nStateDir " << (dir_ / "state").string()
        << "\nCacheDir " << (dir_ / "cache").string() << "\nErrorLog "
        << (dir_ / "log/error_log").string() << "\nAccessLog "
        << (dir_ / "log/access_log").string() << "\nPageLog "
        << (dir_ / "log/page_log").string() << "\nSandboxing Relaxed\n";
  }

  std::string Socket() const { return (dir_ / "cups.sock").string(); }

  void StartScheduler() {
    const std::string conf = (dir_ / "etc/cupsd.conf").string();
    const std::string files = (dir_ / "etc/cups-files.conf").string();
    std::vector<std::string> words = {scheduler, "-f", "-c", conf, "-s", files};
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    ASSERT_EQ(posix_spawn(&scheduler_, scheduler, nullptr, nullptr, argv.data(),
                          environ),
              0);
    // lpstat -r says "not running" with status 0 too.
    ASSERT_TRUE(WaitFor([&] {
      return Admin("lpstat -r | grep -q 'is running'");
    })) << ReadFile(dir_ / "log/error_log");
  }

  void StopScheduler() {
    if (scheduler_ <= 0) return;
    kill(scheduler_, SIGTERM);
    waitpid(scheduler_, nullptr, 0);
    scheduler_ = -1;
  }

  // An administration command against our scheduler (named first, as
  // lpadmin wants it); true when it went.
  bool Admin(const std::string& command) const {
    const size_t program = command.find(' ');
    const std::string rest =
        program == std::string::npos ? "" : command.substr(program);
    const std::string line = command.substr(0, program) + " -h " + Socket() +
                             rest + " >/dev/null 2>&1";
    return std::system(line.c_str()) == 0;
  }

  // A queue whose printer takes PDF, on device.
  bool PdfQueue(const std::string& name, const std::string& device) const {
    return Admin("lpadmin -p " + name + " -E -v " + device + " -P " +
                 VANTREL_CUPS_DATA + "/vantrel-pdf.ppd");
  }

  // bytes in the file of the test's folder, sent to queue as ESC/P.
  bool SendEscp(const std::string& queue, const std::string& file,
                const std::string& bytes, const std::string& options) const {
    const fs::path path = dir_ / file;
    std::ofstream(path, std::ios::binary) << bytes;
    return Admin("lp -d " + queue +
                 " -o document-format=application/vnd.vantrel-escp " + options +
                 " " + path.string());
  }

  std::unique_ptr<PrinterPort> Queue(const std::string& name,
                                     int timeoutMs = 20000) const {
    PrinterTarget target;
    target.command = {"lp", "-h", Socket(), "-d", name, "-o", "raw"};
    target.timeoutMs = timeoutMs;
    return MakeHostPrinter(target);
  }

  // The job the backend kept, once it has come.
  std::string Job(int number) const {
    const fs::path path = dir_ / ("job." + std::to_string(number));
    EXPECT_TRUE(WaitFor([&] { return fs::exists(path); }))
        << ReadFile(dir_ / "log/error_log");
    return ReadFile(path);
  }

  // A queue whose printer takes PDF, its driver named makeAndModel.
  bool DriverQueue(const std::string& name, const std::string& makeAndModel,
                   const std::string& device) const {
    std::string ppd = ReadFile(fs::path(VANTREL_CUPS_DATA) / "vantrel-pdf.ppd");
    for (const char* key :
         {"*ModelName: ", "*ShortNickName: ", "*NickName: "}) {
      const size_t at = ppd.find(key);
      const size_t end = ppd.find('\n', at);
      ppd.replace(at, end - at, key + ("\"" + makeAndModel + "\""));
    }
    const fs::path file = dir_ / (name + ".ppd");
    std::ofstream(file) << ppd;
    return Admin("lpadmin -p " + name + " -E -v " + device + " -P " +
                 file.string());
  }

  struct Run {
    int status = -1;
    std::string err;
  };

  // vantrel printing a mailing of two labels, its picture set the sample
  // HOME, with these words after the set.
  Run Mailing(const std::string& more, const std::string& before = "") const {
    const fs::path list = dir_ / "list.txt";
    std::ofstream(list)
        << "ANN SMITH\n1 HIGH STREET\n\nBOB JONES\n2 LOW ROAD\n";
    const fs::path err = dir_ / "err.txt";
    const std::string line =
        before + VANTREL_BINARY + " --quiet --drive A=" + VANTREL_PICTURES +
        " --addresses " + list.string() + " --set A:HOME.DAT " + more + " 2>" +
        err.string() + " </dev/null";
    const int status = std::system(line.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(err)};
  }

  // The mailing's bytes as a printer file gets them.
  std::string MailingBytes() const {
    const fs::path file = dir_ / "mailing.prn";
    fs::remove(file);
    EXPECT_EQ(Mailing("--printer " + file.string()).status, 0);
    return ReadFile(file);
  }

  bool withOurFilter_ = true;
  test::TempDir temp_;
  const fs::path dir_ = temp_.path();
  std::optional<test::ScopedEnv> tmp_;
  pid_t scheduler_ = -1;
};

std::string RunBytes() {
  std::string bytes = "\x1b@";
  for (int i = 0; i < 3000; ++i) bytes += static_cast<char>(i % 256);
  return bytes;
}

// A whole run arrives byte for byte as one job, even across a restart of
// the scheduler in the middle of the run.
TEST_F(CupsQueueTest, RunArrivesWholeAcrossARestart) {
  auto printer = Queue("Q");
  const std::string run = RunBytes();
  ASSERT_EQ(printer->Send(run.substr(0, 1000)), 0);
  StopScheduler();
  StartScheduler();
  ASSERT_EQ(printer->Send(run.substr(1000)), 0);
  ASSERT_EQ(printer->Finish(), 0);
  EXPECT_TRUE(Job(1) == run);
  EXPECT_EQ(printer->Report(),
            "vantrel: 3002 bytes sent to lp -h " + Socket() +
                " -d Q -o raw, which exited with status 0; it said: request "
                "id is Q-1 (0 file(s))");
}

// A queue that rejects jobs, or none at all, fails the job before the
// program ends; Retry once the queue accepts sends the whole run.
TEST_F(CupsQueueTest, RejectingOrMissingQueueFailsTheJob) {
  ASSERT_TRUE(Admin("cupsreject Q"));
  auto printer = Queue("Q");
  const std::string run = RunBytes();
  ASSERT_EQ(printer->Send(run), 0);
  EXPECT_EQ(printer->Finish(), 57);
  EXPECT_NE(printer->Report().find("not accepting jobs"), std::string::npos)
      << printer->Report();
  ASSERT_TRUE(Admin("cupsaccept Q"));
  ASSERT_EQ(printer->Finish(), 0);
  EXPECT_TRUE(Job(1) == run);

  auto missing = Queue("NOSUCHQUEUE");
  ASSERT_EQ(missing->Send(run), 0);
  EXPECT_EQ(missing->Finish(), 57);
  EXPECT_NE(missing->Report().find("does not exist"), std::string::npos)
      << missing->Report();
}

// A disabled queue takes the job and holds it: printed once enabled.
TEST_F(CupsQueueTest, DisabledQueueHoldsTheJobUntilEnabled) {
  ASSERT_TRUE(Admin("cupsdisable Q"));
  auto printer = Queue("Q");
  const std::string run = RunBytes();
  ASSERT_EQ(printer->Send(run), 0);
  ASSERT_EQ(printer->Finish(), 0);
  EXPECT_FALSE(fs::exists(dir_ / "job.1"));
  ASSERT_TRUE(Admin("cupsenable Q"));
  EXPECT_TRUE(Job(1) == run);
}

// A scheduler that is stopped keeps lp waiting past the time-out; let go
// of, lp delivers the job once the scheduler goes on. So the report says it
// may still print, and never to send it again, which would print it twice.
TEST_F(CupsQueueTest, JobOfAStoppedSchedulerMayStillPrintAndIsNotSentAgain) {
  ASSERT_EQ(kill(scheduler_, SIGSTOP), 0);
  auto printer = Queue("Q", 500);
  const std::string run = RunBytes();
  ASSERT_EQ(printer->Send(run), 0);
  EXPECT_EQ(printer->Finish(), 24);
  printer->CloseWithin(0);
  EXPECT_TRUE(printer->MayStillPrint());
  const std::string report = printer->Report();
  EXPECT_NE(report.find("may still print: lpstat -o"), std::string::npos)
      << report;
  EXPECT_EQ(report.find("send it"), std::string::npos) << report;
  ASSERT_EQ(kill(scheduler_, SIGCONT), 0);
  EXPECT_TRUE(Job(1) == run);
}

// The pages of a PDF as grey images, one dot of the printer a pixel or so.
std::string Pixels(const fs::path& pdf) {
  const fs::path images = pdf.string() + ".pgm";
  const std::string line = "pdftoppm -r 72 -gray " + pdf.string() + " > " +
                           images.string() + " 2>/dev/null";
  if (std::system(line.c_str()) != 0)
    return "pdftoppm failed on " + pdf.string();
  return ReadFile(images);
}

std::string TableStream() {
  std::string bytes = "\x1b@\xc9";
  bytes += std::string(20, '\xcd') + "\xbb\r\n";
  for (int row = 0; row < 120; ++row) {
    bytes += "\xba Gr\x81n " + std::to_string(row) + "\r\xba\r\n";
  }
  return bytes + "\xc8" + std::string(20, '\xcd') + "\xbc\r\n\x0c";
}

// A 9-pin stream sent to a queue that takes PDF arrives as the PDF
// vantrel-render makes of it, the queue's paper option applied; a damaged
// one still prints and says so in the job's log.
TEST_F(CupsQueueTest, EscpJobArrivesAsTheRenderersPdf) {
  if (!Found("pdftoppm")) GTEST_SKIP() << "pdftoppm (poppler-utils) is missing";
  ASSERT_TRUE(PdfQueue("P", "capture:" + (dir_ / "pdf").string()));
  ASSERT_TRUE(SendEscp("P", "table.prn", TableStream(), "-o paper=A4"));
  const fs::path stream = dir_ / "table.prn";
  const fs::path arrived = dir_ / "pdf.1";
  ASSERT_TRUE(WaitFor([&] { return fs::exists(arrived); }))
      << ReadFile(dir_ / "log/error_log");
  const fs::path expected = dir_ / "expected.pdf";
  ASSERT_EQ(std::system((std::string(VANTREL_COMMANDS) +
                         "/vantrel-render --paper A4 -o " + expected.string() +
                         " " + stream.string() + " 2>/dev/null")
                            .c_str()),
            0);
  EXPECT_TRUE(Pixels(arrived) == Pixels(expected));

  ASSERT_TRUE(SendEscp("P", "damaged.prn", "\x1b@ok\x1b*\x01\xff\x7f\x01", ""));
  ASSERT_TRUE(WaitFor([&] { return fs::exists(dir_ / "pdf.2"); }))
      << ReadFile(dir_ / "log/error_log");
  EXPECT_NE(
      ReadFile(dir_ / "log/error_log").find("the stream ends inside ESC *"),
      std::string::npos)
      << ReadFile(dir_ / "log/error_log");
  EXPECT_EQ(ReadFile(dir_ / "pdf.2").rfind("%PDF", 0), 0u);
}

// A run of labels as the print run sends it, each with its number.
std::string LabelRun(int labels) {
  std::string run = "\x1b@\x1b\x41\x04";
  for (int label = 1; label <= labels; ++label) {
    run += "\r\n\r\n\r\n";
    for (int band = 1; band <= 13; ++band) {
      run += "\x1bL" + std::string("\x58\x00", 2) + std::string(88, '\xF0');
      if (band == 2)
        run +=
            "\x1b"
            "E    LABEL " +
            std::to_string(label) +
            "\x1b"
            "F";
      run += "\r\n";
    }
    run += "\r\n\r\n";
  }
  return run;
}

// A print command for label sheets gets the PDF of the sheets, rendered
// from the whole run at the end: 35 labels on Avery 5160, two pages.
TEST_F(CupsQueueTest, SheetsArriveAsThePdfOfTheirPages) {
  if (!Found("pdfinfo")) GTEST_SKIP() << "pdfinfo (poppler-utils) is missing";
  ASSERT_TRUE(PdfQueue("P", "capture:" + (dir_ / "pdf").string()));
  PrinterTarget target;
  target.command = {"lp", "-h", Socket(), "-d", "P"};
  target.commandRenderer = {std::string(VANTREL_COMMANDS) + "/vantrel-render",
                            "--all-jobs", "--sheet", "5160"};
  target.timeoutMs = 20000;
  const auto printer = MakeHostPrinter(target);
  ASSERT_EQ(printer->Send(LabelRun(35)), 0);
  ASSERT_EQ(printer->Finish(), 0) << printer->Report();
  EXPECT_NE(
      printer->Report().find("(the PDF of the sheets, 2 pages) sent to "
                             "lp -h " +
                             Socket() + " -d P, which exited with status 0"),
      std::string::npos)
      << printer->Report();
  const fs::path arrived = dir_ / "pdf.1";
  ASSERT_TRUE(WaitFor([&] { return fs::exists(arrived); }))
      << ReadFile(dir_ / "log/error_log");
  EXPECT_EQ(ReadFile(arrived).rfind("%PDF", 0), 0u);
  const fs::path info = dir_ / "info.txt";
  ASSERT_EQ(std::system(("pdfinfo " + arrived.string() + " > " + info.string() +
                         " 2>&1")
                            .c_str()),
            0);
  const std::string said = ReadFile(info);
  EXPECT_NE(said.find("Pages:           2"), std::string::npos) << said;
  EXPECT_NE(said.find("612 x 792 pts"), std::string::npos) << said;
}

// A product named to lp by its part alone reaches the filter whole; a
// name with a blank needs quotes inside the option, as lp splits options
// at blanks: "sheet=Avery L7163" is sheet=Avery and an option L7163.
TEST_F(CupsQueueTest, ASheetProductByItsPartOrQuotedName) {
  if (!Found("pdfinfo")) GTEST_SKIP() << "pdfinfo (poppler-utils) is missing";
  ASSERT_TRUE(PdfQueue("P", "capture:" + (dir_ / "pdf").string()));
  const auto pageSize = [&](int job) {
    const fs::path arrived = dir_ / ("pdf." + std::to_string(job));
    EXPECT_TRUE(WaitFor([&] { return fs::exists(arrived); }))
        << ReadFile(dir_ / "log/error_log");
    const fs::path info = dir_ / "info.txt";
    std::system(
        ("pdfinfo " + arrived.string() + " > " + info.string() + " 2>&1")
            .c_str());
    const std::string said = ReadFile(info);
    const size_t size = said.find("Page size:");
    return size == std::string::npos ? said : said.substr(size, 60);
  };
  const std::string a4 = "Page size:       595.276 x 841.89 pts (A4)";
  ASSERT_TRUE(SendEscp("P", "part.prn", LabelRun(3), "-o sheet=L7163"));
  EXPECT_EQ(pageSize(1).substr(0, a4.size()), a4);
  ASSERT_TRUE(
      SendEscp("P", "quoted.prn", LabelRun(3), "-o \"sheet='Avery L7163'\""));
  EXPECT_EQ(pageSize(2).substr(0, a4.size()), a4);
  ASSERT_TRUE(
      SendEscp("P", "double.prn", LabelRun(3), "-o 'sheet=\"Avery L7163\"'"));
  EXPECT_EQ(pageSize(3).substr(0, a4.size()), a4);
  // Unquoted, the job fails and says how to name the product.
  ASSERT_TRUE(
      SendEscp("P", "split.prn", LabelRun(3), "-o \"sheet=Avery L7163\""));
  EXPECT_TRUE(WaitFor([&] {
    return ReadFile(dir_ / "log/error_log").find("Avery is a brand") !=
           std::string::npos;
  })) << ReadFile(dir_ / "log/error_log");
}

// What pdfinfo says of a PDF.
std::string PdfInfo(const fs::path& pdf) {
  const fs::path info = pdf.string() + ".info";
  if (std::system(("pdfinfo " + pdf.string() + " > " + info.string() + " 2>&1")
                      .c_str()) != 0)
    return "pdfinfo failed on " + pdf.string();
  return ReadFile(info);
}

// The paper lp names in CUPS's words is the paper of the PDF; copies are
// the PDF stage's, so the filter writes one, and a queue whose printer
// takes the PDF as it is gets that one (CUPS's backends send a filtered
// job once).
TEST_F(CupsQueueTest, QueuesPaperAndCopiesReachThePdf) {
  if (!Found("pdfinfo")) GTEST_SKIP() << "pdfinfo (poppler-utils) is missing";
  ASSERT_TRUE(PdfQueue("P", "capture:" + (dir_ / "pdf").string()));
  const struct {
    std::string options, size;
  } cases[] = {
      {"-o media=A4", "595.276 x 841.89 pts (A4)"},
      {"-o PageSize=A4", "595.276 x 841.89 pts (A4)"},
      {"-o media=iso_a4_210x297mm", "595.276 x 841.89 pts (A4)"},
      {"-o media=na_letter_8.5x11in", "612 x 792 pts (letter)"},
      {"-o media=Letter", "612 x 792 pts (letter)"},
      {"-o media=A4,tray1", "595.276 x 841.89 pts (A4)"},
      {"-o media=A5", "419.528 x 595.276 pts"},
      {"-n 3 -o media=A4", "595.276 x 841.89 pts (A4)"},
  };
  int job = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    ASSERT_TRUE(SendEscp("P", "page.prn", "\x1b@one page\r\n", c.options));
    const fs::path arrived = dir_ / ("pdf." + std::to_string(++job));
    ASSERT_TRUE(WaitFor([&] { return fs::exists(arrived); }))
        << ReadFile(dir_ / "log/error_log");
    const std::string said = PdfInfo(arrived);
    EXPECT_NE(said.find("Page size:       " + c.size), std::string::npos)
        << said;
    EXPECT_NE(said.find("Pages:           1\n"), std::string::npos) << said;
  }
}

// A queue whose PDF goes on through the print system's PDF stage, which
// makes the copies for a printer that makes none (cupsManualCopies): the
// filter's one copy becomes three, not nine.
TEST_F(CupsQueueTest, PdfStageMakesTheCopiesOfTheFiltersOne) {
  if (!Found("pdfinfo")) GTEST_SKIP() << "pdfinfo (poppler-utils) is missing";
  if (access("/usr/lib/cups/filter/pdftopdf", X_OK) != 0) {
    GTEST_SKIP() << "the PDF stage, pdftopdf (cups-filters), is missing";
  }
  // The filters run as the scheduler's user, who keeps its files here.
  fs::permissions(dir_ / "tmp", fs::perms(01777));
  std::string ppd = ReadFile(fs::path(VANTREL_CUPS_DATA) / "vantrel-pdf.ppd");
  const std::string passOn = "application/pdf application/pdf 0 -\"";
  ppd.replace(ppd.find(passOn), passOn.size(),
              "application/vnd.cups-pdf application/pdf 0 -\"\n"
              "*cupsManualCopies: True");
  std::ofstream(dir_ / "stage.ppd") << ppd;
  ASSERT_TRUE(Admin("lpadmin -p C -E -v capture:" + (dir_ / "pdf").string() +
                    " -P " + (dir_ / "stage.ppd").string()));
  ASSERT_TRUE(SendEscp("C", "page.prn", "\x1b@one page\r\n", "-n 3"));
  ASSERT_TRUE(WaitFor([&] { return fs::exists(dir_ / "pdf.1"); }))
      << ReadFile(dir_ / "log/error_log");
  const std::string said = PdfInfo(dir_ / "pdf.1");
  EXPECT_NE(said.find("Pages:           3\n"), std::string::npos) << said;
}

// The print system's parts installed from a build into the folders a
// scheduler reads, an ESC/P job printed through them, and all of it gone
// again with --uninstall.
TEST_F(CupsQueueTest, InstallScriptPutsTheFilterWhereTheSchedulerLooks) {
  StopScheduler();
  // Nothing of ours but what the script installs.
  fs::remove(dir_ / "bin/filter/vantrel-cups-filter");
  for (const char* file : {"vantrel.types", "vantrel.convs"}) {
    fs::remove(dir_ / "etc" / file);
  }
  // A data folder as CUPS's own install leaves it, with its model folder.
  const fs::path data = dir_ / "data";
  fs::create_directories(data / "mime");
  fs::create_directories(data / "model");
  for (const auto& entry : fs::directory_iterator("/usr/share/cups")) {
    if (entry.path().filename() == "mime") continue;
    fs::create_symlink(entry.path(), data / entry.path().filename());
  }
  for (const auto& entry : fs::directory_iterator("/usr/share/cups/mime")) {
    fs::create_symlink(entry.path(), data / "mime" / entry.path().filename());
  }
  const auto listing = [&] {
    std::vector<std::string> names;
    for (const fs::path& top : {dir_ / "bin", data}) {
      for (const auto& entry : fs::recursive_directory_iterator(top)) {
        names.push_back(entry.path().string());
      }
    }
    std::sort(names.begin(), names.end());
    return names;
  };
  const std::vector<std::string> before = listing();
  const std::string script = std::string(VANTREL_TOOLS) +
                             "/install-cups.sh --build " + VANTREL_COMMANDS +
                             " --serverbin " + (dir_ / "bin").string() +
                             " --datadir " + data.string();
  ASSERT_EQ(std::system((script + " 2>/dev/null").c_str()), 0);
  struct stat st {};
  ASSERT_EQ(stat((dir_ / "bin/backend/vantrel-pdf").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  ASSERT_EQ(stat((dir_ / "bin/filter/vantrel-cups-filter").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  WriteFilesConf(data);
  StartScheduler();
  ASSERT_TRUE(Admin("lpadmin -p I -E -v capture:" + (dir_ / "pdf").string() +
                    " -P " +
                    (data / "model/vantrel/vantrel-pdf.ppd").string()));
  ASSERT_TRUE(SendEscp("I", "table.prn", TableStream(), "-o media=A4"));
  ASSERT_TRUE(WaitFor([&] { return fs::exists(dir_ / "pdf.1"); }))
      << ReadFile(dir_ / "log/error_log");
  EXPECT_EQ(ReadFile(dir_ / "pdf.1").rfind("%PDF", 0), 0u);

  ASSERT_EQ(std::system((script + " --uninstall 2>/dev/null").c_str()), 0);
  EXPECT_EQ(listing(), before);
}

// The PDF-folder backend, installed as root's alone so that the
// scheduler runs it as root and it becomes lp: an ESC/P job kept as a PDF
// named after the job, lp's alone; a raw job and one its filter refused
// keep nothing, and fail only themselves, not the queue.
TEST_F(CupsQueueTest, FolderBackendKeepsEachJobAsAPdf) {
  const passwd* lp = getpwnam("lp");
  if (lp == nullptr) GTEST_SKIP() << "no user lp";
  const fs::path backend = dir_ / "bin/backend/vantrel-pdf";
  fs::copy_file(VANTREL_PDF_BACKEND, backend);
  fs::permissions(backend, fs::perms(0700));
  const fs::path folder = dir_ / "pdfs";
  fs::create_directories(folder);
  ASSERT_EQ(chown(folder.c_str(), lp->pw_uid, lp->pw_gid), 0);
  fs::permissions(folder, fs::perms(0700));
  ASSERT_TRUE(Admin("lpadmin -p F -E -v vantrel-pdf:" + folder.string() +
                    " -o printer-error-policy=abort-job -P " +
                    VANTREL_CUPS_DATA + "/vantrel-pdf.ppd"));
  std::ofstream(dir_ / "raw.prn", std::ios::binary) << TableStream();
  ASSERT_TRUE(Admin("lp -d F -o raw " + (dir_ / "raw.prn").string()));
  ASSERT_TRUE(SendEscp("F", "bad.prn", TableStream(), "-o sheet=../../x"));
  ASSERT_TRUE(SendEscp("F", "run.prn", TableStream(), "-t 'Run 17'"));
  const fs::path kept = folder / "3-Run_17.pdf";
  ASSERT_TRUE(WaitFor([&] { return fs::exists(kept); }))
      << ReadFile(dir_ / "log/error_log");
  EXPECT_EQ(ReadFile(kept).rfind("%PDF", 0), 0u);
  struct stat st {};
  ASSERT_EQ(stat(kept.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode, S_IFREG | 0600);
  EXPECT_EQ(st.st_uid, lp->pw_uid);
  EXPECT_EQ(test::NamesIn(folder), std::vector<std::string>{"3-Run_17.pdf"});
}

// Whether a process of program runs, as /proc tells.
bool Running(const fs::path& program) {
  std::error_code error;
  const fs::path wanted = fs::canonical(program, error);
  for (const auto& entry : fs::directory_iterator("/proc", error)) {
    const fs::path exe = fs::read_symlink(entry.path() / "exe", error);
    if (!error && exe == wanted) return true;
  }
  return false;
}

// A job cancelled while the filter is still at work, held up by a next
// filter that never reads: the scheduler ends it, and neither a page nor a
// file of the filter is left.
TEST_F(CupsQueueTest, CancelledJobLeavesNothing) {
  // The filters run as the scheduler's user, who may write only here.
  fs::create_directories(dir_ / "marks");
  fs::permissions(dir_ / "marks", fs::perms::all);
  const fs::path started = dir_ / "marks/stall-started";
  const fs::path stall = dir_ / "bin/filter/stall";
  std::ofstream(stall) << "#!/bin/sh\ntouch " << started.string()
                       << "\nexec sleep 600\n";
  fs::permissions(stall, fs::perms(0755));
  std::string ppd = ReadFile(fs::path(VANTREL_CUPS_DATA) / "vantrel-pdf.ppd");
  const std::string passOn = "application/pdf application/pdf 0 -";
  ppd.replace(ppd.find(passOn), passOn.size(),
              "application/pdf application/vnd.cups-pdf 0 stall");
  std::ofstream(dir_ / "stall.ppd") << ppd;
  ASSERT_TRUE(Admin("lpadmin -p S -E -v capture:" + (dir_ / "out").string() +
                    " -P " + (dir_ / "stall.ppd").string()));
  const auto listing = [&] {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(dir_ / "tmp")) {
      names.push_back(entry.path().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  };
  const std::vector<std::string> before = listing();
  // A hundred pages: far more PDF than a pipe holds.
  std::string pages = "\x1b@";
  for (int i = 0; i < 100; ++i) pages += TableStream();
  ASSERT_TRUE(SendEscp("S", "long.prn", pages, ""));
  ASSERT_TRUE(WaitFor([&] { return fs::exists(started); }))
      << ReadFile(dir_ / "log/error_log");
  ASSERT_TRUE(WaitFor([&] { return Running(VANTREL_CUPS_FILTER); }));
  ASSERT_TRUE(Admin("cancel -a S"));
  EXPECT_TRUE(WaitFor([&] { return !Running(VANTREL_CUPS_FILTER); }));
  EXPECT_TRUE(WaitFor([&] { return listing() == before; }));
  EXPECT_FALSE(fs::exists(dir_ / "out.1"));
}

// The filter started as the scheduler may start it, with SIGTERM ignored;
// its standard output goes to out. Its pid, or -1.
pid_t StartFilterIgnoringTerm(const std::vector<std::string>& given, int inFd,
                              const fs::path& out) {
  std::vector<std::string> words = given;
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, inFd, STDIN_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // An ignored signal stays ignored in the program started.
  struct sigaction ignore {
  }, before{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGTERM, &ignore, &before);
  pid_t filter = -1;
  const int error = posix_spawn(&filter, words[0].c_str(), &actions, nullptr,
                                argv.data(), environ);
  sigaction(SIGTERM, &before, nullptr);
  posix_spawn_file_actions_destroy(&actions);
  return error == 0 ? filter : -1;
}

// Before the first label the queue of a print command is asked what it
// takes. A raw queue and a 9-pin printer's get the bytes as a file does;
// a PDF printer's, with our filter there, gets them as our type, and
// prints the PDF the filter makes of them.
TEST_F(CupsQueueTest, EachQueueGetsTheLabelsAsItCanPrintThem) {
  const std::string bytes = MailingBytes();
  ASSERT_FALSE(bytes.empty());
  const std::string lp = "--printer-command lp -h " + Socket();
  Run run = Mailing(lp + " -d Q");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(Job(1) == bytes);

  ASSERT_TRUE(DriverQueue("Dots", "Epson FX-80 Foomatic/epson",
                          "capture:" + (dir_ / "dots").string()));
  run = Mailing(lp + " -d Dots");
  EXPECT_EQ(run.status, 0) << run.err;
  const fs::path dots = dir_ / "dots.2";
  ASSERT_TRUE(WaitFor([&] { return fs::exists(dots); }))
      << ReadFile(dir_ / "log/error_log");
  EXPECT_TRUE(ReadFile(dots) == bytes);

  ASSERT_TRUE(DriverQueue("Office", "Laser 4000 PDF",
                          "capture:" + (dir_ / "office").string()));
  run = Mailing(lp + " -d Office");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("sent to lp -o "
                         "document-format=application/vnd.vantrel-escp -h " +
                         Socket() + " -d Office, which exited with status 0"),
            std::string::npos)
      << run.err;
  const fs::path office = dir_ / "office.3";
  ASSERT_TRUE(WaitFor([&] { return fs::exists(office); }))
      << ReadFile(dir_ / "log/error_log");
  EXPECT_EQ(ReadFile(office).rfind("%PDF", 0), 0u);

  // The package's own PDF queue says "9-pin ESC/P" in its name, but takes
  // PDF: the stream is named as our type there too.
  ASSERT_TRUE(PdfQueue("P", "capture:" + (dir_ / "pdf").string()));
  run = Mailing(lp + " -d P");
  EXPECT_EQ(run.status, 0) << run.err;
  ASSERT_TRUE(WaitFor([&] { return fs::exists(dir_ / "pdf.4"); }))
      << ReadFile(dir_ / "log/error_log");
  EXPECT_EQ(ReadFile(dir_ / "pdf.4").rfind("%PDF", 0), 0u);
}

// A queue that is not there, or no default one, is refused before the
// first label; a scheduler that cannot be reached is warned of, and the run
// goes on as before queues were asked.
TEST_F(CupsQueueTest, MissingQueueIsRefusedAndAnUnreachableSchedulerWarned) {
  const std::string lp = "--printer-command lp -h " + Socket();
  Run run = Mailing(lp + " -d Nowhere");
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err,
            "vantrel: the print system has no queue Nowhere (for lp -h " +
                Socket() +
                " -d Nowhere); lpstat -p lists the queues "
                "there are\n");
  // No default of the user's or the machine's settings either.
  run = Mailing(lp, "env -u LPDEST -u PRINTER HOME=" + dir_.string() +
                        " CUPS_SERVERROOT=" + (dir_ / "etc").string() + " ");
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("has no default queue for lp -h " + Socket() +
                         ": name one with -d NAME"),
            std::string::npos)
      << run.err;

  StopScheduler();
  run = Mailing("--printer-timeout 1 " + lp + " -d Q");
  EXPECT_EQ(run.err.rfind("vantrel: warning: the print system could not be "
                          "asked what the queue Q takes (" +
                              Socket(),
                          0),
            0u)
      << run.err;
  EXPECT_NE(run.err.find("; the printer bytes go to it unchanged\n"),
            std::string::npos)
      << run.err;
  // lp could not reach it either: the printer failed, as before.
  EXPECT_EQ(run.status, 3) << run.err;
}

// Without our filter the print system of a PDF printer cannot print the
// stream: the run is refused before the first label, with the options that
// would print; -o raw says the queue is a 9-pin printer all the same.
class CupsQueueWithoutFilterTest : public CupsQueueTest {
 protected:
  CupsQueueWithoutFilterTest() { withOurFilter_ = false; }
};

TEST_F(CupsQueueWithoutFilterTest, PdfPrinterIsRefusedUnlessTheUserInsists) {
  ASSERT_TRUE(DriverQueue("Office", "Laser 4000 PDF",
                          "capture:" + (dir_ / "office").string()));
  const std::string lp = "--printer-command lp -h " + Socket() + " -d Office";
  Run run = Mailing(lp);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err,
            "vantrel: the queue Office (Laser 4000 PDF) cannot print 9-pin "
            "ESC/P, and its print system has no vantrel-cups-filter: print "
            "label sheets on it with --sheet PRODUCT before --printer-command, "
            "or, if it is a 9-pin printer after all, add -o raw to the print "
            "command (lp -h " +
                Socket() + " -d Office -o raw)\n");
  EXPECT_EQ(ReadFile(dir_ / "log/page_log"), "");
  const std::string bytes = MailingBytes();
  run = Mailing(lp + " -o raw");
  EXPECT_EQ(run.status, 0) << run.err;
  const fs::path office = dir_ / "office.1";
  ASSERT_TRUE(WaitFor([&] { return fs::exists(office); }))
      << ReadFile(dir_ / "log/error_log");
  EXPECT_TRUE(ReadFile(office) == bytes);
}

// The full-screen program is refused before its first screen, on a
// terminal of its own.
TEST_F(CupsQueueWithoutFilterTest, FullScreenProgramIsRefusedBeforeItsTitle) {
  if (!Found("script")) GTEST_SKIP() << "script (util-linux) is missing";
  ASSERT_TRUE(DriverQueue("Office", "Laser 4000 PDF",
                          "capture:" + (dir_ / "office").string()));
  const fs::path seen = dir_ / "seen.txt";
  // Bounded: a program that did start would wait for keys.
  const std::string line = "timeout 20 script -qec '" +
                           std::string(VANTREL_BINARY) +
                           " --printer-command lp -h " + Socket() +
                           " -d Office' /dev/null </dev/null >" + seen.string();
  const int status = std::system(line.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
  const std::string said = ReadFile(seen);
  EXPECT_EQ(said.rfind("vantrel: the queue Office (Laser 4000 PDF) cannot "
                       "print 9-pin ESC/P",
                       0),
            0u)
      << said;
}

// A cancelled job: the scheduler ends the filter with SIGTERM while it
// still reads, from standard input or from the job's file; it ends at once,
// though it was started with SIGTERM ignored, and leaves nothing: no PDF
// for the printer, no file in the temporary folder.
TEST(CupsFilter, EndsOnTerminationLeavingNothing) {
  test::TempDir temp, elsewhere;
  const test::ScopedEnv tmp("TMPDIR", temp.path().string());
  const fs::path out = elsewhere.path() / "out.pdf";
  const fs::path fifo = elsewhere.path() / "job.prn";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string start = "\x1b@half a page";
  for (const bool fromFile : {false, true}) {
    SCOPED_TRACE(fromFile ? "the job's file" : "standard input");
    int input[2];
    ASSERT_EQ(pipe2(input, O_CLOEXEC), 0);
    std::vector<std::string> words = {
        VANTREL_CUPS_FILTER, "7", "u", "t", "1", ""};
    if (fromFile) words.push_back(fifo.string());
    const pid_t filter = StartFilterIgnoringTerm(words, input[0], out);
    ASSERT_GT(filter, 0);
    // The filter is at its reading once it has opened the FIFO, or taken
    // what waited in the pipe.
    int writer = input[1];
    if (fromFile) writer = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(write(writer, start.data(), start.size()),
              static_cast<ssize_t>(start.size()));
    if (!fromFile) {
      ASSERT_TRUE(test::WaitFor([&] {
        int unread = 0;
        return ioctl(input[0], FIONREAD, &unread) == 0 && unread == 0;
      }));
    }
    kill(filter, SIGTERM);
    // A filter that went on would now finish its PDF.
    if (fromFile) close(writer);
    close(input[1]);
    close(input[0]);
    int status = 0;
    ASSERT_EQ(waitpid(filter, &status, 0), filter);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_EQ(ReadFile(out).find("%%EOF"), std::string::npos);
    EXPECT_TRUE(fs::is_empty(temp.path()));
  }
}

// The job's file is a file whatever its name: one named like an option
// is rendered, never taken for the option.
TEST(CupsFilter, AFileNamedLikeAnOptionIsTheJob) {
  test::TempDir temp;
  std::ofstream(temp.path() / "--list-sheets", std::ios::binary)
      << "\x1b@a label\r\n";
  const std::string line = "cd '" + temp.path().string() + "' && '" +
                           VANTREL_CUPS_FILTER +
                           "' 1 u t 1 '' --list-sheets >out.pdf 2>err.txt";
  EXPECT_EQ(std::system(line.c_str()), 0) << ReadFile(temp.path() / "err.txt");
  EXPECT_EQ(ReadFile(temp.path() / "out.pdf").substr(0, 5), "%PDF-");
  EXPECT_EQ(ReadFile(temp.path() / "err.txt"),
            "INFO: 1 page rendered from 11 bytes of ESC/P\n");
}

// The queue's character set reaches the renderer: the table, the national
// set or both; a set it does not know fails the job with an ERROR: line.
TEST(CupsFilter, CharsetOptionReachesTheRenderer) {
  test::TempDir temp;
  const fs::path stream = temp.path() / "n.prn";
  std::ofstream(stream, std::ios::binary) << "\x1b@[\xb3\r\n";
  const auto text = [&](const std::string& options, std::string* err) {
    const fs::path pdf = temp.path() / "out.pdf";
    const int fd = open(pdf.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::ostringstream messages;
    const int status = cups::RunFilter(
        {"1", "u", "t", "1", options, stream.string()}, fd, messages);
    close(fd);
    *err = messages.str();
    if (status != cups::filterOk) return std::string("failed");
    const std::string line =
        "pdftotext " + pdf.string() + " " + (temp.path() / "out.txt").string();
    if (std::system(line.c_str()) != 0) return std::string("no text");
    const std::string got = ReadFile(temp.path() / "out.txt");
    return got.substr(0, got.find('\n'));
  };
  if (!Found("pdftotext"))
    GTEST_SKIP() << "pdftotext (poppler-utils) is missing";
  std::string err;
  EXPECT_EQ(text("", &err), "[\u2502");
  EXPECT_EQ(text("charset=germany", &err), "\u00C4\u2502");
  EXPECT_EQ(text("charset=italic,germany", &err), "\u00C43");
  EXPECT_EQ(err.rfind("INFO: 1 page", 0), 0u) << err;
  EXPECT_EQ(text("charset=klingon", &err), "failed");
  EXPECT_EQ(err.rfind("ERROR: invalid character set 'klingon'", 0), 0u) << err;
}

// The queue's dot size is the renderer's: a size it takes prints, any
// other fails the job with an ERROR: line naming the range.
TEST(CupsFilter, DotSizeOptionReachesTheRenderer) {
  test::TempDir temp;
  const fs::path stream = temp.path() / "d.prn";
  std::ofstream(stream, std::ios::binary) << "\x1b@a label\r\n";
  const auto run = [&](const std::string& options, std::string* err) {
    const int fd = open((temp.path() / "out.pdf").c_str(),
                        O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::ostringstream messages;
    const int status = cups::RunFilter(
        {"1", "u", "t", "1", options, stream.string()}, fd, messages);
    close(fd);
    *err = messages.str();
    return status;
  };
  std::string err;
  EXPECT_EQ(run("dot-size=0.45", &err), cups::filterOk) << err;
  EXPECT_EQ(ReadFile(temp.path() / "out.pdf").substr(0, 5), "%PDF-");
  for (const std::string bad : {"dot-size=2", "dot-size=0.4mm", "dot-size"}) {
    EXPECT_EQ(run(bad, &err), cups::filterFailed) << bad;
    EXPECT_EQ(err.rfind("ERROR: invalid dot size '", 0), 0u) << err;
    EXPECT_NE(err.find("(expected millimetres from 0.1 to 1)"),
              std::string::npos)
        << err;
  }
}

// The options CUPS passes, quoted or not.
TEST(CupsFilter, ReadsTheOptionsAsCupsWritesThem) {
  using Options = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(cups::ParseOptions(" paper=A4  title='a b' x=\"c\\\"d\" "
                               "nocollate fitplot"),
            (Options{{"paper", "A4"},
                     {"title", "a b"},
                     {"x", "c\"d"},
                     {"collate", "false"},
                     {"fitplot", "true"}}));
  // The options the renderer takes, as its own arguments; the print
  // system's own (collate, a negated flag) pass by.
  using Words = std::vector<std::string>;
  const struct {
    std::string options;
    Words words;
  } cases[] = {
      {"", {}},
      {"paper=A4 margin=5 collate", {"--paper", "A4", "--margin", "5"}},
      {"charset=italic,germany", {"--table", "italic", "--country", "germany"}},
      {"sheet='Avery L7163' first-label=5 outline offset=1.5,-2",
       {"--sheet", "Avery L7163", "--first-label", "5", "--outline", "--offset",
        "1.5,-2"}},
      {"sheet=5160 nooutline", {"--sheet", "5160"}},
      {"sheet=L7163 fill=yes", {"--sheet", "L7163", "--fill"}},
      {"paper=A4 fit=no", {"--paper", "A4", "--no-fit"}},
      {"sheet=L7163 width=30 pitch=elite code=imb",
       {"--sheet", "L7163", "--width", "30", "--pitch", "elite", "--code",
        "imb"}},
      {"dot-size=0.45", {"--dot-size", "0.45"}},
      {"paper=A4 fit=yes", {"--paper", "A4"}},
      {"sheet=L7163 fill=no", {"--sheet", "L7163"}},
      // The print system's paper in each of its names, as paper= gives it.
      {"media=A4", {"--paper", "A4"}},
      {"PageSize=A4", {"--paper", "A4"}},
      {"media=iso_a4_210x297mm", {"--paper", "A4"}},
      {"media=iso-a4", {"--paper", "A4"}},
      {"media=na_letter_8.5x11in", {"--paper", "Letter"}},
      {"media=Letter", {"--paper", "Letter"}},
      {"media=a4", {"--paper", "A4"}},
      {"media=LETTER", {"--paper", "Letter"}},
      {"media=Legal", {"--paper", "215.9x355.6"}},
      {"PageSize=Custom.100x150mm", {"--paper", "100x150"}},
      {"media=A4,tray1", {"--paper", "A4"}},
      {"media=tray1,A5", {"--paper", "148x210"}},
      {"media=tray1,plain", {}},
      // paper= says more than media; the page size wins over media, as the
      // scheduler adds it for the media it was given; a sheet brings its
      // own paper, whatever the queue's media.
      {"media=Letter paper=stock", {"--paper", "stock"}},
      {"paper=A4 PageSize=Letter", {"--paper", "A4"}},
      {"media=A4 PageSize=Letter", {"--paper", "Letter"}},
      {"media=A4 sheet=5160", {"--sheet", "5160"}},
  };
  for (const auto& c : cases) {
    Words expected = {"vantrel-render", "--all-jobs"};
    expected.insert(expected.end(), c.words.begin(), c.words.end());
    EXPECT_EQ(
        cups::RendererArguments({"1", "u", "t", "1", c.options, "job.prn"}),
        expected)
        << c.options;
  }
  // A page size that is no size is the job's fault, not a paper to guess.
  EXPECT_THROW(
      cups::RendererArguments({"1", "u", "t", "1", "PageSize=Huge", "j.prn"}),
      cups::OptionProblem);
  // The job's file is never among them, whatever its name.
  EXPECT_EQ(cups::RendererArguments({"1", "u", "t", "1", "", "--list-sheets"}),
            (Words{"vantrel-render", "--all-jobs"}));
}

}  // namespace
}  // namespace vantrel
