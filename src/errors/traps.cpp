// A failure reaches the armed trap from inside the failing operation. The
// box trap asks the user; the recording traps keep the number for the code
// that armed them and let it go on.
#include "errors/traps.h"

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
  if (inHandler) {
    // A failure inside a trap routine, in practice inside the box: trapping
    // it again could only loop.
    machine_.NewLine();
    machine_.WriteText("FATAL ERROR " + std::to_string(errorNumber));
    machine_.EndProgram();
  }
  errorCode = errorNumber;
  inHandler = true;
  HandlerScope scope(inHandler);
  switch (armed_) {
    case Trap::box:
      return HandleError();
    case Trap::probe:
      probeError = errorCode;
      break;
    case Trap::listing:
      listingError = errorCode;
      break;
  }
  errorCode = 0;
  return Verdict::Ignore;
}

Verdict ErrorTraps::HandleError() {
  int16_t choice = 0;
  ShowErrorBox(machine_, screen_, images_, errorCode, choice);
  if (choice == choiceQuit) machine_.EndProgram();
  errorCode = 0;
  if (choice == choiceMenu) throw GotoMainMenu{};
  return choice == choiceRetry ? Verdict::Retry : Verdict::Ignore;
}

}  // namespace vantrel
