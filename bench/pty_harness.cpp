// Runs the built program (and, for comparison, nano) in a pseudo-terminal of
// 80 x 25 and measures what a user feels: start-up, key to screen, bytes per
// key, CPU while idle, memory resident at the first screen and at its peak,
// and a directory of 10,000 picture files.
// Every figure is the median over the runs.
//
//   vantrel_pty_harness [--runs N] [--no-nano] VANTREL_BINARY
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

class PtyProcess {
 public:
  PtyProcess(const std::vector<std::string>& argv, const fs::path& cwd) {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    started_ = Clock::now();
    pid_ = forkpty(&fd_, nullptr, nullptr, &size);
    if (pid_ < 0) {
      perror("forkpty");
      std::exit(1);
    }
    if (pid_ == 0) {
      if (chdir(cwd.c_str()) != 0) _exit(126);
      setenv("TERM", "xterm-256color", 1);
      setenv("LANG", "C.UTF-8", 1);
      std::vector<char*> args;
      for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execvp(args[0], args.data());
      _exit(127);
    }
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
  }

  ~PtyProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (fd_ >= 0) close(fd_);
  }

  Clock::time_point Started() const { return started_; }
  pid_t Pid() const { return pid_; }

  // Reads until text has appeared in the output; then until the output has
  // been quiet for quietMs. Returns the time of the last byte, or nothing.
  std::optional<Clock::time_point> WaitFor(const std::string& text,
                                           int quietMs = 30,
                                           int deadlineMs = 10000) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(deadlineMs);
    while (all_.find(text, searchFrom_) == std::string::npos) {
      if (Clock::now() > deadline || !ReadSome(50)) return std::nullopt;
    }
    searchFrom_ = all_.size();
    Quiet(quietMs);
    return lastByte_;
  }

  // Sends keys; returns the bytes that came back and the time from the write
  // to the last of them, once the output has been quiet for quietMs.
  std::pair<size_t, double> Respond(const std::string& keys, int quietMs = 30) {
    const size_t before = all_.size();
    const auto written = Clock::now();
    lastByte_ = written;
    if (write(fd_, keys.data(), keys.size()) < 0) return {0, 0};
    Quiet(quietMs);
    searchFrom_ = all_.size();
    return {all_.size() - before, Ms(lastByte_ - written)};
  }

  void Send(const std::string& keys) {
    if (write(fd_, keys.data(), keys.size()) < 0) perror("write");
  }

  // CPU time used so far, in nanoseconds.
  long long CpuNs() const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/schedstat");
    long long ns = 0;
    in >> ns;
    return ns;
  }

  double PeakMb() const { return StatusKb("VmHWM:") / 1024; }
  // Resident now: what its start alone has mapped, before any work.
  double ResidentKb() const { return StatusKb("VmRSS:"); }

  bool Exited(int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < deadline) {
      ReadSome(10);
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return true;
      }
    }
    return false;
  }

 private:
  double StatusKb(const std::string& field) const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    while (std::getline(in, line))
      if (line.rfind(field, 0) == 0)
        return std::stod(line.substr(field.size()));
    return 0;
  }

  bool ReadSome(int timeoutMs) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return true;
    char buffer[65536];
    const ssize_t n = read(fd_, buffer, sizeof buffer);
    if (n <= 0) return false;
    all_.append(buffer, static_cast<size_t>(n));
    lastByte_ = Clock::now();
    return true;
  }

  void Quiet(int quietMs) {
    for (;;) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, quietMs) <= 0) return;
      char buffer[65536];
      const ssize_t n = read(fd_, buffer, sizeof buffer);
      if (n <= 0) return;
      all_.append(buffer, static_cast<size_t>(n));
      lastByte_ = Clock::now();
    }
  }

  pid_t pid_ = -1;
  int fd_ = -1;
  std::string all_;
  size_t searchFrom_ = 0;
  Clock::time_point started_;
  Clock::time_point lastByte_;
};

struct Figures {
  std::vector<double> startMs, firstScreenKb, keyMs, charBytes, cursorBytes,
      idleCpuPct, peakMb, listingMs, escMs;
};

double Median(std::vector<double> v) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double IdleCpuPercent(const PtyProcess& p, int seconds) {
  const long long before = p.CpuNs();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  return 100.0 * static_cast<double>(p.CpuNs() - before) / (seconds * 1e9);
}

void TypeAndMeasure(PtyProcess& p, Figures& f, int keys) {
  for (int i = 0; i < keys; ++i) {
    auto [charBytes, charMs] = p.Respond("a");
    f.charBytes.push_back(static_cast<double>(charBytes));
    f.keyMs.push_back(charMs);
    auto [leftBytes, leftMs] = p.Respond("\x1b[D");
    auto [rightBytes, rightMs] = p.Respond("\x1b[C");
    f.cursorBytes.push_back(static_cast<double>(leftBytes + rightBytes) / 2);
    f.keyMs.push_back(leftMs);
    f.keyMs.push_back(rightMs);
  }
}

