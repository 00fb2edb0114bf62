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
constexpr uint8_t f1 = 59, f2 = 60, f10 = 68, f11 = 133, f12 = 134;
}  // namespace scan

constexpr char keyEnter = 13, keyEsc = 27, keyBackspace = 8, keyTab = 9;

// The two-byte value of a key without a character code.
inline KeyValue ExtendedKey(uint8_t scanCode) {
  return KeyValue{'\0', static_cast<char>(scanCode)};
}

}  // namespace vantrel
