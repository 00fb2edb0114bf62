// The picture file of a job, opened on the machine as file number 1 and
// read a record at a time (the format is in platform/picture_format.h).
#pragma once

#include <cstdint>
#include <string>

#include "platform/machine.h"
#include "platform/picture_format.h"
#include "printing/print_job.h"

namespace vantrel {

// Opens drive + path + setName + dataExtension and sets pictureCount.
void OpenPictureFile(Machine& machine, PrintJob& job);
// The 572 bytes of picture n.
std::string ReadPicture(Machine& machine, const PrintJob& job, int16_t n);
// Picture nextPicture; then nextPicture moves on, from pictureCount to 1.
std::string ReadNextPicture(Machine& machine, PrintJob& job);

}  // namespace vantrel
