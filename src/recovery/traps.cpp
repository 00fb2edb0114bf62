// A failure reaches the armed trap from inside the failing operation. The
// box trap asks the user; the recording traps keep the number for the code
// that armed them and let it go on.
#include "recovery/traps.h"

#include <string>

namespace vantrel {
namespace {

// Whatever way the handler is left, a later failure is trapped again.
class HandlerScope {
 public:
  explicit HandlerScope(bool& inHandler) : inHandler_(inHandler) {}
  ~HandlerScope() { inHandler_ = false; }
  HandlerScope(const HandlerScope&) = delete;
  HandlerScope& operator=(const HandlerScope&) = delete;

 private:
  bool& inHandler_;
};

}  // namespace

Verdict ErrorTraps::Deliver(int16_t errorNumber) {
  if (inHandler_) {
    // A failure inside a trap routine, in practice inside the box: trapping
    // it again could only loop.
    machine_.NewLine();
    machine_.WriteText("FATAL ERROR " + std::to_string(errorNumber));
    machine_.EndProgram();
  }
  errorCode_ = errorNumber;
  inHandler_ = true;
  HandlerScope scope(inHandler_);
  if (armed_ == Trap::Box) return HandleError();
  recorded_[static_cast<size_t>(armed_)] = errorCode_;
  errorCode_ = 0;
  return Verdict::Ignore;
}

int16_t ErrorTraps::RecordedError(Trap trap) const {
  return recorded_[static_cast<size_t>(trap)];
}

Verdict ErrorTraps::HandleError() {
  const Choice choice = ShowErrorBox(machine_, screen_, boxCells_, errorCode_);
  if (choice == Choice::Quit) machine_.EndProgram();
  errorCode_ = 0;
  if (choice == Choice::Menu) throw GotoMainMenu{};
  return choice == Choice::Retry ? Verdict::Retry : Verdict::Ignore;
}

ArmedTrap::ArmedTrap(ErrorTraps& traps, Trap trap)
    : traps_(traps), trap_(trap), before_(traps.armed_) {
  traps_.armed_ = trap;
  traps_.recorded_[static_cast<size_t>(trap)] = 0;
}

ArmedTrap::~ArmedTrap() { traps_.armed_ = before_; }

}  // namespace vantrel
