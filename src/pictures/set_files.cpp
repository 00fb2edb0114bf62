/*
 * Locates picture sets through a drive, reads them into pictures of pictureBytes each with their
 * names, and writes them back as a group of host files. FindSets and LocateSet scan the directory
 * as the drive sees it and give a SetLocation, in which an empty file name means that the scan
 * found no such file. ReadSet and WriteSet then use that location to reach the host files
 * directly. It is a snapshot: a file made after the scan still counts as absent in it.
 */
#include "pictures/set_files.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "pictures/names.h"
#include "pictures/safe_files.h"
#include "platform/dos_names.h"

namespace vantrel::pictures {

namespace {

namespace fs = std::filesystem;

// A directory as messages name it.
std::string DirectoryInMessages(const fs::path& directory) {
  return directory == "." ? std::string("the current directory")
                          : directory.string();
}

// Why a directory cannot be scanned, for the message.
std::string WhyUnreadable(const fs::path& directory) {
  // The failed scan leaves no reason to print, so its likely steps are tried again on the host.
  // The last sentence is for a directory that opens here although the scan failed.
  struct stat st;
  if (stat(directory.c_str(), &st) != 0) return std::strerror(errno);
  if (!S_ISDIR(st.st_mode)) return std::strerror(ENOTDIR);
  DIR* stream = opendir(directory.c_str());
  if (stream == nullptr) return std::strerror(errno);
  closedir(stream);
  return "it cannot be read";
}

// A host directory as a path on the drive of the whole file system.
HostPath PathOnDrive(const fs::path& directory) {
  HostPath path;
  // Normalising works on the text and follows no symbolic links. The root and the empty element
  // after a trailing slash are skipped: in /home/art, "sets/../new/" gives home, art, new.
  for (const fs::path& name : fs::absolute(directory).lexically_normal()) {
    if (!name.empty() && name != name.root_path() && name != ".") {
      path.push_back(name.string());
    }
  }
  return path;
}

// The names of directory the program sees, as the program's drive sees
// them.
DosEntries ScanDirectory(Drive& drive, const fs::path& directory) {
  DosEntries entries;
  if (ScanForSets(drive, PathOnDrive(directory), entries) != 0) {
    throw PicturesError("cannot read " + DirectoryInMessages(directory) + ": " +
                        WhyUnreadable(directory));
  }
  return entries;
}

SetLocation SetInDirectory(const fs::path& directory, const DosEntries& entries,
                           const std::string& base,
                           const PictureSetKind& kind) {
  SetLocation set;
  // Assigning through the base reference fills the FoundSet part alone; the host directory is
  // added after it.
  static_cast<FoundSet&>(set) = SetAmong(entries, base, kind);
  set.directory = directory;
  return set;
}

[[noreturn]] void RefuseName(const std::string& name) {
  throw PicturesError(
      "'" + name +
      "' is not a valid DOS name: 1 to 8 characters, a dot and 1 to 3 "
      "more, without blanks or any of \"*+,/:;<=>?[\\]|; the program would "
      "never list it");
}

// The record must be as long as the kind's recordLength, with the picture at its pictureOffset, or
// ReadSet would cut the pictures in the wrong places. Number 300 is stored as the bytes 0x2C 0x01.
std::string ShpRecord(int number, const std::string& picture) {
  std::string record;
  // The sample library's form: the picture number, 16 bits little-endian,
  // two zero bytes, the picture, one zero byte. The program reads none of
  // the five.
  record += static_cast<char>(number & 0xFF);
  record += static_cast<char>((number >> 8) & 0xFF);
  record += std::string(2, '\0');
  record += picture;
  record += '\0';
  return record;
}

// Symbolic links are followed, and a path that cannot be examined counts as no file.
bool IsFile(const fs::path& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

fs::path SetLocation::PicturePath() const {
  return directory / (pictureFile.empty() ? DosName() : pictureFile);
}

fs::path SetLocation::CompanionPath() const {
  return directory / (companionFile.empty()
                          ? name + "." + std::string(kind->companionExtension)
                          : companionFile);
}

std::vector<SetLocation> FindSets(Drive& drive, const fs::path& directory) {
  std::vector<SetLocation> sets;
  for (FoundSet& found : SetsAmong(ScanDirectory(drive, directory))) {
    SetLocation set;
    static_cast<FoundSet&>(set) = std::move(found);
    set.directory = directory;
    sets.push_back(std::move(set));
  }
  return sets;
}

SetLocation LocateSet(Drive& drive, const fs::path& named) {
  const std::string given = named.filename().string();
  std::string base, ext;
  if (!DosNameOf(given, base, ext)) RefuseName(given);
  // A bare HOME.DAT has an empty parent path, so the current directory is named outright.
  const fs::path directory =
      named.has_parent_path() ? named.parent_path() : fs::path(".");
  const DosEntries entries = ScanDirectory(drive, directory);
  // Without an extension each kind is tried, and either of its two files is enough: HOME finds the
  // DAT set even when HOME.NAM is the one file there.
  if (ext.empty()) {
    std::vector<SetLocation> found;
    for (const PictureSetKind& kind : pictureSetKinds) {
      SetLocation set = SetInDirectory(directory, entries, base, kind);
      if (!set.pictureFile.empty() || !set.companionFile.empty()) {
        found.push_back(std::move(set));
      }
    }
    if (found.size() == 1) return found.front();
    if (found.empty()) {
      throw PicturesError(
          "no picture set " + base + " in " + DirectoryInMessages(directory) +
          " (a new set is named " + base + ".DAT or " + base + ".SHP)");
    }
    throw PicturesError(DirectoryInMessages(directory) + " holds both " + base +
                        ".DAT and " + base + ".SHP: name one of them");
  }
  // Both file names may be empty in this result, which is how a set yet to be written is named;
  // the callers decide whether that is an error.
  if (const PictureSetKind* kind = KindOf(ext)) {
    return SetInDirectory(directory, entries, base, *kind);
  }
  throw PicturesError("'" + given +
                      "' is not a picture set: a set is NAME.DAT with "
                      "NAME.NAM, or NAME.SHP with NAME.SDR");
}

std::string PictureSet::NameOf(size_t index) const {
  if (!names || index >= names->size()) return {};
  return (*names)[index];
}

PictureSet ReadSet(const SetLocation& set) {
  if (set.pictureFile.empty()) {
    throw PicturesError("no picture file " + set.DosName() + " in " +
                        DirectoryInMessages(set.directory));
  }
  const std::string bytes = ReadWholeFile(set.PicturePath());
  const PictureSetKind& kind = *set.kind;
  const long long count =
      PictureCount(static_cast<long long>(bytes.size()), kind.recordLength);
  PictureSet result;
  result.pictures.reserve(static_cast<size_t>(count));
  for (long long n = 0; n < count; ++n) {
    const size_t start =
        static_cast<size_t>(n * kind.recordLength + kind.pictureOffset);
    // A counted last record can be so short that it ends before its picture begins. The start is
    // tested first because substr throws when it lies past the end.
    std::string picture =
        start < bytes.size() ? bytes.substr(start, pictureBytes) : "";
    picture.resize(pictureBytes, '\0');
    result.pictures.push_back(std::move(picture));
  }
  if (!set.companionFile.empty() && IsFile(set.CompanionPath())) {
    result.names = NamesFromCompanion(ReadWholeFile(set.CompanionPath()));
    if (result.names) {
      // The list is brought to one name a picture: surplus lines go and missing ones become empty.
      // WriteSet reads the companion file for itself and does not make this cut to mostNameLength.
      result.names->resize(result.pictures.size());
      for (std::string& name : *result.names) {
        if (name.size() > mostNameLength) name.resize(mostNameLength);
      }
    }
  }
  return result;
}

WriteResult WriteSet(const SetLocation& set,
                     const std::vector<std::string>& pictures,
                     const std::vector<std::string>& names, WriteMode mode) {
  const PictureSetKind& kind = *set.kind;
  const auto recordLength = static_cast<size_t>(kind.recordLength);
  std::string data;
  std::vector<std::string> allNames;
  WriteResult result;
  bool writeCompanion = true;
  // Appending to a set without a picture file starts from no data, so its numbers begin at 1.
  if (mode == WriteMode::Append && !set.pictureFile.empty()) {
    data = ReadWholeFile(set.PicturePath());
    // Only the pictures the program counts stay; a short last record that
    // counts is made whole, so no picture number moves.
    const auto count = static_cast<size_t>(
        PictureCount(static_cast<long long>(data.size()), kind.recordLength));
    // The resize below either cuts or fills. Were a record 100 bytes, 1030 bytes would count as 10
    // pictures with 30 bytes dropped, and 1060 as 11 with 40 zero bytes added and none dropped.
    if (data.size() > count * recordLength) {
      result.droppedBytes =
          static_cast<long long>(data.size() - count * recordLength);
    }
    data.resize(count * recordLength, '\0');
  }
  const size_t oldCount = data.size() / recordLength;
  // The old companion file matters to an append alone; a replace writes new names over it whatever
  // it holds.
  if (mode == WriteMode::Append && !set.companionFile.empty()) {
    const fs::path companion = set.CompanionPath();
    std::optional<std::vector<std::string>> old;
    if (IsFile(companion)) old = NamesFromCompanion(ReadWholeFile(companion));
    // Another program's companion file stays as it is.
    writeCompanion = old.has_value();
    result.namesKept = !writeCompanion;
    if (old) allNames = std::move(*old);
  }
  allNames.resize(oldCount);
  // Checked before anything is written; it also keeps the numbers below within an int.
  if (oldCount + pictures.size() > static_cast<size_t>(mostPicturesInSet)) {
    throw PicturesError(set.DosName() + " would hold " +
                        std::to_string(oldCount + pictures.size()) +
                        " pictures; a set holds at most " +
                        std::to_string(mostPicturesInSet));
  }
  for (size_t i = 0; i < pictures.size(); ++i) {
    const int number = static_cast<int>(oldCount + i + 1);
    // An offset of 0 means that the record is the bare picture. Each picture passed in must be
    // pictureBytes long, or the records after it would shift.
    data +=
        kind.pictureOffset == 0 ? pictures[i] : ShpRecord(number, pictures[i]);
    allNames.push_back(i < names.size() ? names[i] : std::string());
  }
  std::vector<FileContent> files{{set.PicturePath(), std::move(data)}};
  if (writeCompanion) {
    files.push_back({set.CompanionPath(), CompanionFromNames(allNames)});
  }
  // Both files go in one group, so pictures and names cannot come apart. In New mode an existing
  // target makes the write fail.
  WriteFilesSafely(files, mode != WriteMode::New);
  result.firstNumber = static_cast<int>(oldCount + 1);
  return result;
}

}  // namespace vantrel::pictures
