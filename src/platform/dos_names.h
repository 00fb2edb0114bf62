// DOS names: 8.3 names, wildcard patterns, letter case, and which host name
// stands for a DOS name. Pure rules, shared by every drive.
//
// Only host names that are valid 8.3 names take part, upper-cased; of two
// host names that upper-case alike, the first in byte order stands for the
// DOS name, even when it turns out to be neither a file nor a directory.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

// Splits a valid 8.3 name into its upper-cased base and extension; false
// for a name DOS cannot show.
bool DosNameOf(std::string_view host, std::string& base, std::string& ext);

// An 11-character name as a directory entry holds it: base in 8 positions,
// extension in 3, blank-padded. In a pattern "?" stands for any character.
using PaddedName = std::array<char, 11>;

PaddedName PadName(std::string_view base, std::string_view ext);
// "*" fills the rest of its field with "?"; characters beyond a field's
// width are dropped, as DOS does.
PaddedName CompilePattern(std::string_view pattern);
bool Matches(const PaddedName& pattern, const PaddedName& name);

bool IsPathSeparator(char c);

// A DOS name taken apart: the drive letter (upper case), the components
// between separators (".", ".." and empty ones included, as typed), and the
// last component, empty when the name ends in a separator.
struct DosPath {
  char drive = 'C';
  std::vector<std::string> directories;
  std::string last;
};

// 0, or path not found for a drive part that is not one letter.
int16_t SplitDosPath(std::string_view name, char defaultDrive, DosPath& path);

enum class EntryKind { File, Directory, Other };

// One host directory entry under its DOS name.
struct DosEntry {
  std::string base;
  std::string ext;
  std::string host;
  EntryKind kind = EntryKind::Other;
};

// A deque rather than a vector: a directory of thousands of names is held
// once, never twice while the store grows.
using DosEntries = std::deque<DosEntry>;

// Sorts entries by DOS name and keeps the first host name of each.
void KeepFirstOfEachName(DosEntries& entries);

}  // namespace vantrel
