// The error numbers that operations hand to the armed trap, one name each.
// The error box shows the message of its number; a number without a
// message shows as a plain "ERROR".
#pragma once

#include <cstdint>

namespace vantrel {

constexpr int16_t errorIllegalFunctionCall = 5;
constexpr int16_t errorOverflow = 6;
constexpr int16_t errorDeviceTimeout = 24;
constexpr int16_t errorOutOfPaper = 27;
constexpr int16_t errorFieldOverflow = 50;
constexpr int16_t errorInternal = 51;
constexpr int16_t errorBadFileNumber = 52;
constexpr int16_t errorFileNotFound = 53;
constexpr int16_t errorFileAlreadyOpen = 55;
constexpr int16_t errorDeviceIo = 57;
constexpr int16_t errorFileAlreadyExists = 58;
constexpr int16_t errorBadRecordNumber = 63;
constexpr int16_t errorBadFileName = 64;
constexpr int16_t errorTooManyFiles = 67;
constexpr int16_t errorWriteProtected = 70;
constexpr int16_t errorDiskNotReady = 71;
constexpr int16_t errorDiskMedia = 72;
constexpr int16_t errorPathFileAccess = 75;
constexpr int16_t errorPathNotFound = 76;

}  // namespace vantrel
