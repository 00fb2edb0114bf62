#include "platform/memory/capture_printer.h"

#include <algorithm>

namespace vantrel {

void CapturePrinter::FailOutput(unsigned output, int16_t errorNumber,
                                size_t bytesBefore) {
  faults_.push_back({output, errorNumber, bytesBefore});
}

int16_t CapturePrinter::Send(std::string_view data) {
  ++outputCount;
  for (const Fault& fault : faults_) {
    if (fault.output != outputCount) continue;
    bytes.append(data.substr(0, std::min(fault.bytesBefore, data.size())));
    return fault.errorNumber;
  }
  bytes.append(data);
  return 0;
}

}  // namespace vantrel
