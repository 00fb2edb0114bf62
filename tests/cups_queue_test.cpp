// A print command through a real raw print queue: a scheduler of the
// test's own, on a socket in the test's folder, with a backend that keeps
// each job in a file, since a file: device writes nothing for a raw queue.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

#include "platform/host/host_printer.h"
#include "read_file.h"
#include "scoped_env.h"
#include "temp_dir.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::ReadFile;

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

template <class Condition>
bool WaitFor(Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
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
      if (entry.path().filename() != "backend") {
        fs::create_symlink(entry.path(),
                           dir_ / "bin" / entry.path().filename());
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
    std::ofstream(dir_ / "etc/cups-files.conf")
        << "ServerRoot " << (dir_ / "etc").string() << "\nServerBin "
        << (dir_ / "bin").string() << "\nDataDir /usr/share/cups\nRequestRoot "
        << (dir_ / "spool").string() << "\nTempDir " << (dir_ / "tmp").string()
        << "\nStateDir " << (dir_ / "state").string() << "\nCacheDir "
        << (dir_ / "cache").string() << "\nErrorLog "
        << (dir_ / "log/error_log").string() << "\nAccessLog "
        << (dir_ / "log/access_log").string() << "\nPageLog "
        << (dir_ / "log/page_log").string() << "\nSandboxing Relaxed\n";
    // A job that is not sent is kept in the temporary folder: this one.
    tmp_.emplace("TMPDIR", (dir_ / "tmp").string());
    StartScheduler();
    ASSERT_TRUE(Admin("lpadmin -p Q -E -v capture:" + (dir_ / "job").string()));
  }

  void TearDown() override { StopScheduler(); }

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

  std::unique_ptr<HostPrinter> Queue(const std::string& name,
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

}  // namespace
}  // namespace vantrel
