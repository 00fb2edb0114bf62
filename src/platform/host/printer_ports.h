// The ports behind MakeHostPrinter, one a kind of printer, and the waits
// and words they share.
#pragma once

#include <poll.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/host_printer.h"

namespace vantrel {

std::unique_ptr<PrinterPort> MakeFilePrinter(PrinterTarget target);
std::unique_ptr<PrinterPort> MakeDevicePrinter(PrinterTarget target);
std::unique_ptr<PrinterPort> MakeCommandPrinter(PrinterTarget target);
std::unique_ptr<PrinterPort> MakeRendererPrinter(PrinterTarget target);

using PrinterClock = std::chrono::steady_clock;

PrinterClock::time_point DeadlineIn(int ms);
int MsLeft(PrinterClock::time_point deadline);
// Waits ms with the signals let in, where there are any; may throw
// ProgramEnd.
void PausePrinter(HostSignals* signals, int ms);

// poll for one descriptor, likewise.
int PollPrinter(HostSignals* signals, pollfd& watch, int ms);

// A reader that went away would raise SIGPIPE and end the program; the
// failure is taken as the error EPIPE instead. The signal is blocked only
// around the write, and one it raised is taken back before unblocking.
ssize_t WriteWithoutSigpipe(int fd, const char* data, size_t size);

// True for printer resets (ESC @) alone, sent at start-up: they print
// nothing.
bool OnlyResets(std::string_view bytes);

// Appends bytes to the file fd, now length bytes long, as one piece: on a
// failure what went is cut off again, so that Retry can send them whole.
// 0, or the error of the failure; kept says how many bytes of them stay in
// the file all the same (the cut failed).
int AppendWhole(int fd, std::string_view bytes, off_t length, size_t& kept);
// The error number of a file that could not be written: a full disk is out
// of paper.
int16_t FileErrorNumber(int error);

// The Report line of a port that sends as it goes: the last problem with
// what had been sent before it, else done (empty when nothing was sent).
std::string SentReport(const std::string& problem, unsigned long long sent,
                       const std::string& done);

// "1 byte", "3 bytes".
std::string ByteCount(unsigned long long count);
// The command as a user would type it to a shell.
std::string CommandText(const std::vector<std::string>& command);
std::string ShellWord(const std::string& word);

}  // namespace vantrel
