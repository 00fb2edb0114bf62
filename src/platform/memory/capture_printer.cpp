/*
 * Keeps what is sent and takes each result from faults set beforehand: Send looks up its own
 * running number among them, while Finish counts down its remaining failures.
 */
#include "platform/memory/capture_printer.h"

#include <algorithm>

namespace vantrel {

void CapturePrinter::FailOutput(unsigned output, int16_t errorNumber,
                                size_t bytesBefore) {
  faults_.push_back({output, errorNumber, bytesBefore});
}

void CapturePrinter::FailFinish(int16_t errorNumber, unsigned times) {
  finishError_ = errorNumber;
  finishFailures_ = times;
}

int16_t CapturePrinter::Finish() {
  ++finishCount;
  finished = finishFailures_ == 0;
  if (finished) return 0;
  --finishFailures_;
  return finishError_;
}

int16_t CapturePrinter::Send(std::string_view data) {
  finished = false;
  ++outputCount;
  for (const Fault& fault : faults_) {
    if (fault.output != outputCount) continue;
    // With bytesBefore 3, a 10-byte output leaves its first 3 bytes; a larger bytesBefore is
    // capped at the size of the data.
    bytes.append(data.substr(0, std::min(fault.bytesBefore, data.size())));
    return fault.errorNumber;
  }
  bytes.append(data);
  return 0;
}

void CapturePrinter::CloseWithin(int waitMs) {
  if (onCloseWithin) onCloseWithin(waitMs);
  closed = true;
}

}  // namespace vantrel
