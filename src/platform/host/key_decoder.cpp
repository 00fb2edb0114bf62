// The decoder is in one of three states. Idle: nothing pending. Pending:
// the bytes of a key begun wait in pending_ until they make a key, or no
// byte has come for the time-out and Settle takes them as they stand.
// Dropping: inside a sequence too long to be a key, whose parameter and
// intermediate bytes are thrown away as they come, up to its final byte.
// Keys made wait in keys_ for Next; afterCarriageReturn_ remembers a CR,
// so that the LF of a CR LF is no second Enter.
#include "platform/host/key_decoder.h"

#include <algorithm>
#include <utility>

#include "platform/ascii.h"
#include "platform/cp437.h"
#include "platform/plain_letters.h"
#include "platform/utf8.h"

namespace vantrel {
namespace {

constexpr char esc = '\x1B';

bool IsParameter(unsigned char c) { return c >= 0x30 && c <= 0x3F; }
bool IsIntermediate(unsigned char c) { return c >= 0x20 && c <= 0x2F; }
bool IsFinal(unsigned char c) { return c >= 0x40 && c <= 0x7E; }

// Scan code of the PC key that types letter, row by row of the keyboard.
uint8_t LetterScanCode(char letter) {
  constexpr std::pair<std::string_view, uint8_t> rows[] = {
      {"QWERTYUIOP", scan::qRowFirst},
      {"ASDFGHJKL", scan::aRowFirst},
      {"ZXCVBNM", scan::zRowFirst}};
  for (const auto& [keys, first] : rows) {
    const size_t at = keys.find(AsciiUpper(letter));
    if (at != std::string_view::npos) return first + static_cast<uint8_t>(at);
  }
  return 0;
}

// Alt with a key of the top row: 1..9, 0, minus, equals are 120..131.
uint8_t TopRowScanCode(char c) {
  constexpr std::string_view topRow = "1234567890-=";
  const size_t at = topRow.find(c);
  return at == std::string_view::npos
             ? 0
             : static_cast<uint8_t>(scan::altTopRowFirst + at);
}

// The form a sequence has without its modifier parameters, so that
// Ctrl-Up (Esc [ 1 ; 5 A) is looked up as Up and Shift-Delete (Esc [ 3 ; 2 ~
// or rxvt's Esc [ 3 $) as Delete.
std::string Unmodified(std::string_view sequence) {
  const char final = sequence.back();
  if (sequence[1] == 'O') return std::string{esc, 'O', final};
  const std::string_view params = sequence.substr(2, sequence.size() - 3);
  if (params.find_first_of("<=>? !\"#%&'()*+,-./") != std::string_view::npos) {
    return std::string(sequence);  // private or with intermediates: as is
  }
  if (final == '~' || final == '^' || final == '$' || final == '@') {
    std::string out{esc, '['};
    out += params.substr(0, params.find(';'));
    out += '~';
    return out;
  }
  return std::string{esc, '[', final};
}

}  // namespace

KeyDecoder::KeyDecoder() {
  const auto add = [this](std::string_view tail, KeyValue key) {
    sequences_[std::string(1, esc) + std::string(tail)] = std::move(key);
  };
  const std::pair<char, uint8_t> cursorKeys[] = {
      {'A', scan::up},   {'B', scan::down}, {'C', scan::right},
      {'D', scan::left}, {'H', scan::home}, {'F', scan::end}};
  for (const auto& [final, code] : cursorKeys) {
    add(std::string{'[', final}, ExtendedKey(code));
    add(std::string{'O', final}, ExtendedKey(code));
  }
  // rxvt's Shift-arrows (Esc [ a) and Ctrl-arrows (Esc O a).
  const std::pair<char, uint8_t> rxvtArrows[] = {{'a', scan::up},
                                                 {'b', scan::down},
                                                 {'c', scan::right},
                                                 {'d', scan::left}};
  for (const auto& [final, code] : rxvtArrows) {
    add(std::string{'[', final}, ExtendedKey(code));
    add(std::string{'O', final}, ExtendedKey(code));
  }
  for (int i = 0; i < 4; ++i) {  // F1-F4 as xterm and screen send them
    const auto code = static_cast<uint8_t>(scan::f1 + i);
    add(std::string{'O', static_cast<char>('P' + i)}, ExtendedKey(code));
    add(std::string{'[', static_cast<char>('P' + i)}, ExtendedKey(code));
  }
  for (int i = 0; i < 5; ++i) {  // F1-F5 of the Linux console
    add(std::string{'[', '[', static_cast<char>('A' + i)},
        ExtendedKey(static_cast<uint8_t>(scan::f1 + i)));
  }
  const std::pair<int, uint8_t> tildeKeys[] = {
      {1, scan::home},   {2, scan::insert},   {3, scan::del},  {4, scan::end},
      {5, scan::pageUp}, {6, scan::pageDown}, {7, scan::home}, {8, scan::end},
      {11, scan::f1},    {12, scan::f2},      {13, scan::f3},  {14, scan::f4},
      {15, scan::f5},    {17, scan::f6},      {18, scan::f7},  {19, scan::f8},
      {20, scan::f9},    {21, scan::f10},     {23, scan::f11}, {24, scan::f12}};
  for (const auto& [number, code] : tildeKeys) {
    add("[" + std::to_string(number) + "~", ExtendedKey(code));
  }
  add("[Z", ExtendedKey(scan::shiftTab));
  add("OM", KeyValue(1, keyEnter));
  // The keypad in application mode types what its keys show.
  for (char c : std::string_view("jklmnopqrstuvwxy")) {
    add(std::string{'O', c}, KeyValue(1, static_cast<char>(c - 'p' + '0')));
  }
}

void KeyDecoder::AddSequence(std::string_view bytes, const KeyValue& key) {
  if (bytes.size() >= 2 && bytes[0] == esc)
    sequences_[std::string(bytes)] = key;
}

void KeyDecoder::Feed(std::string_view bytes, int64_t nowMs) {
  if (bytes.empty()) return;
  // What was pending timed out before these bytes came.
  if ((!pending_.empty() || droppingSequence_) &&
      nowMs - lastByteMs_ >= escapeTimeoutMs) {
    Settle();
  }
  pending_ += bytes;
  lastByteMs_ = nowMs;
  Decode();
}

bool KeyDecoder::Ready(int64_t nowMs) {
  if (keys_.empty() && !pending_.empty() &&
      nowMs - lastByteMs_ >= escapeTimeoutMs) {
    Settle();
  }
  return !keys_.empty();
}

KeyValue KeyDecoder::Next(int64_t nowMs) {
  if (!Ready(nowMs)) return {};
  KeyValue key = std::move(keys_.front());
  keys_.pop_front();
  return key;
}

int KeyDecoder::TimeoutMs(int64_t nowMs) const {
  if (!keys_.empty()) return 0;
  if (pending_.empty()) return -1;
  const int64_t left = lastByteMs_ + escapeTimeoutMs - nowMs;
  return static_cast<int>(std::clamp<int64_t>(left, 0, escapeTimeoutMs));
}

void KeyDecoder::Decode() {
  const std::string_view bytes = pending_;
  size_t at = 0;
  while (at < bytes.size()) {
    if (droppingSequence_) {
      const auto b = static_cast<unsigned char>(bytes[at]);
      if (IsParameter(b) || (IsIntermediate(b) && b != '$')) {
        ++at;
        continue;
      }
      droppingSequence_ = false;
      if (IsFinal(b) || b == '$') ++at;  // its end; anything else is a key
      continue;
    }
    const Step step = DecodeOne(bytes.substr(at));
    if (step.match == Match::Partial) break;
    droppingSequence_ = step.match == Match::TooLong;
    // A terminal in newline mode sends CR LF for one Enter.
    const bool lineFeed = bytes[at] == '\n';
    if (step.spelled) {
      for (const char letter : step.key) keys_.push_back(KeyValue(1, letter));
    } else if (!step.key.empty() && !(lineFeed && afterCarriageReturn_)) {
      keys_.push_back(step.key);
    }
    afterCarriageReturn_ = bytes[at] == '\r';
    at += step.length;
  }
  pending_.erase(0, at);
}

// A partial string that waited out its time-out: Esc alone is the Esc key,
// Esc O is Alt-O; the rest of an unfinished sequence is dropped.
void KeyDecoder::Settle() {
  droppingSequence_ = false;
  if (pending_ == std::string(1, esc)) {
    keys_.push_back(KeyValue(1, keyEsc));
  } else if (pending_ == std::string{esc, 'O'}) {
    keys_.push_back(ExtendedKey(LetterScanCode('o')));
  }
  pending_.clear();
}

KeyDecoder::Step KeyDecoder::DecodeOne(std::string_view bytes) const {
  const auto b = static_cast<unsigned char>(bytes[0]);
  if (b == static_cast<unsigned char>(esc)) return DecodeEscape(bytes);
  if (b >= 0x80) return DecodeUtf8(bytes);
  if (b == 0) return {Match::Complete, 1, ExtendedKey(scan::ctrlAt)};
  if (b == 0x7F || b == 0x08)
    return {Match::Complete, 1, KeyValue(1, keyBackspace)};
  if (b == '\r' || b == '\n')
    return {Match::Complete, 1, KeyValue(1, keyEnter)};
  return {Match::Complete, 1, KeyValue(1, static_cast<char>(b))};
}

KeyDecoder::Step KeyDecoder::DecodeEscape(std::string_view bytes) const {
  const auto complete = [this, bytes](size_t length) -> Step {
    KeyValue key = Lookup(bytes.substr(0, length));
    return {key.empty() ? Match::Invalid : Match::Complete, length,
            std::move(key)};
  };
  if (bytes.size() < 2) return {Match::Partial, 0, {}};
  const auto c = static_cast<unsigned char>(bytes[1]);
  if (c == '[' || c == 'O') {
    if (bytes.size() < 3) return {Match::Partial, 0, {}};
    if (c == '[' && bytes[2] == '[') {  // Linux console: Esc [ [ letter
      if (bytes.size() < 4) return {Match::Partial, 0, {}};
      return complete(4);
    }
    size_t i = 2;
    while (i < bytes.size() && IsParameter(bytes[i])) ++i;
    // rxvt ends its Shift forms with $, which is otherwise an intermediate.
    if (c == '[') {
      while (i < bytes.size() && IsIntermediate(bytes[i]) && bytes[i] != '$') {
        ++i;
      }
    }
    if (i >= longestSequence) return {Match::TooLong, i, {}};
    if (i == bytes.size()) return {Match::Partial, 0, {}};
    if (IsFinal(bytes[i]) || bytes[i] == '$') return complete(i + 1);
    // Broken off by a byte no sequence holds: drop what came before it.
    return {Match::Invalid, i, {}};
  }
  if (c == static_cast<unsigned char>(esc) || c < 0x20 || c == 0x7F ||
      c >= 0x80) {
    return {Match::Complete, 1, KeyValue(1, keyEsc)};
  }
  if (const uint8_t code = LetterScanCode(static_cast<char>(c)); code != 0) {
    return {Match::Complete, 2, ExtendedKey(code)};
  }
  if (const uint8_t code = TopRowScanCode(static_cast<char>(c)); code != 0) {
    return {Match::Complete, 2, ExtendedKey(code)};
  }
  return {Match::Invalid, 2, {}};
}

KeyDecoder::Step KeyDecoder::DecodeUtf8(std::string_view bytes) const {
  const Utf8Char decoded = vantrel::DecodeUtf8(bytes);
  if (decoded.status == Utf8Status::Truncated) return {Match::Partial, 0, {}};
  if (!decoded.valid()) return {Match::Invalid, decoded.length, {}};
  if (plainLetters_) {
    if (const std::string_view plain = PlainSpelling(decoded.code);
        !plain.empty()) {
      return {Match::Complete, decoded.length, KeyValue(plain), true};
    }
  }
  // Only characters above ASCII: a glyph of a control code (the arrow of
  // 27, say) must not type that control key.
  const std::optional<uint8_t> code = UnicodeToCp437(decoded.code);
  if (!code || *code < 128) return {Match::Invalid, decoded.length, {}};
  return {Match::Complete, decoded.length,
          KeyValue(1, static_cast<char>(*code))};
}

KeyValue KeyDecoder::Lookup(std::string_view sequence) const {
  if (auto it = sequences_.find(sequence); it != sequences_.end()) {
    return it->second;
  }
  if (auto it = sequences_.find(Unmodified(sequence)); it != sequences_.end()) {
    return it->second;
  }
  return {};
}

}  // namespace vantrel
