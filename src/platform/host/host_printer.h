// LPT1: on the host: a file appended to, a printer device written raw, or a
// print command (a spooler) that gets the whole run when the program ends.
// Nothing is touched before the first byte.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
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
  // of the run as one job when the program ends; path is then not used.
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
  // Lets go of the printer without completing the run, giving a device at
  // most waitMs to take what it holds: for a run ended by a signal, or
  // ended without its Finish (Quit in the box at the end).
  virtual void CloseWithin(int waitMs) = 0;
  void Close() override { CloseWithin(0); }

  // False when bytes of the run were sent and the run was not completed
  // by Finish: the program must not end as a success.
  virtual bool Completed() const = 0;

  // Of the bytes of the outputs that went through, how many at their end
  // the printer is not known to have taken: those a FIFO's reader has not
  // read yet. 0 for a printer that takes what it is given.
  virtual unsigned long long PendingBytes() const { return 0; }

  // True when a print command was still at work on the run's job when the
  // printer was let go: the job may yet print, so sending it again could
  // print it twice.
  virtual bool MayStillPrint() const { return false; }

  // One line for standard error after the run: where the bytes went, or
  // why the printer could not be used. Empty when nothing was printed and
  // nothing failed.
  virtual std::string Report() const = 0;
};

// The port for target: the command's spooler, a device, or a printer file.
std::unique_ptr<HostPrinter> MakeHostPrinter(PrinterTarget target);

}  // namespace vantrel
