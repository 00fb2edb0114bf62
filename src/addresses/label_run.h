// Sending a mailing: the labels of an address list as the print run sends
// them (the reset, the line spacing once, then each label by PrintLabel,
// the pictures advancing as in the changing-pictures mode), with no one at
// the screen: the machine runs on a terminal that shows nothing, and a
// failure is settled by a fixed policy instead of the error box.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "addresses/address_list.h"
#include "codes/symbols.h"
#include "platform/machine.h"
#include "platform/printer.h"
#include "platform/terminal.h"
#include "printing/print_job.h"

namespace vantrel {

// Labels first to last, counted as --from counts them.
using LabelRanges = std::vector<std::pair<long long, long long>>;

struct Mailing {
  // drive, path, setName and dataExtension of the picture set; nextPicture
  // the starting picture; samePicture; pictureCount once opened.
  PrintJob job;
  const AddressList* addresses = nullptr;
  long long copies = 1;  // each address so many times, one after another
  long long from = 1;    // the first label sent, counted after copies
  LabelRanges labels;    // the labels sent, in order; empty: from on
  LabelPitch pitch = LabelPitch::pica;
  size_t lineWidth = labelTextWidth;  // as the list was checked for
  // Each label's code, from the address's code data, in the picture's
  // place; none: the pictures.
  std::optional<CodeType> code;
  // No picture set: a code in the picture's place on every label.
  bool withPictures = true;
};

// The most labels one run makes, so that every label number, and the
// --from that resumes a run, is one the options take.
constexpr long long mostLabels = 1'000'000'000;

long long LabelTotal(const Mailing& mailing);
// The labels the run sends: labels, or from to the last.
LabelRanges LabelsSent(const Mailing& mailing);
// "5,7-9".
std::string RangesText(const LabelRanges& ranges);
// The part of ranges after label.
LabelRanges RangesAfter(const LabelRanges& ranges, long long label);
// The address (from 0) of label n (from 1).
size_t AddressOfLabel(const Mailing& mailing, long long label);
// The picture that label n carries in the whole run, whatever it starts at.
int16_t PictureOfLabel(const Mailing& mailing, long long label);

// No screen and no keys.
class SilentTerminal : public Terminal {
 public:
  void Present(const Console&) override {}
  KeyValue PollKey() override { return {}; }
  // Nothing in a mailing waits for a key; if something did, it would wait
  // for ever.
  void WaitForInput(const Console&) override;
  int VideoMode() const override { return 3; }
};

// Holds the outputs of a label and hands them to the printer as one output
// when the label is complete, so a failure is the whole label's and Retry
// sends the whole label again; a printer file never holds part of one.
//
// It also tells which labels the printer has taken. pending, when set,
// says how many bytes at the end of the outputs that went through the
// printer is not known to have taken (a FIFO's reader may not have read
// them yet); a label counts as taken once all of it is known taken.
class LabelBatch : public PrinterPort {
 public:
  explicit LabelBatch(PrinterPort& printer,
                      std::function<unsigned long long()> pending = {})
      : printer_(printer), pending_(std::move(pending)) {}
  int16_t Send(std::string_view bytes) override {
    held_.append(bytes);
    return 0;
  }
  // The held bytes as one output: 0, or the printer's error with the
  // bytes still held.
  int16_t SendHeld();
  int16_t Finish() override { return printer_.Finish(); }
  void CloseWithin(int waitMs) override { printer_.CloseWithin(waitMs); }
  bool Completed() const override { return printer_.Completed(); }
  std::string Report() const override { return printer_.Report(); }
  unsigned long long PendingBytes() const override {
    return printer_.PendingBytes();
  }
  bool MayStillPrint() const override { return printer_.MayStillPrint(); }

  // Label n has gone through, all of it up to the last output.
  void LabelSent(long long label);
  // The last label known taken, counting from none, the label before the
  // first one sent.
  long long LastTaken();

 private:
  PrinterPort& printer_;
  std::function<unsigned long long()> pending_;
  std::string held_;
  unsigned long long sent_ = 0;  // bytes of the outputs that went through
  // Labels sent and not yet known taken, with where each ends; a few
  // pipefuls at most, else no more are noted and the count stays where
  // it is, which may repeat labels on a resume but never leaves one out.
  std::deque<std::pair<long long, unsigned long long>> untaken_;
  bool noted_ = true;
  long long lastTaken_ = -1;  // -1: none noted yet
};

// How the run waits: Check acts on a signal that came (it may throw
// ProgramEnd), Pause waits with signals let in, NowMs reads a steady clock.
struct RunWaits {
  std::function<void()> check;
  std::function<void(int ms)> pause;
  std::function<long long()> nowMs;
};

// OutputTaken: the file the run is rendered into was given a name that
// another took meanwhile.
enum class MailingEnd {
  Sent,
  PrinterFailed,
  FileFailed,
  OutputTaken,
  Interrupted
};

// Thrown by UnattendedFailures to end the run.
struct MailingStopped {
  MailingEnd end;
  int16_t errorNumber;
};

// A printer failure is tried again after a pause, until the printer has
// kept failing for timeoutMs since the current label began (a time-out has
// waited that long already); then, and at any other failure, the run ends.
class UnattendedFailures : public FailureHandler {
 public:
  UnattendedFailures(int timeoutMs, RunWaits waits)
      : timeoutMs_(timeoutMs), waits_(std::move(waits)) {}

  Verdict Deliver(int16_t errorNumber) override;
  // The next label starts: the printer gets its time again.
  void NextLabel();

 private:
  int timeoutMs_;
  RunWaits waits_;
  long long labelStartMs_ = 0;
  int pauseMs_ = 0;
};

struct MailingOutcome {
  MailingEnd end = MailingEnd::Sent;
  int16_t errorNumber = 0;
  int exitCode = 0;         // of the signal that ended it
  long long lastWhole = 0;  // the last label sent whole; from - 1 if none
  // The labels had gone, but the printer could not complete the output
  // (PrinterPort::Finish), so none of them may have been printed.
  bool unfinished = false;
};

// Opens the picture file (sets job.pictureCount). The machine's handler
// must be failures.
MailingOutcome OpenMailingPictures(Machine& machine, Mailing& mailing);

// Sends the reset, the line spacing, the graphics character table (ESC t 1,
// when a label sent holds one of its characters), the pitch (unless pica,
// the printer's own) and the labels of LabelsSent, each laid out for the list's
// LineCount, calling onLabel after each one, then completes the printer
// output as the end of the program does. A signal between labels also completes
// what was sent. The machine's port must be batch and its handler failures.
MailingOutcome SendMailing(
    Machine& machine, LabelBatch& batch, Mailing& mailing,
    UnattendedFailures& failures, const RunWaits& waits,
    const std::function<void(long long, const AddressLines&)>& onLabel);

// The printed text of the labels of LabelsSent, label by label with its
// picture number, and each line --shorten changed beside the original.
void WriteMailingListing(std::ostream& out, const Mailing& mailing);

}  // namespace vantrel
