// Picture sets in a host directory, found as the program's picture-set list
// finds them (FindPictureSets on the drive the tool is given), read as the
// program reads them, and written so that a set is never left half-written.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/drive.h"
#include "platform/picture_format.h"
#include "platform/picture_sets.h"

namespace vantrel::pictures {

// The program counts pictures in 16 bits.
constexpr int mostPicturesInSet = 32767;

// A set in a host directory, found on the drive the tool is given.
struct SetLocation : FoundSet {
  std::filesystem::path directory;

  // The host files; a missing one gets its DOS name.
  std::filesystem::path PicturePath() const;
  std::filesystem::path CompanionPath() const;
};

// The sets of directory, in name order, DAT before SHP of one name. drive
// serves the host's file system from its root.
std::vector<SetLocation> FindSets(Drive& drive,
                                  const std::filesystem::path& directory);

// The set a path names: DIR/NAME.DAT, .NAM, .SHP or .SDR, or DIR/NAME when
// only one kind of set has that name. The files need not exist. Refuses a
// name that is not a valid DOS 8.3 name or not of a picture set.
SetLocation LocateSet(Drive& drive, const std::filesystem::path& named);

struct PictureSet {
  std::vector<std::string> pictures;  // pictureBytes each
  // One a picture (empty where the companion file has no line for it);
  // nullopt when the companion file is not lines of text.
  std::optional<std::vector<std::string>> names;

  std::string NameOf(size_t index) const;
};

// The pictures as the program counts and reads them: a short last record
// that counts is filled with zero bytes.
PictureSet ReadSet(const SetLocation& set);

enum class WriteMode { New, Append, Replace };

struct WriteResult {
  int firstNumber = 1;  // of the pictures written
  // Bytes at the end of an appended file that made no picture the program
  // counts (less than half a record), left out.
  long long droppedBytes = 0;
  bool namesKept = false;  // a companion file not of names stayed as it was
};

// Writes pictures (and their names) as a new set, onto the end of the set,
// or in place of it.
WriteResult WriteSet(const SetLocation& set,
                     const std::vector<std::string>& pictures,
                     const std::vector<std::string>& names, WriteMode mode);

}  // namespace vantrel::pictures
