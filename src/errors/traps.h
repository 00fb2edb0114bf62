// The error traps. Exactly one is armed at a time; a failing operation hands
// its number to it from inside the operation.
#pragma once

#include <cstdint>

#include "errors/error_box.h"
#include "platform/machine.h"
#include "toolkit/screen_access.h"

namespace vantrel {

enum class Trap { box, probe, listing };

// Thrown by "goto Main menu"; caught once, where the program run began.
struct GotoMainMenu {};

class ErrorTraps : public FailureHandler {
 public:
  ErrorTraps(Machine& machine, ScreenAccess& screen, ErrorBoxImages& images)
      : machine_(machine), screen_(screen), images_(images) {}

  void Arm(Trap trap) { armed_ = trap; }
  Trap Armed() const { return armed_; }
  Verdict Deliver(int16_t errorNumber) override;

  int16_t errorCode = 0;
  bool inHandler = false;
  int16_t probeError = 0;
  int16_t listingError = 0;

 private:
  Verdict HandleError();

  Machine& machine_;
  ScreenAccess& screen_;
  ErrorBoxImages& images_;
  Trap armed_ = Trap::box;
};

}  // namespace vantrel
