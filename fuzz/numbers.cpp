// Typed answers read as numbers and rounded to 16 bits. Beyond the absence
// of undefined behaviour: plain decimal and based forms agree with the C
// library, and blanks before, stray characters after, letter case and an
// added sign change the value only as they must.
#include "toolkit/numbers.h"

#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/ascii.h"

namespace {

using vantrel::AsciiUpper;
using vantrel::NumberFromText;
using vantrel::RoundToInt16;

void Check(bool ok) {
  if (!ok) std::abort();
}

bool Identical(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// strchr would find the terminator.
bool IsOneOf(const char* set, char c) {
  return c != '\0' && std::strchr(set, c) != nullptr;
}

std::string_view SkipBlanks(std::string_view text) {
  const size_t start = text.find_first_not_of(" \t\n");
  return start == std::string_view::npos ? std::string_view{}
                                         : text.substr(start);
}

// True when all of text is sign, digits, point, digits and an exponent
// with digits: then the C library reads the same number.
bool IsPlainDecimal(std::string_view text) {
  size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  bool anyDigit = false;
  while (i < text.size() && IsDigit(text[i])) ++i, anyDigit = true;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && IsDigit(text[i])) ++i, anyDigit = true;
  }
  if (!anyDigit) return false;
  if (i == text.size()) return true;
  if (!IsOneOf("EeDd", text[i])) return false;
  ++i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  if (i == text.size() || !IsDigit(text[i])) return false;
  while (i < text.size() && IsDigit(text[i])) ++i;
  return i == text.size();
}

void CheckAgainstLibrary(std::string_view text, double value) {
  // Long texts could run into the exponent's cap; answers are short.
  if (text.size() > 200) return;
  if (IsPlainDecimal(text)) {
    std::string copy(text);
    for (char& c : copy) {
      if (c == 'D' || c == 'd') c = 'E';
    }
    errno = 0;
    const double expected = std::strtod(copy.c_str(), nullptr);
    // Underflow may give 0 or the subnormal; either answer is sound.
    if (std::fpclassify(expected) == FP_SUBNORMAL ||
        (expected == 0 && errno == ERANGE)) {
      return;
    }
    Check(value == expected);
    return;
  }
  if (text.empty() || text[0] != '&') return;
  int base = 8;
  int bitsPerDigit = 3;
  size_t i = 1;
  if (i < text.size()) {
    const char letter = text[i];
    if (letter == 'H' || letter == 'h') {
      base = 16, bitsPerDigit = 4, ++i;
    } else if (letter == 'B' || letter == 'b') {
      base = 2, bitsPerDigit = 1, ++i;
    } else if (IsOneOf("OoQq", letter)) {
      ++i;
    }
  }
  const size_t start = i;
  while (i < text.size()) {
    const char c = text[i];
    const bool digit = base == 16 ? IsOneOf("0123456789abcdefABCDEF", c)
                                  : (c >= '0' && c < '0' + base);
    if (!digit) break;
    ++i;
  }
  const std::string digits(text.substr(start, i - start));
  // Exact in a double only up to 53 bits.
  if (digits.size() * bitsPerDigit > 53) return;
  const double expected =
      digits.empty()
          ? 0.0
          : static_cast<double>(std::strtoull(digits.c_str(), nullptr, base));
  Check(value == expected);
}

void CheckRounding(double value) {
  int16_t result = 0;
  const bool ok = RoundToInt16(value, result);
  if (value > -32768.5 && value < 32767.5) Check(ok);
  if (!ok) {
    Check(std::isnan(value) || value >= 32767.5 || value < -32768.5);
    return;
  }
  const double error = std::fabs(result - value);
  Check(error <= 0.5);
  if (error == 0.5) Check(result % 2 == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const double value = NumberFromText(text);
  Check(!std::isnan(value));

  Check(Identical(NumberFromText(" " + text), value));
  Check(Identical(NumberFromText("\t" + text), value));
  // No stray character lengthens a number.
  Check(Identical(NumberFromText(text + "x"), value));
  Check(Identical(NumberFromText(text + "?9"), value));
  Check(Identical(NumberFromText(AsciiUpper(text)), value));
  if (!text.empty() && (IsDigit(text[0]) || text[0] == '.')) {
    // "-." reads as 0, not as -0.
    Check(NumberFromText("-" + text) == -value);
    Check(Identical(NumberFromText("+" + text), value));
  }

  CheckAgainstLibrary(SkipBlanks(text), value);

  CheckRounding(value);
  if (size >= sizeof(double)) {
    double raw = 0;
    std::memcpy(&raw, data, sizeof raw);
    CheckRounding(raw);
  }
  return 0;
}
