// A mailing from the command line: the address list read and checked, the
// picture set found, then the labels sent (or, with check, listed), with
// every problem and the way to resume told on standard error.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <string>

#include "addresses/address_list.h"
#include "addresses/label_run.h"
#include "platform/disk.h"
#include "platform/printer.h"

namespace vantrel {

// Exit codes besides those every command has (0, 1 trouble, 2 usage, and
// 128 + n for signal n).
constexpr int exitListRefused = 1;    // the list or the picture set
constexpr int exitPrinterFailed = 3;  // the printer kept failing

struct MailingOptions {
  std::filesystem::path addressFile;  // "-": standard input
  std::string pictureSet;             // X:NAME.EXT, or NAME.EXT on C:
  // When the set was named by a host path: its folder as the user named
  // it (ending in '/'), which pictureSet's drive stands for.
  std::string hostFolder;
  long long startPicture = 1;
  bool samePicture = false;
  long long from = 1;
  LabelRanges labels;  // empty: from on
  long long copies = 1;
  AddressRules rules;  // its lineWidth the characters of a line at pitch
  LabelPitch pitch = LabelPitch::pica;
  std::string code;    // --code TYPE:TEMPLATE; empty: pictures
  bool check = false;  // list the labels, send nothing
  bool quiet = false;  // no progress line
  int printerTimeoutMs = 10000;
};

// What the host gives the mailing.
struct MailingPlace {
  Disk& disk;
  PrinterPort& printer;
  std::istream& in;  // the list when its name is "-"
  std::ostream& out;
  std::ostream& err;
  int progressFd;  // standard error, for the progress line
  RunWaits waits;
  // Called once the list and the picture set are found good, before the
  // first byte is sent: from there on a signal ends the run in order.
  std::function<void()> beforeSending;
  // Bytes at the end of what went to the printer that it is not known to
  // have taken (a FIFO's reader may not have read them); not set: none.
  std::function<unsigned long long()> printerPending;
  // After the printer is let go: whether a print command still at work may
  // yet print the run, so that nothing tells the user to send it again.
  std::function<bool()> printerMayStillPrint;
  // The whole command again with option and value in place of --from and
  // --labels, as a shell takes it, and with newOutput a printer file of a
  // new name in place of one the run was rendered into; may be empty.
  std::function<std::string(const std::string& option, const std::string& value,
                            bool newOutput)>
      resumeCommand;
};

// Runs the mailing; returns the exit code.
int RunMailing(const MailingOptions& options, MailingPlace& place);

}  // namespace vantrel
