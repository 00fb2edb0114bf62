// A printer port that keeps every byte and fails chosen outputs.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/printer.h"

namespace vantrel {

class CapturePrinter : public PrinterPort {
 public:
  // Output number `output` (1 = first Send) takes bytesBefore bytes, then
  // fails with errorNumber.
  void FailOutput(unsigned output, int16_t errorNumber, size_t bytesBefore = 0);

  // The next `times` calls of Finish fail with errorNumber.
  void FailFinish(int16_t errorNumber, unsigned times = 1);

  int16_t Send(std::string_view bytes) override;
  int16_t Finish() override;
  void CloseWithin(int waitMs) override;
  bool Completed() const override { return finished || bytes.empty(); }
  std::string Report() const override { return report; }
  bool RunLost() const override { return runLost; }
  std::string MadeFile() const override { return madeFile; }

  std::string bytes;
  unsigned outputCount = 0;
  unsigned finishCount = 0;  // calls of Finish, failed ones included
  bool finished = false;     // the last Finish went through
  bool closed = false;       // let go of by Close or CloseWithin
  std::string report;        // what Report says
  bool runLost = false;      // what RunLost says
  std::string madeFile;      // what MadeFile says
  // Called by CloseWithin first, to stand for a printer that keeps the
  // program waiting there.
  std::function<void(int waitMs)> onCloseWithin;

 private:
  struct Fault {
    unsigned output;
    int16_t errorNumber;
    size_t bytesBefore;
  };
  std::vector<Fault> faults_;
  int16_t finishError_ = 0;
  unsigned finishFailures_ = 0;
};

}  // namespace vantrel
