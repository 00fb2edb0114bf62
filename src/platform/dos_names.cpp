/*
 * Brings host names and typed patterns into one upper-cased form that compares character by
 * character. A host name passes DosNameOf before PadName, a pattern goes through CompilePattern,
 * and Matches compares the two results. SplitDosPath only cuts a path into parts and looks nothing
 * up, while KeepFirstOfEachName settles which host name wins a shared DOS name.
 */
#include "platform/dos_names.h"

#include <algorithm>
#include <cstring>
#include <tuple>

#include "platform/ascii.h"
#include "platform/error_numbers.h"

namespace vantrel {

bool DosNameOf(std::string_view host, std::string& base, std::string& ext) {
  const size_t dot = host.find('.');
  std::string_view b = host.substr(0, dot);
  std::string_view e;
  if (dot != std::string_view::npos) {
    e = host.substr(dot + 1);
    // A trailing or second dot is refused here; a leading dot leaves the base empty and fails
    // below.
    if (e.empty() || e.find('.') != std::string_view::npos) return false;
  }
  if (b.empty() || b.size() > 8 || e.size() > 3) return false;
  for (std::string_view part : {b, e}) {
    for (const char c : part) {
      const auto u = static_cast<unsigned char>(c);
      if (u < 0x21 || u > 0x7e) return false;
      // strchr would also find the closing null, but the range test has already refused that
      // character.
      if (std::strchr("\"*+,/:;<=>?[\\]|", c) != nullptr) return false;
    }
  }
  base = AsciiUpper(b);
  ext = AsciiUpper(e);
  return true;
}

// base and ext must fit 8 and 3 characters, as DosNameOf ensures; the copies check no length.
PaddedName PadName(std::string_view base, std::string_view ext) {
  PaddedName out;
  out.fill(' ');
  std::copy(base.begin(), base.end(), out.begin());
  std::copy(ext.begin(), ext.end(), out.begin() + 8);
  return out;
}

PaddedName CompilePattern(std::string_view pattern) {
  PaddedName out;
  out.fill(' ');
  size_t pos = 0;
  // AB*C.T? becomes AB, six question marks, T, one question mark and a blank: the C after the star
  // is skipped.
  auto fillField = [&](int start, int width) {
    int i = 0;
    while (pos < pattern.size() && pattern[pos] != '.') {
      const char c = pattern[pos++];
      if (c == '*') {
        for (; i < width; ++i) out[start + i] = '?';
        while (pos < pattern.size() && pattern[pos] != '.') ++pos;
        break;
      }
      if (i < width) out[start + i++] = AsciiUpper(c);
    }
  };
  fillField(0, 8);
  if (pos < pattern.size() && pattern[pos] == '.') {
    ++pos;
    fillField(8, 3);
  }
  return out;
}

bool Matches(const PaddedName& pattern, const PaddedName& name) {
  for (size_t i = 0; i < pattern.size(); ++i) {
    // A question mark also accepts padding, so A? matches A as well as AB.
    if (pattern[i] != '?' && pattern[i] != name[i]) return false;
  }
  return true;
}

bool IsPathSeparator(char c) { return c == '\\' || c == '/'; }

int16_t SplitDosPath(std::string_view name, char defaultDrive, DosPath& path) {
  path = DosPath{};
  path.drive = AsciiUpper(defaultDrive);
  const size_t colon = name.find(':');
  if (colon != std::string_view::npos) {
    const std::string_view drivePart = name.substr(0, colon);
    if (drivePart.size() > 1) return errorPathNotFound;
    if (drivePart.size() == 1) {
      const char c = AsciiUpper(drivePart[0]);
      if (c < 'A' || c > 'Z') return errorPathNotFound;
      path.drive = c;
    }
    name.remove_prefix(colon + 1);
  }
  size_t start = 0;
  // Runs one step past the end to store the final component, even an empty one, so back() below
  // has an element. \PICS\A.DAT gives an empty part, PICS and A.DAT.
  for (size_t i = 0; i <= name.size(); ++i) {
    if (i == name.size() || IsPathSeparator(name[i])) {
      path.directories.emplace_back(name.substr(start, i - start));
      start = i + 1;
    }
  }
  path.last = std::move(path.directories.back());
  path.directories.pop_back();
  return 0;
}

void KeepFirstOfEachName(DosEntries& entries) {
  // host belongs in the sort key because unique keeps the first of each run: Pic.dat wins over
  // pic.dat.
  std::sort(entries.begin(), entries.end(),
            [](const DosEntry& a, const DosEntry& b) {
              return std::tie(a.base, a.ext, a.host) <
                     std::tie(b.base, b.ext, b.host);
            });
  entries.erase(std::unique(entries.begin(), entries.end(),
                            [](const DosEntry& a, const DosEntry& b) {
                              return a.base == b.base && a.ext == b.ext;
                            }),
                entries.end());
}

}  // namespace vantrel
