// Picture sets found on a drive as the program's picture-set list finds
// them: valid 8.3 names only, letter case not counting, a set being a
// picture file with its companion of the same kind beside it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos_names.h"
#include "platform/drive.h"
#include "platform/picture_format.h"

namespace vantrel {

struct FoundSet {
  std::string name;  // the DOS base name, upper case
  const PictureSetKind* kind = nullptr;
  std::string pictureFile;    // host name; empty when there is none
  std::string companionFile;  // host name; empty when there is none

  // "HOME.DAT"
  std::string DosName() const;
  bool Complete() const {
    return !pictureFile.empty() && !companionFile.empty();
  }
};

// The names of directory dir on drive that a set can have: every valid
// 8.3 name, the first host name of each. The drive's error number.
int16_t ScanForSets(Drive& drive, const HostPath& dir, DosEntries& entries);

// The set of that base name and kind among entries; its files need not
// be there.
FoundSet SetAmong(const DosEntries& entries, const std::string& base,
                  const PictureSetKind& kind);

// Every whole set among entries, in name order, DAT before SHP of one
// name.
std::vector<FoundSet> SetsAmong(const DosEntries& entries);

}  // namespace vantrel
