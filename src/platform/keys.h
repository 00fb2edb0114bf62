// Key values as the program sees them: one character for a key with a
// character code, or byte 0 followed by the PC scan code for a key without
// one. An empty value means no key was read.
#pragma once

#include <cstdint>
#include <string>

namespace vantrel {

using KeyValue = std::string;

namespace scan {
constexpr uint8_t up = 72, down = 80, left = 75, right = 77;
constexpr uint8_t home = 71, end = 79, pageUp = 73, pageDown = 81;
constexpr uint8_t insert = 82, del = 83;
constexpr uint8_t f1 = 59, f2 = 60, f3 = 61, f4 = 62, f5 = 63, f6 = 64;
constexpr uint8_t f7 = 65, f8 = 66, f9 = 67, f10 = 68, f11 = 133, f12 = 134;
constexpr uint8_t shiftTab = 15, ctrlAt = 3;
// Alt with a letter: the code of the letter's key, row by row from the
// first key of each row (Q, A, Z).
constexpr uint8_t qRowFirst = 16, aRowFirst = 30, zRowFirst = 44;
// Alt with 1..9, 0, minus, equals: from this code on.
constexpr uint8_t altTopRowFirst = 120;
}  // namespace scan

constexpr char keyEnter = 13, keyEsc = 27, keyBackspace = 8, keyTab = 9;

// The two-byte value of a key without a character code.
inline KeyValue ExtendedKey(uint8_t scanCode) {
  return KeyValue{'\0', static_cast<char>(scanCode)};
}

}  // namespace vantrel
