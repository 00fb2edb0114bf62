// The error traps. Exactly one is armed at a time; a failing operation hands
// its number to it from inside the operation. The box trap is armed unless
// an ArmedTrap holds another for the region it lives in.
#pragma once

#include <array>
#include <cstdint>

#include "platform/machine.h"
#include "recovery/error_box.h"
#include "toolkit/screen_access.h"

namespace vantrel {

// Box asks the user; Probe and Listing keep the number for the code that
// armed them and let it go on.
enum class Trap { Box, Probe, Listing };

// Thrown by "goto Main menu"; caught once, where the program run began.
struct GotoMainMenu {};

class ErrorTraps : public FailureHandler {
 public:
  ErrorTraps(Machine& machine, ScreenAccess& screen, ErrorBoxCells& boxCells)
      : machine_(machine), screen_(screen), boxCells_(boxCells) {}

  Trap Armed() const { return armed_; }
  Verdict Deliver(int16_t errorNumber) override;

  // The last number a recording trap kept since it was last armed, 0 when
  // none.
  int16_t RecordedError(Trap trap) const;
  // The failure being handled, while the box is open.
  int16_t ErrorCode() const { return errorCode_; }
  bool InHandler() const { return inHandler_; }

 private:
  friend class ArmedTrap;

  Verdict HandleError();

  Machine& machine_;
  ScreenAccess& screen_;
  ErrorBoxCells& boxCells_;
  Trap armed_ = Trap::Box;
  int16_t errorCode_ = 0;
  bool inHandler_ = false;
  std::array<int16_t, 3> recorded_{};  // by Trap
};

// Arms trap for as long as it lives, with nothing recorded yet; the trap
// armed before comes back however the region is left.
class ArmedTrap {
 public:
  ArmedTrap(ErrorTraps& traps, Trap trap);
  ~ArmedTrap();
  ArmedTrap(const ArmedTrap&) = delete;
  ArmedTrap& operator=(const ArmedTrap&) = delete;

  // The number kept in this region, 0 when nothing failed.
  int16_t RecordedError() const { return traps_.RecordedError(trap_); }

 private:
  ErrorTraps& traps_;
  Trap trap_;
  Trap before_;
};

}  // namespace vantrel
