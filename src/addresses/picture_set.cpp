#include "addresses/picture_set.h"

#include "platform/dos_names.h"
#include "platform/error_numbers.h"
#include "printing/picture_file.h"

namespace vantrel {

namespace {

// The kind whose picture file ends in extension (without its dot).
const PictureSetKind* KindOf(std::string_view extension) {
  for (const PictureSetKind& kind : pictureSetKinds) {
    if (kind.pictureExtension == extension) return &kind;
  }
  return nullptr;
}

}  // namespace

std::string ParsePictureSet(std::string_view name, PrintJob& job) {
  const std::string expected =
      "invalid picture set '" + std::string(name) +
      "' (expected X:NAME.DAT or X:\\DIR\\NAME.SHP, NAME of 1 to 8 "
      "characters)";
  const bool hasDrive = name.size() >= 2 && name[1] == ':' &&
                        ((name[0] >= 'A' && name[0] <= 'Z') ||
                         (name[0] >= 'a' && name[0] <= 'z'));
  if (!hasDrive) return expected;
  std::string rest(name.substr(2));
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
  if (KindOf(extension) == nullptr) {
    return "invalid picture set '" + std::string(name) +
           "': a picture file ends in .DAT or .SHP";
  }
  // As the path question completes a typed path.
  if (!directory.empty() && directory.front() != '\\') {
    directory.insert(0, 1, '\\');
  }
  job.drive = std::string(name.substr(0, 2));
  job.path = directory;
  job.setName = base;
  job.dataExtension = "." + extension;
  return {};
}

std::string PictureSetProblem(Disk& disk, const PrintJob& job) {
  const std::string directory = job.drive + job.path;
  const std::string picture = directory + job.setName + job.dataExtension;
  const std::string companion =
      directory + job.setName + "." +
      std::string(KindOf(job.dataExtension.substr(1))->companionExtension);
  for (const std::string& wanted : {companion, picture}) {
    Listing listing;
    const int16_t error = disk.List(wanted, listing);
    if (error == 0 && !listing.entries.empty()) continue;
    if (error == errorPathNotFound) {
      return "no such drive or directory: " +
             (directory.size() > 2 ? directory : job.drive);
    }
    if (error == errorDiskNotReady)
      return "drive " + job.drive + " is not ready";
    if (wanted == companion) {
      return picture + " is not a picture set: its companion " + companion +
             " is missing";
    }
    return "no picture file " + picture;
  }
  return {};
}

}  // namespace vantrel
