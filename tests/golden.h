// Golden files in tests/data, written once from the rules and read by eye,
// compared with what a test produced. On a mismatch the actual output goes
// to the build tree (VANTREL_TEST_OUTPUT), never beside the golden file.
//
// A printer stream (NAME.stream) is written as tokens: hexadecimal bytes
// (1B), the names ESC, CR, LF and NUL, text in double quotes taken byte for
// byte, groups in parentheses, any of them followed by *N for N times, and
// comments from # to the end of the line. A line break means nothing; the
// actual stream is written one printer line (up to CR LF) a line.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "read_file.h"

namespace vantrel::test {

namespace golden {

// Parses tokens up to the end or the closing parenthesis of a group.
inline bool ParseItems(std::string_view text, size_t& at, std::string& out,
                       std::string& problem) {
  while (at < text.size()) {
    const char c = text[at];
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++at;
      continue;
    }
    if (c == '#') {
      while (at < text.size() && text[at] != '\n') ++at;
      continue;
    }
    if (c == ')') return true;
    std::string item;
    if (c == '(') {
      ++at;
      if (!ParseItems(text, at, item, problem)) return false;
      if (at >= text.size()) {
        problem = "a group is not closed";
        return false;
      }
      ++at;
    } else if (c == '"') {
      const size_t end = text.find('"', at + 1);
      if (end == std::string_view::npos) {
        problem = "a text is not closed";
        return false;
      }
      item = std::string(text.substr(at + 1, end - at - 1));
      at = end + 1;
    } else {
      size_t end = at;
      while (end < text.size() &&
             std::isalnum(static_cast<unsigned char>(text[end]))) {
        ++end;
      }
      const std::string word(text.substr(at, end - at));
      at = end;
      if (word == "ESC") {
        item = "\x1B";
      } else if (word == "CR") {
        item = "\r";
      } else if (word == "LF") {
        item = "\n";
      } else if (word == "NUL") {
        item = std::string(1, '\0');
      } else if (word.size() == 2 &&
                 std::isxdigit(static_cast<unsigned char>(word[0])) &&
                 std::isxdigit(static_cast<unsigned char>(word[1]))) {
        item = std::string(1, static_cast<char>(std::stoi(word, nullptr, 16)));
      } else {
        problem = "unknown token '" + word + "'";
        return false;
      }
    }
    size_t times = 1;
    if (at < text.size() && text[at] == '*') {
      size_t end = ++at;
      while (end < text.size() &&
             std::isdigit(static_cast<unsigned char>(text[end]))) {
        ++end;
      }
      if (end == at) {
        problem = "a count is missing after *";
        return false;
      }
      times = std::stoul(std::string(text.substr(at, end - at)));
      at = end;
    }
    for (size_t i = 0; i < times; ++i) out += item;
  }
  return true;
}

}  // namespace golden

// The bytes a stream file describes; a problem with the file fails the test.
inline std::string StreamBytes(std::string_view text) {
  std::string bytes, problem;
  size_t at = 0;
  if (!golden::ParseItems(text, at, bytes, problem) || at != text.size()) {
    ADD_FAILURE() << "golden stream: "
                  << (problem.empty() ? "a ')' too many" : problem);
  }
  return bytes;
}

// A stream in the same notation, one printer line a line: runs of four or
// more equal bytes as XX*N, printable text in quotes.
inline std::string DescribeStream(std::string_view bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  size_t lineStart = 0;
  auto separate = [&] {
    if (out.size() > lineStart) out += ' ';
  };
  for (size_t i = 0; i < bytes.size();) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
      separate();
      out += "CR LF\n";
      lineStart = out.size();
      i += 2;
      continue;
    }
    size_t run = 1;
    while (i + run < bytes.size() && bytes[i + run] == bytes[i]) ++run;
    separate();
    if (byte == 0x1B) {
      // The command letter on its own, so that the text after it stands
      // apart.
      out += "ESC";
      ++i;
      if (i < bytes.size() && bytes[i] > 0x20 && bytes[i] < 0x7F &&
          bytes[i] != '"') {
        out += std::string(" \"") + bytes[i++] + '"';
      }
    } else if (run >= 4) {
      out += {digits[byte >> 4], digits[byte & 15]};
      out += "*" + std::to_string(run);
      i += run;
    } else if (byte >= 0x20 && byte < 0x7F && byte != '"') {
      out += '"';
      while (i < bytes.size()) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x20 || c >= 0x7F || c == '"') break;
        out += static_cast<char>(c);
        ++i;
      }
      out += '"';
    } else {
      out += {digits[byte >> 4], digits[byte & 15]};
      ++i;
    }
  }
  if (out.size() > lineStart) out += '\n';
  return out;
}

inline std::filesystem::path GoldenPath(const std::string& file) {
  return std::filesystem::path(VANTREL_TEST_DATA) / file;
}

// Writes what a test produced where a mismatch can be looked at.
inline std::filesystem::path WriteActual(const std::string& file,
                                         const std::string& text) {
  const std::filesystem::path dir(VANTREL_TEST_OUTPUT);
  std::filesystem::create_directories(dir);
  const std::filesystem::path path = dir / file;
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// The printer bytes against tests/data/NAME.stream.
inline void ExpectGoldenStream(const std::string& name,
                               const std::string& actual) {
  const std::filesystem::path path = GoldenPath(name + ".stream");
  ASSERT_TRUE(std::filesystem::exists(path)) << "missing " << path;
  const std::string golden = StreamBytes(ReadFile(path));
  if (actual != golden) {
    const auto written = WriteActual(name + ".stream", DescribeStream(actual));
    ADD_FAILURE() << "the stream differs from " << path << "\n  expected:\n"
                  << DescribeStream(golden) << "  actual, also in " << written
                  << ":\n"
                  << DescribeStream(actual);
  }
}

// Text against tests/data/FILE as it stands.
inline void ExpectGoldenText(const std::string& file,
                             const std::string& actual) {
  const std::filesystem::path path = GoldenPath(file);
  if (!std::filesystem::exists(path) || actual != ReadFile(path)) {
    const auto written = WriteActual(file, actual);
    ADD_FAILURE() << "the text differs from " << path
                  << "; the actual text is in " << written;
  }
}

}  // namespace vantrel::test
