#include "platform/decimal.h"

#include <locale.h>
#include <stdlib.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace vantrel {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Past the digits from i on; whether there were any.
bool SkipDigits(std::string_view text, size_t& i) {
  const size_t start = i;
  while (i < text.size() && IsDigit(text[i])) ++i;
  return i > start;
}

}  // namespace

std::optional<double> DecimalFromText(std::string_view text) {
  size_t i = 0;
  if (i < text.size() && text[i] == '-') ++i;
  bool digits = SkipDigits(text, i);
  if (i < text.size() && text[i] == '.') {
    ++i;
    digits = SkipDigits(text, i) || digits;
  }
  if (!digits) return std::nullopt;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (!SkipDigits(text, i)) return std::nullopt;
  }
  if (i != text.size()) return std::nullopt;
  // The C locale's point, whatever the program's locale says.
  const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t{});
  if (c == locale_t{}) return std::nullopt;
  const std::string copy(text);  // strtod wants its end
  errno = 0;
  const double value = strtod_l(copy.c_str(), nullptr, c);
  const bool outOfRange = errno == ERANGE;
  freelocale(c);
  if (outOfRange) return std::nullopt;
  return value;
}

std::string DecimalText(double value) {
  const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t{});
  const locale_t before = c == locale_t{} ? locale_t{} : uselocale(c);
  std::string text;
  for (int digits = 1; digits <= 17; ++digits) {
    char written[32];
    std::snprintf(written, sizeof written, "%.*g", digits, value);
    text = written;
    if (DecimalFromText(text) == value) break;
  }
  if (before != locale_t{}) uselocale(before);
  if (c != locale_t{}) freelocale(c);
  return text;
}

}  // namespace vantrel
