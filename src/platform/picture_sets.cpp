/*
 * Pairs the files of a directory into picture sets: SetsAmong starts from each companion entry,
 * SetAmong looks up both host names, and incomplete pairs are dropped.
 */
#include "platform/picture_sets.h"

#include <algorithm>

namespace vantrel {

namespace {

// The comparison is exact, so base and ext must be spelled as in the entries. An empty result is
// what Complete takes as a missing file.
std::string HostNameOf(const DosEntries& entries, const std::string& base,
                       std::string_view ext) {
  for (const DosEntry& entry : entries) {
    if (entry.base == base && entry.ext == ext) return entry.host;
  }
  return {};
}

}  // namespace

std::string FoundSet::DosName() const {
  return name + "." + std::string(kind->pictureExtension);
}

int16_t ScanForSets(Drive& drive, const HostPath& dir, DosEntries& entries) {
  return drive.Scan(
      dir, [](const std::string&, const std::string&) { return true; },
      entries);
}

FoundSet SetAmong(const DosEntries& entries, const std::string& base,
                  const PictureSetKind& kind) {
  return {base, &kind, HostNameOf(entries, base, kind.pictureExtension),
          HostNameOf(entries, base, kind.companionExtension)};
}

std::vector<FoundSet> SetsAmong(const DosEntries& entries) {
  std::vector<FoundSet> sets;
  for (const PictureSetKind& kind : pictureSetKinds) {
    for (const DosEntry& entry : entries) {
      if (entry.ext != kind.companionExtension) continue;
      FoundSet set = SetAmong(entries, entry.base, kind);
      if (set.Complete()) sets.push_back(std::move(set));
    }
  }
  // Sets were gathered kind by kind, so a stable sort on the name alone keeps HOME.DAT before
  // HOME.SHP.
  std::stable_sort(
      sets.begin(), sets.end(),
      [](const FoundSet& a, const FoundSet& b) { return a.name < b.name; });
  return sets;
}

}  // namespace vantrel
