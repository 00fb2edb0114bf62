// A terminal in memory for tests: keys come from a script, released one
// batch at each wait, and a wait with no keys left fails the run. What it
// shows is the console as at the last Present.
#pragma once

#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/terminal.h"

namespace vantrel {

struct ScriptExhausted : std::runtime_error {
  ScriptExhausted() : std::runtime_error("the key script ran out") {}
};

class MemoryTerminal : public Terminal {
 public:
  // Each key is a batch of its own: it arrives when the program waits.
  void Type(const KeyValue& key);
  // Every character of text, one key each.
  void TypeText(std::string_view text);
  // Added to the last batch: typed before the program looks again.
  void TypeAhead(const KeyValue& key);

  void Present(const Console& console) override;
  KeyValue PollKey() override;
  void WaitForInput(const Console& console) override;
  int VideoMode() const override { return videoMode; }

  int videoMode = 3;
  unsigned waitCount = 0;
  Console shown;
  bool KeysLeft() const { return !script_.empty() || !ready_.empty(); }

 private:
  std::deque<std::vector<KeyValue>> script_;
  std::deque<KeyValue> ready_;
};

}  // namespace vantrel
