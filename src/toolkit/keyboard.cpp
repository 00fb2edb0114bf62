#include "toolkit/keyboard.h"

namespace vantrel {

// Blocks in the operating system between polls, so an idle program costs
// nothing; a key typed ahead is returned without waiting.
void WaitKey(Machine& machine, KeyValue& key) {
  key.clear();
  for (;;) {
    key = machine.ReadKey();
    if (!key.empty()) return;
    machine.WaitForKeyboard();
  }
}

}  // namespace vantrel
