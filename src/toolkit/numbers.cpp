// Typed answers read as numbers: "&" prefixes for other bases, D as well as
// E for the exponent, and reading stops quietly at the first stray character.
#include "toolkit/numbers.h"

#include <limits>
#include <optional>
#include <string>

#include "platform/ascii.h"
#include "platform/decimal.h"
#include "platform/error_numbers.h"

namespace vantrel {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int DigitValue(char c) {
  c = AsciiUpper(c);
  if (IsDigit(c)) return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

// The whole number after "&": base letter, then digits of that base.
double BasedNumber(std::string_view text, size_t i) {
  int base = 8;
  if (i < text.size()) {
    switch (AsciiUpper(text[i])) {
      case 'B':
        base = 2;
        ++i;
        break;
      case 'H':
        base = 16;
        ++i;
        break;
      case 'O':
      case 'Q':
        base = 8;
        ++i;
        break;
      default:
        break;
    }
  }
  double value = 0;
  for (; i < text.size() && DigitValue(text[i]) < base; ++i) {
    value = value * base + DigitValue(text[i]);
  }
  return value;
}

// Sign, digits, point, digits, exponent: gathered into a plain decimal
// form so the conversion itself is exact and independent of the locale.
double DecimalNumber(std::string_view text, size_t i) {
  std::string number;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  bool anyDigit = false;
  // Where the first significant digit stands, in decimal places from the
  // point, to tell an overflow from an underflow.
  long magnitude = 0;
  bool significant = false;
  for (; i < text.size() && IsDigit(text[i]); ++i) {
    anyDigit = true;
    significant = significant || text[i] != '0';
    if (significant) ++magnitude;
    number.push_back(text[i]);
  }
  if (i < text.size() && text[i] == '.') {
    number.push_back('.');
    ++i;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
      anyDigit = true;
      if (!significant && text[i] == '0') --magnitude;
      significant = significant || text[i] != '0';
      number.push_back(text[i]);
    }
  }
  if (!anyDigit) return 0;
  long exponent = 0;
  if (i < text.size() &&
      (AsciiUpper(text[i]) == 'E' || AsciiUpper(text[i]) == 'D')) {
    size_t j = i + 1;
    bool negativeExponent = false;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) {
      negativeExponent = text[j] == '-';
      ++j;
    }
    for (; j < text.size() && IsDigit(text[j]); ++j) {
      if (exponent < 100000) exponent = exponent * 10 + (text[j] - '0');
    }
    if (negativeExponent) exponent = -exponent;
  }
  number += 'e' + std::to_string(exponent);
  // number is made above in a form read whole: only its range can fail.
  const std::optional<double> read = DecimalFromText(number);
  const double value =
      read ? *read
           : (magnitude + exponent > 0 ? std::numeric_limits<double>::infinity()
                                       : 0.0);
  return negative ? -value : value;
}

}  // namespace

double NumberFromText(std::string_view text) {
  size_t i = 0;
  while (i < text.size() &&
         (text[i] == ' ' || text[i] == '\t' || text[i] == '\n')) {
    ++i;
  }
  if (i < text.size() && text[i] == '&') return BasedNumber(text, i + 1);
  return DecimalNumber(text, i);
}

bool RoundToInt16(double value, int16_t& result) {
  // An exact half goes to the even neighbour. Worked out here rather than
  // by the maths library's nearbyint, which the full-screen program would
  // load and map at its start for this alone.
  if (!(value >= -32768.5 && value <= 32767.5)) return false;
  auto whole = static_cast<int32_t>(value);  // towards zero
  if (whole > value) --whole;                // down
  // Exact: value and whole are that close.
  const double fraction = value - whole;
  if (fraction > 0.5 || (fraction == 0.5 && whole % 2 != 0)) ++whole;
  if (whole > 32767) return false;
  result = static_cast<int16_t>(whole);
  return true;
}

void StoreNumber(Machine& machine, std::string_view text, int16_t& target) {
  int16_t value = 0;
  if (machine.Attempt([&]() -> int16_t {
        return RoundToInt16(NumberFromText(text), value) ? 0 : errorOverflow;
      })) {
    target = value;
  }
}

}  // namespace vantrel
