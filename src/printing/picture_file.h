// Picture files: DAT (572-byte records) and SHP (577-byte records, the
// picture at offset 4), opened as file number 1.
#pragma once

#include <cstdint>
#include <string>

#include "platform/machine.h"
#include "printing/print_job.h"

namespace vantrel {

constexpr int pictureBytes = 572;

// Opens drive + path + setName + dataExtension and sets pictureCount.
void OpenPictureFile(Machine& machine, PrintJob& job);
// The 572 bytes of picture n.
std::string ReadPicture(Machine& machine, const PrintJob& job, int16_t n);
// Picture nextPicture; then nextPicture moves on, from pictureCount to 1.
std::string ReadNextPicture(Machine& machine, PrintJob& job);

}  // namespace vantrel
