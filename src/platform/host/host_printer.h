// LPT1: on the host: a file appended to, or a printer device written raw.
// Opened at the first byte, so nothing is touched before the program prints.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/printer.h"

namespace vantrel {

struct PrinterTarget {
  std::filesystem::path path = "LPT1.PRN";
  int timeoutMs = 10000;  // a device that takes no byte this long: 24
};

class HostPrinter : public PrinterPort {
 public:
  explicit HostPrinter(PrinterTarget target);
  ~HostPrinter() override;

  int16_t Send(std::string_view bytes) override;
  void Close() override;

  // One line for standard error after the run: where the bytes went, or
  // why the printer could not be used. Empty when nothing was printed.
  std::string Report() const;

 private:
  int16_t OpenIfNeeded();

  PrinterTarget target_;
  int fd_ = -1;
  bool isDevice_ = false;
  unsigned long long bytesSent_ = 0;
  std::string lastProblem_;
};

}  // namespace vantrel
