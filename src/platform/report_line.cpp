#include "platform/report_line.h"

#include <algorithm>

#include "platform/percent_escapes.h"

namespace vantrel {

namespace {

constexpr std::string_view hexDigits = "0123456789ABCDEF";

std::string Encoded(std::string_view value) {
  std::string text;
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte > ' ' && byte < 0x7f && c != '%' && c != '=') {
      text += c;
    } else {
      text += '%';
      text += hexDigits[byte >> 4];
      text += hexDigits[byte & 0xf];
    }
  }
  return text;
}

std::optional<ReportLine> ReadLine(std::string_view line) {
  const size_t colon = line.find(": ");
  if (colon == 0 || colon == std::string_view::npos) return std::nullopt;
  ReportLine report;
  report.tag = line.substr(0, colon);
  for (const char c : report.tag) {
    if (c < 'A' || c > 'Z') return std::nullopt;
  }
  std::string_view rest = line.substr(colon + 2);
  while (!rest.empty()) {
    const size_t end = std::min(rest.find(' '), rest.size());
    const std::string_view pair = rest.substr(0, end);
    rest.remove_prefix(std::min(end + 1, rest.size()));
    if (pair.empty()) continue;
    const size_t equals = pair.find('=');
    if (equals == 0 || equals == std::string_view::npos) return std::nullopt;
    std::optional<std::string> value = PercentDecoded(pair.substr(equals + 1));
    if (!value) return std::nullopt;
    report.values.emplace_back(std::string(pair.substr(0, equals)),
                               std::move(*value));
  }
  return report;
}

}  // namespace

std::optional<std::string> ReportLine::Get(std::string_view key) const {
  for (const auto& [name, value] : values) {
    if (name == key) return value;
  }
  return std::nullopt;
}

std::string ReportLine::Text() const {
  std::string text = tag + ":";
  for (const auto& [name, value] : values) {
    text += " " + name + "=" + Encoded(value);
  }
  return text + "\n";
}

std::vector<ReportLine> ReadReportLines(std::string_view text) {
  std::vector<ReportLine> lines;
  while (!text.empty()) {
    const size_t end = std::min(text.find('\n'), text.size());
    // A last line without its end was cut short: not taken.
    if (end == text.size()) break;
    if (std::optional<ReportLine> line = ReadLine(text.substr(0, end))) {
      lines.push_back(std::move(*line));
    }
    text.remove_prefix(end + 1);
  }
  return lines;
}

}  // namespace vantrel