void RunVantrel(const std::string& binary, const fs::path& work,
                const fs::path& bigDir, Figures& f) {
  PtyProcess p({binary, "--drive", "D=" + bigDir.string()}, work);
  auto drawn = p.WaitFor("Press any key to continue");
  if (!drawn) {
    std::fprintf(stderr, "vantrel: no title screen\n");
    return;
  }
  f.startMs.push_back(Ms(*drawn - p.Started()));
  f.firstScreenKb.push_back(p.ResidentKb());
  f.idleCpuPct.push_back(IdleCpuPercent(p, 5));
  p.Send(" ");
  if (!p.WaitFor("Graphics Disk")) return;
  // The path field has room for 40 characters, so type there.
  p.Send("D\r");
  if (!p.WaitFor("ENTER PATH")) return;
  TypeAndMeasure(p, f, 12);
  // Back to an empty field, then Enter on it: the big directory is listed.
  for (int i = 0; i < 12; ++i) p.Respond("\x7f", 5);
  const auto enter = Clock::now();
  p.Send("\r");
  auto listed = p.WaitFor("File Name:", 30, 60000);
  if (listed) f.listingMs.push_back(Ms(*listed - enter));
  f.peakMb.push_back(p.PeakMb());
  // Esc on the selection screen ends the program: its answer is the first
  // byte of the final screen.
  auto [escBytes, escMs] = p.Respond("\x1b", 100);
  if (escBytes > 0) f.escMs.push_back(escMs);
  p.Exited(3000);
}

void RunNano(const fs::path& work, Figures& f) {
  PtyProcess p({"nano", "--ignorercfiles", (work / "new.txt").string()}, work);
  auto drawn = p.WaitFor("Help");
  if (!drawn) {
    std::fprintf(stderr, "nano: no screen (is it installed?)\n");
    return;
  }
  f.startMs.push_back(Ms(*drawn - p.Started()));
  f.firstScreenKb.push_back(p.ResidentKb());
  f.idleCpuPct.push_back(IdleCpuPercent(p, 5));
  TypeAndMeasure(p, f, 12);
  f.peakMb.push_back(p.PeakMb());
  p.Send("\x18");  // ^X, then do not save
  p.WaitFor("Save", 30, 2000);
  p.Send("n");
  p.Exited(3000);
}

void MakeBigDirectory(const fs::path& dir, int count) {
  fs::create_directories(dir);
  const std::string picture(572, '\0');
  for (int i = 0; i < count; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "P%07d", i);
    std::ofstream(dir / (std::string(name) + ".DAT"), std::ios::binary)
        << picture;
    std::ofstream(dir / (std::string(name) + ".NAM")) << "picture\n";
  }
}

std::string Cell(double v, const char* format) {
  if (v < 0) return "n/a";
  char text[32];
  std::snprintf(text, sizeof text, format, v);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  bool nano = true;
  std::string binary;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--runs" && i + 1 < argc)
      runs = std::atoi(argv[++i]);
    else if (a == "--no-nano")
      nano = false;
    else
      binary = a;
  }
  if (binary.empty()) {
    std::fprintf(stderr, "usage: %s [--runs N] [--no-nano] VANTREL_BINARY\n",
                 argv[0]);
    return 2;
  }
  binary = fs::absolute(binary).string();
  std::string pattern =
      (fs::temp_directory_path() / "vantrel-pty-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    perror("mkdtemp");
    return 1;
  }
  const fs::path work = pattern;
  const fs::path big = work / "big";
  MakeBigDirectory(big, 10000);

  Figures ours, theirs;
  for (int run = 0; run < runs; ++run) {
    RunVantrel(binary, work, big, ours);
    if (nano) RunNano(work, theirs);
  }
  fs::remove_all(work);

  struct Row {
    const char* name;
    std::vector<double> Figures::*field;
    const char* format;
    const char* target;
  };
  const Row rows[] = {
      {"start to screen drawn (ms)", &Figures::startMs, "%.1f", "< 20"},
      {"resident at first screen (kB)", &Figures::firstScreenKb, "%.0f", ""},
      {"key to screen, median (ms)", &Figures::keyMs, "%.2f", "< 1"},
      {"bytes per typed character", &Figures::charBytes, "%.0f", "< 16"},
      {"bytes per cursor key", &Figures::cursorBytes, "%.0f", ""},
      {"CPU while waiting (% core)", &Figures::idleCpuPct, "%.3f", "< 0.1"},
      {"peak memory (MB)", &Figures::peakMb, "%.1f", "< 8"},
      {"10,000-file listing (ms)", &Figures::listingMs, "%.1f", "< 100"},
      {"lone Esc to screen (ms)", &Figures::escMs, "%.1f", "< 50"},
  };
  std::printf("%-30s %10s %10s %8s\n", "measure (median)", "vantrel", "nano",
              "target");
  for (const Row& r : rows)
    std::printf("%-30s %10s %10s %8s\n", r.name,
                Cell(Median(ours.*r.field), r.format).c_str(),
                Cell(Median(theirs.*r.field), r.format).c_str(), r.target);
  std::printf("(%d runs; key figures over %zu keys)\n", runs,
              ours.keyMs.size());
  const double ourKb = Median(ours.firstScreenKb);
  const double theirKb = Median(theirs.firstScreenKb);
  if (ourKb > 0 && theirKb > 0) {
    std::printf("resident at the first screen: %.2f times nano's (goal 1.25)\n",
                ourKb / theirKb);
  }
  return 0;
}
