// Picture files. The picture file is opened for reading only: printing
// never writes to it, so a read-only file prints and a missing one is not
// created.
#include "printing/picture_file.h"

#include <limits>

#include "platform/ascii.h"
#include "platform/error_numbers.h"

namespace vantrel {

namespace {

constexpr PictureSetKind datKind = pictureSetKinds[0];
constexpr PictureSetKind shpKind = pictureSetKinds[1];
constexpr int shpPictureField = 1;  // fields 4, 572, 1

bool IsDat(const PrintJob& job) {
  return AsciiUpper(job.dataExtension) == ".DAT";
}

}  // namespace

void OpenPictureFile(Machine& machine, PrintJob& job) {
  job.pictureCount = 0;
  const std::string base = job.drive + job.path + job.setName;

  // Only makes sure the file can be opened. After Ignore there is no file
  // to count: the record open would fail and ask the same question again.
  if (!machine.OpenFile(FileMode::Input, 1, base + job.dataExtension, 0)) {
    return;
  }
  machine.CloseFile(1);

  const bool dat = IsDat(job);
  const int recordLength = dat ? datKind.recordLength : shpKind.recordLength;
  // After Ignore on a failed open there is no file to map or measure.
  if (!machine.OpenFile(FileMode::RandomRead, 1, base + (dat ? ".DAT" : ".SHP"),
                        recordLength)) {
    return;
  }
  if (dat) {
    machine.DefineFields(1, {pictureBytes});
  } else {
    machine.DefineFields(
        1, {shpKind.pictureOffset, pictureBytes,
            shpKind.recordLength - shpKind.pictureOffset - pictureBytes});
  }

  // The count is a 16-bit number: a larger one fails as an overflow, and
  // after Ignore the count stays 0.
  machine.Attempt([&]() -> int16_t {
    const long long count = PictureCount(machine.FileLength(1), recordLength);
    if (count > std::numeric_limits<int16_t>::max()) return errorOverflow;
    job.pictureCount = static_cast<int16_t>(count);
    return 0;
  });
}

std::string ReadPicture(Machine& machine, const PrintJob& job, int16_t n) {
  machine.ReadRecord(1, n);
  std::string picture = machine.Field(1, IsDat(job) ? 0 : shpPictureField);
  // Without an open file the buffer may be missing: blank paper then.
  picture.resize(pictureBytes, '\0');
  return picture;
}

std::string ReadNextPicture(Machine& machine, PrintJob& job) {
  std::string picture = ReadPicture(machine, job, job.nextPicture);
  if (job.pictureCount > job.nextPicture) {
    ++job.nextPicture;
  } else {
    job.nextPicture = 1;
  }
  return picture;
}

}  // namespace vantrel
