/*
 * Turns the results that the host's file functions return into PicturesError exceptions, so a
 * caller that gets control back has its bytes read or its group written.
 */
#include "pictures/safe_files.h"

namespace vantrel::pictures {

namespace {

// 32767 SHP records are 18.9 MB; an image file larger than this is no
// picture anyone means.
constexpr uint64_t mostFileBytes = 256 << 20;

}  // namespace

void WriteFilesSafely(const std::vector<FileContent>& group, bool replace,
                      const std::vector<std::filesystem::path>& removed) {
  const GroupStatus status = WriteFileGroup(group, replace, removed);
  if (!status.ok()) throw PicturesError(status.message);
}

std::string ReadWholeFile(const std::filesystem::path& path) {
  std::string bytes;
  const FileRead read = vantrel::ReadWholeFile(path, mostFileBytes, bytes);
  // Tested ahead of the general failure, so that a file over mostFileBytes (268,435,456 bytes)
  // gets a sentence about its size.
  if (read.failure == FileRead::Failure::TooLarge) {
    throw PicturesError("cannot read " + path.string() +
                        ": larger than any picture set or image this tool "
                        "reads");
  }
  if (!read.ok()) {
    throw PicturesError("cannot read " + path.string() + ": " + read.Reason());
  }
  return bytes;
}

}  // namespace vantrel::pictures
