// The print system's PDF-folder backend: each job kept as one whole PDF in
// a folder, or in its submitting user's own folder under it. The folder is
// opened once, without following a link, and everything after goes through
// its descriptor: the job is written into a file that has no name (or a
// fresh random one where the file system cannot do that), read back, and
// given the first free name of its own, never replacing or following what
// is there. A folder that another user could change under us is refused.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::backend {

// Exit statuses, as the scheduler reads them (man backend).
constexpr int backendOk = 0;      // CUPS_BACKEND_OK
constexpr int backendFailed = 1;  // CUPS_BACKEND_FAILED, also a wrong call
constexpr int backendCancel = 5;  // CUPS_BACKEND_CANCEL: never keepable here

// What the scheduler lists when it asks which devices there are.
constexpr std::string_view deviceLine =
    "file vantrel-pdf \"Vantrel\" \"Vantrel PDF folder\"";

struct BackendCall {
  std::string job, user, title, copies, options;
  std::string file;  // empty: standard input
};

// The call from argv; false when the count of arguments is not 6 or 7.
bool ParseBackendCall(int argc, char* const* argv, BackendCall& call);

// What the queue's device says: vantrel-pdf:FOLDER[?per-user=yes&group=G].
struct FolderDevice {
  std::string folder;  // absolute
  bool perUser = false;
  std::string group;  // empty: the files are the writer's alone
};

// The device from its URI; nothing, with the reason in problem, when it is
// not one of ours or names an option we do not know.
std::optional<FolderDevice> ParseDeviceUri(std::string_view uri,
                                           std::string& problem);

// "JOB-TITLE": every byte of the title outside A-Z a-z 0-9 . _ - as '_',
// its first 60 bytes, "job" for none.
std::string JobFileStem(std::string_view job, std::string_view title);

// Whether a user name may name a folder: letters, digits, '.', '_' and
// '-', not first a '.' or '-', at most 64 bytes.
bool IsFolderSafeName(std::string_view name);

// Whether the scheduler's types (FINAL_CONTENT_TYPE, else CONTENT_TYPE;
// null when unset) are a PDF's; with neither set the bytes decide.
bool IsPdfType(const char* finalContentType, const char* contentType);

// What the file at fd holds, read back: a whole PDF has its header and, at
// its end, "startxref", the offset and "%%EOF"; a cut-off one only the
// header.
enum class PdfState { Whole, CutOff, NotPdf };
PdfState ReadBackPdf(int fd);

// Why a folder may not be written, or empty when it may: it must belong to
// one of the owners given, and a folder others can write must be sticky.
std::string FolderProblem(const struct ::stat& folder,
                          const std::vector<uid_t>& owners);

// How a kept file is made: mode 0600, or 0640 with a group.
struct KeptFileMode {
  mode_t mode = 0600;
  gid_t group = static_cast<gid_t>(-1);  // -1: leave it
};

// Copies inFd into a new file of the folder at folderFd (named folderName
// in messages) and, when it is a whole PDF, puts it in place as
// stem.pdf, stem-2.pdf, ... whichever is free first; messages to err.
// When cancelFd becomes readable the copy stops and nothing is left.
// backendOk, backendFailed, or -1 when cancelled.
int KeepJob(int folderFd, const std::string& folderName, int inFd,
            const std::string& stem, const KeptFileMode& mode, int cancelFd,
            std::ostream& err);

// The environment the scheduler gives a backend.
struct BackendEnvironment {
  std::string deviceUri;
  const char* contentType = nullptr;
  const char* finalContentType = nullptr;
};

// The whole job as the scheduler runs it: the device read, the input
// opened, the folder checked, and, run as root, the process's user changed
// to the writer's (the scheduler's user lp, or for per-user folders the
// submitting user) before anything is written. cancelFd as for KeepJob.
int RunBackend(const BackendCall& call, const BackendEnvironment& env,
               int cancelFd, std::ostream& err);

}  // namespace vantrel::backend
