// LPT1: on the host: a file appended to, a printer device written raw, or a
// program that takes the printer output on its standard input. Opened at the
// first byte, so nothing is touched before the program prints.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/signals.h"
#include "platform/printer.h"

namespace vantrel {

struct PrinterTarget {
  // A regular file (appended to, made at the first byte) or a device: a
  // character device, a FIFO, or any name under /dev/.
  std::filesystem::path path = "LPT1.PRN";
  // When not empty: the program command[0], looked up on PATH and started
  // without a shell with the arguments command[1..], fed the whole output
  // of the run as one job; path is then not used.
  std::vector<std::string> command;
  int timeoutMs = 10000;  // a printer that takes no byte this long: 24
  // Let in at every pause while the printer keeps the program waiting, so
  // that the program can still be ended or suspended; none in tests.
  HostSignals* signals = nullptr;
};

// The error number for a line printer whose write failed with writeError
// (EAGAIN or 0: it took nothing within the time-out), given its status byte
// from LPGETSTATUS, or a negative status when the device has none.
int16_t LinePrinterError(int status, int writeError);

class HostPrinter : public PrinterPort {
 public:
  explicit HostPrinter(PrinterTarget target);
  ~HostPrinter() override;
  HostPrinter(const HostPrinter&) = delete;
  HostPrinter& operator=(const HostPrinter&) = delete;

  // A printer file takes its bytes in batches (held until enough have come
  // or the program waits for a key); a device or command at once.
  int16_t Send(std::string_view bytes) override;
  void Flush() override;
  // Waits, within the time-out, until a device has taken every byte or a
  // command has ended, then lets go of it. A later Send opens it again.
  void Close() override;
  // As Close, waiting at most waitMs: for a run ended by a signal, when the
  // user wants the prompt back rather than a printer's time-out.
  void CloseWithin(int waitMs);

  // One line for standard error after the run: where the bytes went, or
  // why the printer could not be used. Empty when nothing was printed and
  // nothing failed.
  std::string Report() const;

 private:
  int16_t OpenIfNeeded();
  // Writes bytes; done says how many went out, also when it fails.
  int16_t Write(std::string_view bytes, size_t& done);
  int16_t WriteHeld();
  int16_t OpenPath();
  int16_t StartCommand();
  // Lets go of the command's input and waits up to waitMs for it to end.
  void EndCommand(int waitMs);
  void WaitUntilTaken(int waitMs);
  void OpenLog();
  bool LogHasText() const;
  std::string CommandEnding() const;
  bool CommandFailed() const;

  PrinterTarget target_;
  int fd_ = -1;
  bool isDevice_ = false;
  bool isLinePrinter_ = false;  // answers the line-printer ioctls
  unsigned long long bytesSent_ = 0;
  std::string held_;         // a printer file's bytes not written yet
  bool heldFailed_ = false;  // their last write failed
  int16_t lastError_ = 0;
  std::string lastProblem_;

  // The command, while it runs, and how the last one ended.
  enum class Ending { kNone, kEnded, kLeftRunning, kUnknown };
  pid_t child_ = -1;
  Ending ending_ = Ending::kNone;
  int waitStatus_ = 0;
  // Where the command's own output goes, away from the screen.
  int logFd_ = -1;
  std::string logPath_;
};

}  // namespace vantrel
