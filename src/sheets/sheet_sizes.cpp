#include "sheets/sheet_sizes.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "platform/ascii.h"

namespace vantrel::sheets {

namespace {

constexpr double pointsPerMm = 72 / 25.4;

// A positive number at the start of text, which it leaves after it.
std::optional<double> TakeLength(std::string_view& text) {
  double value = 0;
  const auto [end, error] = std::from_chars(
      text.data(), text.data() + text.size(), value, std::chars_format::fixed);
  if (error != std::errc() || !(value > 0) || !std::isfinite(value))
    return std::nullopt;
  text.remove_prefix(static_cast<size_t>(end - text.data()));
  return value;
}

void SkipBlanks(std::string_view& text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
}

bool Take(std::string_view& text, std::string_view word) {
  SkipBlanks(text);
  if (!text.starts_with(word)) return false;
  text.remove_prefix(word.size());
  SkipBlanks(text);
  return true;
}

bool Near(double points, double mm) {
  return std::abs(points / pointsPerMm - mm) <= labelSizeToleranceMm;
}

std::string Millimetres(double mm) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", mm);
  return text;
}

}  // namespace

std::string LabelSize::Text() const {
  return Millimetres(firstMm) +
         (secondMm > 0 ? " x " + Millimetres(secondMm) : "") + " mm";
}

std::optional<LabelSize> ReadLabelSize(const std::vector<std::string>& words) {
  std::string joined;
  for (const std::string& word : words) joined += AsciiLower(word) + " ";
  // The multiplication sign, and a decimal comma.
  for (size_t at; (at = joined.find("\xC3\x97")) != std::string::npos;)
    joined.replace(at, 2, "x");
  for (char& c : joined) {
    if (c == ',') c = '.';
  }
  std::string_view text = joined;
  SkipBlanks(text);
  LabelSize size;
  const std::optional<double> first = TakeLength(text);
  if (!first) return std::nullopt;
  size.firstMm = *first;
  const bool unit = Take(text, "mm");
  if (Take(text, "x")) {
    const std::optional<double> second = TakeLength(text);
    if (!second) return std::nullopt;
    size.secondMm = *second;
    Take(text, "mm");
  } else if (!unit) {
    return std::nullopt;  // a part number
  }
  SkipBlanks(text);
  if (!text.empty()) return std::nullopt;
  return size;
}

std::vector<const SheetTemplate*> SheetsOfSize(const SheetCatalog& catalog,
                                               const LabelSize& size) {
  std::vector<const SheetTemplate*> matches;
  for (const SheetTemplate& sheet : catalog.sheets) {
    const double width = sheet.labelWidth, height = sheet.labelHeight;
    const bool fits =
        size.secondMm > 0
            ? (Near(width, size.firstMm) && Near(height, size.secondMm)) ||
                  (Near(width, size.secondMm) && Near(height, size.firstMm))
            : Near(width, size.firstMm) || Near(height, size.firstMm);
    if (fits) matches.push_back(&sheet);
  }
  return matches;
}

}  // namespace vantrel::sheets
