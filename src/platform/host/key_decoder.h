// Turns the bytes a terminal sends into the program's key values. Pure:
// it is handed the bytes and the time they came, and reads no clock and
// touches no terminal.
//
// A byte string starting with Esc is complete (a known key, or an unknown
// sequence that is swallowed whole), partial (more bytes may follow), or a
// lone Esc. A partial string is settled once no byte has come for
// escapeTimeoutMs. A sequence longer than longestSequence is no key: it is
// dropped, to its end, as its bytes come, so any flood costs time in
// proportion to its length and no memory.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <string_view>

#include "platform/keys.h"

namespace vantrel {

class KeyDecoder {
 public:
  // Long enough for a sequence split on a slow link, short enough that a
  // lone Esc still feels immediate.
  static constexpr int escapeTimeoutMs = 40;
  // Far above the longest key sequence of any terminal (about 12 bytes).
  static constexpr size_t longestSequence = 64;

  // Knows the sequences of the common terminals and the Linux console.
  KeyDecoder();

  // Teaches the string a particular terminal sends for key (its terminfo
  // entry). Strings that do not start with Esc are left to the built-in
  // rules.
  void AddSequence(std::string_view bytes, const KeyValue& key);

  // Bytes read from the terminal at nowMs (any steady millisecond count).
  void Feed(std::string_view bytes, int64_t nowMs);

  // True when a key is waiting. A partial sequence whose time-out has
  // passed by nowMs is settled first.
  bool Ready(int64_t nowMs);
  // The next decoded key, or empty; settles as Ready does.
  KeyValue Next(int64_t nowMs);

  // An accented Latin letter typed gives the keys of its plain spelling
  // (PlainSpelling: ü as u and e) instead of its code page character.
  void SpellPlainLetters(bool on) { plainLetters_ = on; }

  // How long a wait for more bytes may last before Ready must be asked
  // again: -1 when nothing is pending, else what is left of the time-out.
  int TimeoutMs(int64_t nowMs) const;

 private:
  enum class Match { Complete, Partial, Invalid, TooLong };
  struct Step {
    Match match;
    size_t length;         // bytes used (all but Partial)
    KeyValue key;          // empty for Invalid
    bool spelled = false;  // key holds letters, a key each
  };

  void Decode();
  Step DecodeOne(std::string_view bytes) const;
  Step DecodeEscape(std::string_view bytes) const;
  Step DecodeUtf8(std::string_view bytes) const;
  KeyValue Lookup(std::string_view sequence) const;
  void Settle();

  std::map<std::string, KeyValue, std::less<>> sequences_;
  std::string pending_;
  int64_t lastByteMs_ = 0;
  std::deque<KeyValue> keys_;
  bool afterCarriageReturn_ = false;
  bool droppingSequence_ = false;  // inside one that was too long
  bool plainLetters_ = false;
};

}  // namespace vantrel
