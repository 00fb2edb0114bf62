// Picture sets in a host directory, found as the program's picture-set list
// finds them (valid 8.3 names only, letter case not counting, a picture
// file with its companion of the same kind), read as the program reads
// them, and written so that a set is never left half-written.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "printing/picture_file.h"

namespace vantrel::pictures {

// The program counts pictures in 16 bits.
constexpr int mostPicturesInSet = 32767;

struct SetLocation {
  std::filesystem::path directory;
  std::string name;  // the DOS base name, upper case
  const PictureSetKind* kind = nullptr;
  std::string pictureFile;    // host name; empty when there is none
  std::string companionFile;  // host name; empty when there is none

  // "HOME.DAT"
  std::string DosName() const;
  // The host files; a missing one gets its DOS name.
  std::filesystem::path PicturePath() const;
  std::filesystem::path CompanionPath() const;
};

// The sets of directory, in name order, DAT before SHP of one name.
std::vector<SetLocation> FindSets(const std::filesystem::path& directory);

// The set a path names: DIR/NAME.DAT, .NAM, .SHP or .SDR, or DIR/NAME when
// only one kind of set has that name. The files need not exist. Refuses a
// name that is not a valid DOS 8.3 name or not of a picture set.
SetLocation LocateSet(const std::filesystem::path& named);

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
