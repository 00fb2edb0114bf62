// Which labels the printer has taken: LabelBatch holds each output until
// it goes through whole, counting the bytes sent; each label sent is noted
// in untaken_ with the byte count at its end, and is known taken once the
// bytes sent less those still queued before the printer (pending_) reach
// that count. A printer failure is retried after pauses that double up to
// longestPauseMs, until the label has failed for the time-out; any other
// failure, and a printer's own time-out, stops the mailing at once.
#include "addresses/label_run.h"

#include <algorithm>
#include <limits>
#include <ostream>
#include <stdexcept>

#include "addresses/label_codes.h"
#include "letters/label_text.h"
#include "platform/error_numbers.h"
#include "platform/utf8.h"
#include "printing/bands.h"
#include "printing/picture_file.h"
#include "printing/print_run.h"

namespace vantrel {

namespace {

// Pauses between tries of a failing printer: short at first, so a printer
// that comes back at once loses little time, then longer.
constexpr int firstPauseMs = 100;
constexpr int longestPauseMs = 1000;
// Far more labels than the largest pipe holds.
constexpr size_t mostUntakenLabels = 1 << 16;

bool IsPrinterError(int16_t errorNumber) {
  return errorNumber == errorDeviceTimeout || errorNumber == errorOutOfPaper ||
         errorNumber == errorDeviceIo;
}

// The lines of one address in the text slots, as the entry screen puts
// typed lines there.
void FillSlots(const PrinterSettings& settings, const AddressLines& lines,
               TextSlots& slots) {
  for (std::string& slot : slots) slot.clear();
  for (int line = 1; line <= settings.linesPerLabel; ++line) {
    slots[settings.linePlacement[line][settings.linesPerLabel]] =
        lines[line - 1];
  }
}

// Whether a label the run sends holds a character of the printer's
// graphics table, which the run then selects once.
bool RunNeedsCharacterTable(const Mailing& mailing) {
  for (const auto& [first, last] : LabelsSent(mailing)) {
    const size_t lastAddress = AddressOfLabel(mailing, last);
    for (size_t a = AddressOfLabel(mailing, first); a <= lastAddress; ++a) {
      for (const std::string_view line : mailing.addresses->Lines(a)) {
        if (NeedsCharacterTable(line)) return true;
      }
    }
  }
  return false;
}

}  // namespace

long long LabelTotal(const Mailing& mailing) {
  return static_cast<long long>(mailing.addresses->size()) * mailing.copies;
}

LabelRanges LabelsSent(const Mailing& mailing) {
  if (!mailing.labels.empty()) return mailing.labels;
  return {{mailing.from, LabelTotal(mailing)}};
}

std::string RangesText(const LabelRanges& ranges) {
  std::string text;
  for (const auto& [first, last] : ranges) {
    if (!text.empty()) text += ',';
    text += std::to_string(first);
    if (last > first) text += "-" + std::to_string(last);
  }
  return text;
}

LabelRanges RangesAfter(const LabelRanges& ranges, long long label) {
  LabelRanges after;
  for (const auto& [first, last] : ranges) {
    if (last > label) after.emplace_back(std::max(first, label + 1), last);
  }
  return after;
}

size_t AddressOfLabel(const Mailing& mailing, long long label) {
  return static_cast<size_t>((label - 1) / mailing.copies);
}

int16_t PictureOfLabel(const Mailing& mailing, long long label) {
  const PrintJob& job = mailing.job;
  if (job.samePicture || job.pictureCount < 1) return job.nextPicture;
  return static_cast<int16_t>(
      (job.nextPicture - 1 + label - 1) % job.pictureCount + 1);
}

int16_t LabelBatch::SendHeld() {
  if (held_.empty()) return 0;
  const int16_t error = printer_.Send(held_);
  if (error == 0) {
    sent_ += held_.size();
    held_.clear();
  }
  return error;
}

void LabelBatch::LabelSent(long long label) {
  if (!pending_) {
    lastTaken_ = label;
    return;
  }
  if (untaken_.size() >= mostUntakenLabels) noted_ = false;
  if (noted_) untaken_.emplace_back(label, sent_);
  LastTaken();
}

long long LabelBatch::LastTaken() {
  if (pending_) {
    const unsigned long long pending = std::min(pending_(), sent_);
    while (!untaken_.empty() && untaken_.front().second <= sent_ - pending) {
      lastTaken_ = untaken_.front().first;
      untaken_.pop_front();
    }
  }
  return lastTaken_;
}

void SilentTerminal::WaitForInput(const Console&) {
  throw std::logic_error("a mailing waited for a key");
}

Verdict UnattendedFailures::Deliver(int16_t errorNumber) {
  // Only the printer that renders into a file finds a name taken; reading
  // the picture file never does.
  if (errorNumber == errorFileAlreadyExists) {
    throw MailingStopped{MailingEnd::OutputTaken, errorNumber};
  }
  if (!IsPrinterError(errorNumber)) {
    throw MailingStopped{MailingEnd::FileFailed, errorNumber};
  }
  const long long failingMs = waits_.nowMs() - labelStartMs_;
  if (errorNumber == errorDeviceTimeout || failingMs >= timeoutMs_) {
    throw MailingStopped{MailingEnd::PrinterFailed, errorNumber};
  }
  pauseMs_ =
      pauseMs_ == 0 ? firstPauseMs : std::min(2 * pauseMs_, longestPauseMs);
  waits_.pause(
      static_cast<int>(std::min<long long>(pauseMs_, timeoutMs_ - failingMs)));
  return Verdict::Retry;
}

void UnattendedFailures::NextLabel() {
  labelStartMs_ = waits_.nowMs();
  pauseMs_ = 0;
}

MailingOutcome OpenMailingPictures(Machine& machine, Mailing& mailing) {
  MailingOutcome outcome;
  try {
    OpenPictureFile(machine, mailing.job);
  } catch (const MailingStopped& stopped) {
    outcome.end = stopped.end;
    outcome.errorNumber = stopped.errorNumber;
  }
  return outcome;
}

MailingOutcome SendMailing(
    Machine& machine, LabelBatch& batch, Mailing& mailing,
    UnattendedFailures& failures, const RunWaits& waits,
    const std::function<void(long long, const AddressLines&)>& onLabel) {
  PrinterSettings settings;
  FillTables(settings);
  BuildPrinterCommands(settings);
  settings.linesPerLabel = static_cast<int16_t>(std::clamp(
      mailing.addresses->LineCount(), 1, static_cast<int>(mostLabelLines)));
  SetLabelPitch(settings, mailing.pitch);
  PrintJob& job = mailing.job;
  const bool samePicture = job.samePicture != 0;
  // The pictures are those of the whole run, from where it starts.
  const Mailing plan = mailing;
  const LabelRanges ranges = LabelsSent(mailing);
  MailingOutcome outcome;
  outcome.lastWhole = ranges.front().first - 1;
  // What the printer is known to have taken, as the run stands.
  const auto lastTaken = [&] {
    const long long last = batch.LastTaken();
    return last < 0 ? ranges.front().first - 1 : last;
  };
  PictureBands bands;
  TextSlots slots;
  const auto sendHeld = [&] {
    machine.Attempt([&] { return batch.SendHeld(); });
  };
  bool betweenLabels = false;
  try {
    failures.NextLabel();
    // A line of drawn letters is longer than 255 bytes, the width at
    // which the channel would put a line end inside a bit image.
    machine.SetPrinterWidth(std::numeric_limits<int>::max());
    machine.PrintText(settings.resetCommand);
    if (samePicture && mailing.withPictures) {
      PictureToBands(ReadPicture(machine, job, job.nextPicture), bands);
    }
    machine.PrintText(settings.lineSpacingCommand);
    if (RunNeedsCharacterTable(plan)) {
      machine.PrintText(characterTableCommand);
    }
    if (!settings.pitchCommand.empty()) {
      machine.PrintText(settings.pitchCommand);
    }
    sendHeld();
    for (const auto& [first, last] : ranges) {
      // Where the whole run would stand at the first label of the range.
      if (!samePicture) job.nextPicture = PictureOfLabel(plan, first);
      for (long long label = first; label <= last; ++label) {
        betweenLabels = true;
        waits.check();
        betweenLabels = false;
        failures.NextLabel();
        if (!samePicture) {
          PictureToBands(ReadNextPicture(machine, job), bands);
        }
        const size_t address = AddressOfLabel(mailing, label);
        const AddressLines lines = mailing.addresses->Lines(address);
        FillSlots(settings, lines, slots);
        if (mailing.code && KindOf(*mailing.code).shape != CodeShape::Matrix) {
          PrintLabelWithLines(
              machine, settings, bands,
              CodeLineGraphics(*mailing.code, mailing.addresses->Code(address),
                               settings.linesPerLabel),
              slots);
        } else if (mailing.code) {
          PrintLabelGraphics(
              machine, settings,
              CodeGraphics(*mailing.code, mailing.addresses->Code(address)),
              slots);
        } else {
          PrintLabel(machine, settings, bands, slots);
        }
        sendHeld();
        batch.LabelSent(label);
        outcome.lastWhole = lastTaken();
        onLabel(label, lines);
      }
    }
    betweenLabels = true;
  } catch (const MailingStopped& stopped) {
    outcome.end = stopped.end;
    outcome.errorNumber = stopped.errorNumber;
    // A picture is read before anything of its label is sent.
    betweenLabels = stopped.end == MailingEnd::FileFailed;
  } catch (const ProgramEnd& end) {
    outcome.end = MailingEnd::Interrupted;
    outcome.exitCode = end.exitCode;
  }
  // A printer let go after a failure was asked what its reader took.
  outcome.lastWhole = lastTaken();
  if (!betweenLabels) return outcome;
  // The labels sent are completed, so that what the last line names as
  // sent is printed; a second signal lets go at once.
  try {
    failures.NextLabel();
    machine.EndProgram();
  } catch (const ProgramEnd& end) {
    if (end.exitCode != 0) {
      outcome.end = MailingEnd::Interrupted;
      outcome.exitCode = end.exitCode;
      outcome.unfinished = true;
    }
  } catch (const MailingStopped& stopped) {
    if (outcome.end == MailingEnd::Sent) {
      outcome.end = stopped.end;
      outcome.errorNumber = stopped.errorNumber;
    }
    outcome.unfinished = true;
  }
  outcome.lastWhole = lastTaken();
  return outcome;
}

void WriteMailingListing(std::ostream& out, const Mailing& mailing) {
  for (const auto& [first, last] : LabelsSent(mailing)) {
    for (long long label = first; label <= last; ++label) {
      out << "label " << label;
      if (mailing.withPictures)
        out << ", picture " << PictureOfLabel(mailing, label);
      out << ":\n";
      const size_t address = AddressOfLabel(mailing, label);
      const AddressLines lines = mailing.addresses->Lines(address);
      if (mailing.code) {
        out << "  " << KindOf(*mailing.code).name << ": "
            << mailing.addresses->Code(address) << "\n";
      }
      for (int k = 0; k < addressLineCount; ++k) {
        if (lines[k].empty()) continue;
        out << "  " << lines[k];
        if (const std::string_view original =
                mailing.addresses->Original(address, k);
            !original.empty()) {
          const size_t shown = CodePointCount(lines[k]);
          out << std::string(std::max(mailing.lineWidth, shown) + 2 - shown,
                             ' ')
              << "(shortened from \"" << original << "\")";
        }
        out << "\n";
      }
    }
  }
}

}  // namespace vantrel
