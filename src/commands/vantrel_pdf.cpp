// vantrel-pdf: the print system's backend that keeps each job as a PDF in
// a folder.
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <iostream>
#include <string_view>

#include "backend/pdf_folder.h"
#include "platform/printable.h"

namespace {

constexpr const char* usage =
    "Usage: vantrel-pdf job user title copies options [file]\n";

void PrintHelp() {
  std::cout
      << usage
      << "A CUPS backend: keeps the job's PDF (FILE, or standard input) in the "
         "folder of the\nqueue's device URI, vantrel-pdf:FOLDER, as "
         "FOLDER/JOB-TITLE.pdf, readable by the\nwriter alone. Options of "
         "the URI: ?per-user=yes (each job in FOLDER/USER,\nthe submitting "
         "user's own), &group=NAME (the files readable by that group).\n"
         "With no arguments: the device line for the scheduler.\n\n"
         "      --help     display this help and exit\n"
         "      --version  output version information and exit\n";
}

}  // namespace

int main(int argc, char** argv) {
  namespace backend = vantrel::backend;
  if (argc == 1) {
    std::cout << backend::deviceLine << "\n";
    return backend::backendOk;
  }
  if (argc == 2 && std::string_view(argv[1]) == "--help") {
    PrintHelp();
    return backend::backendOk;
  }
  if (argc == 2 && std::string_view(argv[1]) == "--version") {
    std::cout << "vantrel-pdf (Vantrel) " << VANTREL_VERSION << "\n";
    return backend::backendOk;
  }
  backend::BackendCall call;
  if (!backend::ParseBackendCall(argc, argv, call)) {
    std::cerr << usage;
    return backend::backendFailed;
  }
  // A cancelled job is ended by SIGTERM (the scheduler may pass it on
  // ignored). It is held and read as a descriptor, so the copy stops where
  // nothing of the job is left; let in afterwards, it ends the backend.
  signal(SIGTERM, SIG_DFL);
  sigset_t terminate;
  sigemptyset(&terminate);
  sigaddset(&terminate, SIGTERM);
  sigprocmask(SIG_BLOCK, &terminate, nullptr);
  const int cancelFd = signalfd(-1, &terminate, SFD_CLOEXEC);
  if (cancelFd < 0) sigprocmask(SIG_UNBLOCK, &terminate, nullptr);
  backend::BackendEnvironment env;
  // argv[0] is the device URI too, but with any password taken out.
  const char* uri = std::getenv("DEVICE_URI");
  env.deviceUri = uri != nullptr ? uri : argv[0];
  env.contentType = std::getenv("CONTENT_TYPE");
  env.finalContentType = std::getenv("FINAL_CONTENT_TYPE");
  int status = backend::backendFailed;
  try {
    status = backend::RunBackend(call, env, cancelFd, std::cerr);
  } catch (const std::exception& e) {
    std::cerr << "ERROR: " << vantrel::Printable(e.what()) << "\n";
  }
  if (status < 0) {
    sigprocmask(SIG_UNBLOCK, &terminate, nullptr);
    return backend::backendFailed;
  }
  return status;
}
