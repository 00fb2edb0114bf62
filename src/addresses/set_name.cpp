#include "addresses/set_name.h"

#include "platform/dos_names.h"
#include "platform/error_numbers.h"
#include "platform/picture_format.h"
#include "platform/picture_sets.h"

namespace vantrel {

std::string ParsePictureSet(std::string_view name, PrintJob& job) {
  const std::string expected =
      "invalid picture set '" + std::string(name) +
      "' (expected X:NAME.DAT or X:\\DIR\\NAME.SHP, NAME of 1 to 8 "
      "characters)";
  const bool hasDrive = name.size() >= 2 && name[1] == ':' &&
                        ((name[0] >= 'A' && name[0] <= 'Z') ||
                         (name[0] >= 'a' && name[0] <= 'z'));
  // Without a drive, on the default drive, as the program's own questions
  // take a name.
  const std::string drive = hasDrive ? std::string(name.substr(0, 2)) : "C:";
  if (!hasDrive && name.find(':') != std::string_view::npos) return expected;
  std::string rest(name.substr(hasDrive ? 2 : 0));
  for (char& c : rest) {
    if (IsPathSeparator(c)) c = '\\';
  }
  const size_t lastSeparator = rest.rfind('\\');
  const std::string file = lastSeparator == std::string::npos
                               ? rest
                               : rest.substr(lastSeparator + 1);
  std::string directory = lastSeparator == std::string::npos
                              ? ""
                              : rest.substr(0, lastSeparator + 1);
  std::string base, extension;
  if (!DosNameOf(file, base, extension) || extension.empty()) return expected;
  const PictureSetKind* kind = KindOf(extension);
  if (kind == nullptr || kind->pictureExtension != extension) {
    return "invalid picture set '" + std::string(name) +
           "': a picture file ends in .DAT or .SHP";
  }
  // As the path question completes a typed path.
  if (!directory.empty() && directory.front() != '\\') {
    directory.insert(0, 1, '\\');
  }
  job.drive = drive;
  job.path = directory;
  job.setName = base;
  job.dataExtension = "." + extension;
  return {};
}

bool IsHostPath(std::string_view name) {
  return name.find('/') != std::string_view::npos &&
         !(name.size() >= 2 && name[1] == ':');
}

std::string PictureSetProblem(Disk& disk, const PrintJob& job,
                              std::string_view hostFolder) {
  const std::string directory = job.drive + job.path;
  const std::string shown =
      hostFolder.empty() ? directory : std::string(hostFolder);
  const std::string picture = shown + job.setName + job.dataExtension;
  const PictureSetKind& kind = *KindOf(job.dataExtension.substr(1));
  Drive* drive = nullptr;
  HostPath path;
  DosEntries entries;
  int16_t error = disk.LocateDirectory(directory, drive, path);
  if (error == 0) error = ScanForSets(*drive, path, entries);
  if (!hostFolder.empty() &&
      (error == errorPathNotFound || error == errorDiskNotReady)) {
    return "no such folder: " + shown;
  }
  if (error == errorPathNotFound) {
    return "no such drive or directory: " +
           (directory.size() > 2 ? directory : job.drive);
  }
  if (error == errorDiskNotReady) return "drive " + job.drive + " is not ready";
  const FoundSet set = SetAmong(entries, job.setName, kind);
  // The picture file first: without it the companion is beside the point.
  if (set.pictureFile.empty()) return "no picture file " + picture;
  if (set.companionFile.empty()) {
    return picture + " is not a picture set: its companion " + shown +
           job.setName + "." + std::string(kind.companionExtension) +
           " is missing";
  }
  return {};
}

std::vector<HostPath> PictureSetFiles(Disk& disk, const PrintJob& job) {
  if (job.dataExtension.empty()) return {};
  const PictureSetKind* kind = KindOf(job.dataExtension.substr(1));
  Drive* drive = nullptr;
  HostPath directory;
  DosEntries entries;
  if (kind == nullptr ||
      disk.LocateDirectory(job.drive + job.path, drive, directory) != 0 ||
      ScanForSets(*drive, directory, entries) != 0) {
    return {};
  }
  const FoundSet set = SetAmong(entries, job.setName, *kind);
  std::vector<HostPath> files;
  for (const std::string& name : {set.pictureFile, set.companionFile}) {
    if (name.empty()) continue;
    files.push_back(directory);
    files.back().push_back(name);
  }
  return files;
}

}  // namespace vantrel
