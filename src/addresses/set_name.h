// The picture set of a mailing, named as a DOS path on a drive
// (A:HOME.DAT, A:\PICS\BIRDS.SHP; without a drive, on C:) and found by the
// rules of the picture-set list: a valid 8.3 name, letter case ignored, and
// the companion file (NAM beside DAT, SDR beside SHP) there beside it. A
// host path (one with a '/') is the host's own; the command maps its
// folder as a drive.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/disk.h"
#include "printing/print_job.h"

namespace vantrel {

// Fills drive, path, setName and dataExtension of job from name; the
// message when name is not of that form.
std::string ParsePictureSet(std::string_view name, PrintJob& job);

// Whether name is a path on the host rather than a DOS path.
bool IsHostPath(std::string_view name);

// Why the set of job (as ParsePictureSet fills it) cannot be used, or empty
// when its picture file and its companion are there. hostFolder, when not
// empty, is the host folder the drive stands for, as the user named it.
std::string PictureSetProblem(Disk& disk, const PrintJob& job,
                              std::string_view hostFolder = {});

// The set's files as its drive finds them, each a path from the drive's
// root: the picture file, then its companion, of those that are there.
std::vector<HostPath> PictureSetFiles(Disk& disk, const PrintJob& job);

}  // namespace vantrel
