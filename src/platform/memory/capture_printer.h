// A printer port that keeps every byte and fails chosen outputs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/printer.h"

namespace vantrel {

class CapturePrinter : public PrinterPort {
 public:
  // Output number `output` (1 = first Send) takes bytesBefore bytes, then
  // fails with errorNumber.
  void FailOutput(unsigned output, int16_t errorNumber, size_t bytesBefore = 0);

  int16_t Send(std::string_view bytes) override;
  void Close() override {}

  std::string bytes;
  unsigned outputCount = 0;

 private:
  struct Fault {
    unsigned output;
    int16_t errorNumber;
    size_t bytesBefore;
  };
  std::vector<Fault> faults_;
};

}  // namespace vantrel
