// The picture set of a mailing, named as a DOS path on a drive
// (A:HOME.DAT, A:\PICS\BIRDS.SHP) and found by the rules of the picture-set
// list: a valid 8.3 name, letter case ignored, and the companion file (NAM
// beside DAT, SDR beside SHP) there beside it.
#pragma once

#include <string>
#include <string_view>

#include "platform/disk.h"
#include "printing/print_job.h"

namespace vantrel {

// Fills drive, path, setName and dataExtension of job from name; the
// message when name is not of that form.
std::string ParsePictureSet(std::string_view name, PrintJob& job);

// Why the set of job (as ParsePictureSet fills it) cannot be used, or empty
// when its companion and its picture file are there.
std::string PictureSetProblem(Disk& disk, const PrintJob& job);

}  // namespace vantrel
