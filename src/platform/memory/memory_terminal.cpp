/*
 * Keys move from script_ to ready_ in WaitForInput and leave through PollKey, which looks at
 * ready_ alone and so returns an empty key until the program waits.
 */
#include "platform/memory/memory_terminal.h"

namespace vantrel {

void MemoryTerminal::Type(const KeyValue& key) { script_.push_back({key}); }

void MemoryTerminal::TypeText(std::string_view text) {
  for (char c : text) Type(KeyValue(1, c));
}

void MemoryTerminal::TypeAhead(const KeyValue& key) {
  // With nothing scripted the key is already waiting.
  if (script_.empty())
    ready_.push_back(key);
  else
    script_.back().push_back(key);
}

void MemoryTerminal::Present(const Console& console) { shown = console; }

KeyValue MemoryTerminal::PollKey() {
  if (ready_.empty()) return {};
  KeyValue key = ready_.front();
  ready_.pop_front();
  return key;
}

void MemoryTerminal::WaitForInput(const Console& console) {
  Present(console);
  ++waitCount;
  // Keys still unread end the wait at once, and the next batch stays in the script.
  if (!ready_.empty()) return;
  if (script_.empty()) throw ScriptExhausted();
  for (const KeyValue& key : script_.front()) ready_.push_back(key);
  script_.pop_front();
}

}  // namespace vantrel
