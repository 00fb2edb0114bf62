// Picture files: DAT (572-byte records) and SHP (577-byte records, the
// picture at offset 4), opened as file number 1.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/machine.h"
#include "printing/print_job.h"

namespace vantrel {

constexpr int pictureBytes = 572;
constexpr int pictureWidth = 88;   // dots, 8 to a byte, leftmost the top bit
constexpr int pictureHeight = 52;  // rows of 11 bytes, top row first

// The two kinds of picture set: a picture file and its companion file of the
// same base name, NAM beside DAT, SDR beside SHP. An SHP record holds the
// picture after 4 leading bytes and before 1 trailing byte, none of them read.
struct PictureSetKind {
  std::string_view companionExtension;
  std::string_view pictureExtension;
  int recordLength;
  int pictureOffset;
};
constexpr std::array<PictureSetKind, 2> pictureSetKinds{
    {{"NAM", "DAT", 572, 0}, {"SDR", "SHP", 577, 4}}};

// A file of length bytes holds this many pictures: length / recordLength
// rounded to the nearest count, an exact half to the even one.
long long PictureCount(long long length, int recordLength);

// Opens drive + path + setName + dataExtension and sets pictureCount.
void OpenPictureFile(Machine& machine, PrintJob& job);
// The 572 bytes of picture n.
std::string ReadPicture(Machine& machine, const PrintJob& job, int16_t n);
// Picture nextPicture; then nextPicture moves on, from pictureCount to 1.
std::string ReadNextPicture(Machine& machine, PrintJob& job);

}  // namespace vantrel
