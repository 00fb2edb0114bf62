#include "addresses/mailing.h"

#include <fstream>
#include <optional>
#include <ostream>

#include "addresses/label_codes.h"
#include "addresses/progress.h"
#include "addresses/set_name.h"
#include "platform/ascii.h"
#include "platform/machine.h"
#include "platform/plural.h"
#include "recovery/error_box.h"

namespace vantrel {

namespace {

constexpr int exitUsage = 2;

// The error box's words for a number, as a phrase: "out of paper".
std::string ErrorWords(int16_t errorNumber) {
  std::string words = MessageLines(errorNumber)[0];
  words.erase(0, words.find_first_not_of(' '));
  words.erase(words.find_last_not_of(' ') + 1);
  return AsciiLower(words) + " (error " + std::to_string(errorNumber) + ")";
}

std::string WithoutProgramName(std::string line) {
  constexpr std::string_view prefix = "vantrel: ";
  if (line.starts_with(prefix)) line.erase(0, prefix.size());
  return line;
}

// Where to go on, and on a line of its own the command that does it.
// madeFile: the file a run stopped short was rendered into, which holds the
// labels sent; the run goes on into a new one.
std::string ResumeLine(const MailingOutcome& outcome,
                       const MailingOptions& options, const Mailing& mailing,
                       const MailingPlace& place, bool mayStillPrint,
                       const std::string& madeFile) {
  const LabelRanges ranges = LabelsSent(mailing);
  const bool chosen = !options.labels.empty();
  const long long first = ranges.front().first;
  std::string option = chosen ? "--labels" : "--from";
  std::string value;
  std::string line;
  const std::string sent = chosen ? RangesText(ranges)
                                  : std::to_string(first) + " to " +
                                        std::to_string(outcome.lastWhole);
  if (outcome.unfinished && outcome.lastWhole >= first && mayStillPrint) {
    // Nothing to paste: sending it again could print it twice.
    return "vantrel: labels " + sent +
           " may still print, as the print command was still running; "
           "lpstat -o shows whether the job is queued";
  }
  if (outcome.unfinished && outcome.lastWhole >= first) {
    value = chosen ? RangesText(ranges) : std::to_string(first);
    line = "vantrel: labels " + sent +
           " may not have been printed; run again with " + option + " " + value;
  } else {
    value = chosen ? RangesText(RangesAfter(ranges, outcome.lastWhole))
                   : std::to_string(outcome.lastWhole + 1);
    const std::string again = "run again with " + option + " " + value;
    if (outcome.lastWhole < first) {
      line = "vantrel: no label was sent whole; " + again + " to start";
    } else if (!madeFile.empty()) {
      line = "vantrel: label " + std::to_string(outcome.lastWhole) + " of " +
             std::to_string(LabelTotal(mailing)) +
             " was the last sent whole, into " + madeFile + "; " + again +
             " into a new file to go on";
    } else {
      line = "vantrel: label " + std::to_string(outcome.lastWhole) + " of " +
             std::to_string(LabelTotal(mailing)) +
             " was the last sent whole; " + again + " to go on";
    }
  }
  // The command cannot bring the list that was piped in.
  if (options.addressFile == "-") {
    line += ", giving the address list on standard input again";
  }
  if (place.resumeCommand) {
    line += ":\n  " + place.resumeCommand(option, value, !madeFile.empty());
  }
  return line;
}

// What a check tells of the table, so that a separator guessed wrong is
// seen; empty for blocks.
std::string SeparatorLine(const std::string& fileName, char used, bool given) {
  if (used == 0) return {};
  const char* names = used == '\t'  ? "tabs"
                      : used == ';' ? "semicolons"
                                    : "commas";
  return "vantrel: " + fileName + ": a table of fields separated by " + names +
         (given ? " (as --separator says)"
                : " (guessed from its header; --separator chooses)") +
         "\n";
}

// The labels a check listed, with the whole run's count when they are
// only some of its labels.
std::string CheckShowed(const MailingOptions& options, const Mailing& mailing,
                        const std::string& fileName) {
  const long long total = LabelTotal(mailing);
  if (options.labels.empty() && options.from == 1) {
    return fileName + " makes " + Plural(total, "label");
  }
  const LabelRanges ranges = LabelsSent(mailing);
  long long shown = 0;
  for (const auto& [first, last] : ranges) shown += last - first + 1;
  return Plural(shown, "label") + " shown (" +
         (options.labels.empty()
              ? std::to_string(options.from) + " to " + std::to_string(total)
              : RangesText(ranges)) +
         " of the " + std::to_string(total) + " that " + fileName + " makes)";
}

// The options that only the list and the picture file can judge.
std::string NumberProblem(const MailingOptions& options, const Mailing& mailing,
                          const std::string& setName) {
  const int16_t count = mailing.job.pictureCount;
  if (options.startPicture < 1 || options.startPicture > count) {
    return "--picture " + std::to_string(options.startPicture) + ": " +
           setName + " holds pictures 1 to " + std::to_string(count);
  }
  const long long total = LabelTotal(mailing);
  if (total > mostLabels) {
    const size_t addresses = mailing.addresses->size();
    return "--copies " + std::to_string(mailing.copies) + ": the list's " +
           std::to_string(addresses) +
           (addresses == 1 ? " address makes " : " addresses make ") +
           std::to_string(total) + " labels, and a run makes at most " +
           std::to_string(mostLabels) + "; split the list";
  }
  const std::string makes = ": the list makes " + Plural(total, "label");
  if (options.from > total) {
    return "--from " + std::to_string(options.from) + makes;
  }
  if (!options.labels.empty() && options.labels.back().second > total) {
    return "--labels " + RangesText(options.labels) + makes;
  }
  return {};
}

}  // namespace

int RunMailing(const MailingOptions& options, MailingPlace& place) {
  std::ostream& err = place.err;
  const std::string fileName = options.addressFile.string();
  auto refuse = [&](int code, const std::string& message) {
    err << "vantrel: " << message << "\n";
    return code;
  };

  for (const std::string& lineTemplate : options.rules.lineTemplates) {
    if (std::string problem = TemplateProblem(lineTemplate); !problem.empty()) {
      return refuse(exitUsage, problem);
    }
  }
  AddressRules rules = options.rules;
  std::optional<CodeType> codeType;
  if (!options.code.empty()) {
    const CodeOption code = ParseCodeOption(options.code);
    if (!code.problem.empty()) return refuse(exitUsage, code.problem);
    if (rules.lineTemplates.empty()) {
      return refuse(exitUsage,
                    "--code fills its data from a table's columns: give "
                    "the label's lines with --line");
    }
    const int lineCount = static_cast<int>(rules.lineTemplates.size());
    if (std::string problem = CodeRoomProblem(*code.type, lineCount);
        !problem.empty()) {
      return refuse(exitUsage, problem);
    }
    codeType = code.type;
    rules.codeTemplate = code.dataTemplate;
    rules.codeProblem = [type = *code.type, lineCount](std::string_view data) {
      return LabelCodeProblem(type, data, lineCount);
    };
  }
  Mailing mailing;
  mailing.code = codeType;
  // A code in the picture's place needs no pictures; one above the text
  // stands beside them.
  mailing.withPictures = !options.pictureSet.empty();
  if (!mailing.withPictures &&
      (!codeType || KindOf(*codeType).shape != CodeShape::Matrix)) {
    return refuse(exitUsage,
                  codeType ? "--code " + std::string(KindOf(*codeType).name) +
                                 " prints above the text, beside the "
                                 "pictures: give --set, the picture set"
                           : "--addresses needs --set X:NAME.EXT, the "
                             "picture set");
  }
  if (std::string problem =
          mailing.withPictures
              ? ParsePictureSet(options.pictureSet, mailing.job)
              : std::string();
      !problem.empty()) {
    if (!options.hostFolder.empty()) {
      problem = "invalid picture set '" + options.hostFolder +
                options.pictureSet.substr(2) +
                "' (expected NAME.DAT or NAME.SHP, NAME of 1 to 8 characters)";
    }
    return refuse(exitUsage, problem);
  }
  const std::string setName =
      (options.hostFolder.empty() ? mailing.job.drive + mailing.job.path
                                  : options.hostFolder) +
      mailing.job.setName + mailing.job.dataExtension;

  // "-" is standard input.
  const bool fromInput = options.addressFile == "-";
  std::ifstream file;
  if (!fromInput) {
    std::error_code error;
    if (std::filesystem::is_directory(options.addressFile, error)) {
      return refuse(exitListRefused, fileName + ": is a directory");
    }
    file.open(options.addressFile, std::ios::binary);
    if (!file) return refuse(exitListRefused, fileName + ": cannot be read");
  }
  const AddressCheck check = ReadAddresses(fromInput ? place.in : file, rules);
  if (options.check) {
    err << SeparatorLine(fileName, check.separator,
                         options.rules.separator != 0);
  }
  if (check.problemCount > 0) {
    err << ProblemReport(fileName, check);
    std::string summary = Plural(check.problemCount, "problem") + " in " +
                          fileName + "; nothing was printed";
    // The one option that mends them, when it mends every letter refused.
    if (check.plainLetterProblems > 0 && check.unspellableProblems == 0) {
      summary +=
          check.plainLetterProblems == check.problemCount
              ? "; --plain-letters mends " +
                    std::string(check.problemCount == 1 ? "it" : "them all")
          : check.plainLetterProblems == 1
              ? "; --plain-letters mends the one with accented "
                "letters"
              : "; --plain-letters mends the " +
                    std::to_string(check.plainLetterProblems) +
                    " with accented letters";
    }
    return refuse(exitListRefused, summary);
  }
  if (std::string problem =
          mailing.withPictures
              ? PictureSetProblem(place.disk, mailing.job, options.hostFolder)
              : std::string();
      !problem.empty()) {
    return refuse(exitListRefused, problem);
  }

  SilentTerminal terminal;
  UnattendedFailures failures(options.printerTimeoutMs, place.waits);
  LabelBatch batch(place.printer, place.printerPending);
  Machine machine(terminal, batch, place.disk);
  machine.SetFailureHandler(&failures);
  // The picture file is closed however the run ends, as the program's end
  // closes it.
  struct Closer {
    Machine& machine;
    ~Closer() { machine.CloseAllFiles(); }
  } closer{machine};
  mailing.addresses = &check.addresses;
  mailing.copies = options.copies;
  mailing.from = options.from;
  mailing.labels = options.labels;
  mailing.pitch = options.pitch;
  mailing.lineWidth = options.rules.lineWidth;
  mailing.job.samePicture = options.samePicture ? 1 : 0;
  if (!mailing.withPictures) {
    // One picture that is never read: every label the same.
    mailing.job.samePicture = 1;
    mailing.job.pictureCount = 1;
  } else if (const MailingOutcome opened =
                 OpenMailingPictures(machine, mailing);
             opened.end != MailingEnd::Sent) {
    return refuse(exitListRefused,
                  setName + ": " + ErrorWords(opened.errorNumber));
  }
  // The set is refused, as no option could make up for it.
  if (mailing.job.pictureCount < 1) {
    return refuse(exitListRefused, setName + " holds no pictures");
  }
  if (std::string problem = NumberProblem(options, mailing, setName);
      !problem.empty()) {
    return refuse(exitUsage, problem);
  }
  mailing.job.nextPicture = static_cast<int16_t>(options.startPicture);
  const long long total = LabelTotal(mailing);
  const LabelRanges sent = LabelsSent(mailing);

  if (options.check) {
    WriteMailingListing(place.out, mailing);
    place.out.flush();
    err << "vantrel: " << CheckShowed(options, mailing, fileName)
        << (check.blankRows > 0
                ? "; " + Plural(check.blankRows, "blank row") + " left out"
                : "")
        << "; nothing was sent\n";
    return 0;
  }

  if (place.beforeSending) place.beforeSending();
  MailingOutcome outcome;
  {
    Progress progress(place.progressFd, options.quiet, total,
                      place.waits.nowMs);
    outcome = SendMailing(machine, batch, mailing, failures, place.waits,
                          [&](long long label, const AddressLines& lines) {
                            progress.LabelSent(label, lines[0]);
                          });
  }
  machine.SetFailureHandler(nullptr);
  // Ended by a signal, the user wants the prompt back, not the printer's
  // time-out.
  try {
    place.printer.CloseWithin(outcome.end == MailingEnd::Interrupted ? 1000
                                                                     : 0);
  } catch (const ProgramEnd&) {
    // A second signal while a device was given its last moment: let go
    // at once; the run still tells where to go on.
    place.printer.Close();
  }
  const std::string report = place.printer.Report();
  // The run was rendered into a file that was never made: nothing of it is
  // anywhere, and it goes on from its start, as after an output that could
  // not be completed. One made holds the labels sent: it goes on after them,
  // into a file of a new name.
  std::string madeFile;
  if (outcome.end != MailingEnd::Sent) {
    if (place.printer.RunLost()) outcome.unfinished = true;
    madeFile = place.printer.MadeFile();
  }

  switch (outcome.end) {
    case MailingEnd::Sent:
      err << "vantrel: labels "
          << (options.labels.empty() ? std::to_string(options.from) + " to " +
                                           std::to_string(total)
                                     : RangesText(sent))
          << " of " << total << " sent" << (report.empty() ? "" : "; ")
          << WithoutProgramName(report) << "\n";
      return 0;
    case MailingEnd::PrinterFailed:
      err << "vantrel: the printer "
          << (outcome.unfinished ? "could not complete the output: "
                                 : "failed: ")
          << ErrorWords(outcome.errorNumber) << ", and kept failing for "
          << options.printerTimeoutMs / 1000 << " s\n";
      break;
    case MailingEnd::FileFailed:
      err << "vantrel: reading " << setName
          << " failed: " << ErrorWords(outcome.errorNumber) << "\n";
      break;
    case MailingEnd::OutputTaken:
      break;  // the printer's report names the file
    case MailingEnd::Interrupted:
      err << "vantrel: interrupted\n";
      break;
  }
  if (!report.empty()) err << report << "\n";
  err << ResumeLine(outcome, options, mailing, place,
                    place.printerMayStillPrint && place.printerMayStillPrint(),
                    madeFile)
      << "\n";
  switch (outcome.end) {
    case MailingEnd::Interrupted:
      return outcome.exitCode;
    case MailingEnd::FileFailed:
      return exitListRefused;
    case MailingEnd::OutputTaken:
      return exitUsage;
    default:
      return exitPrinterFailed;
  }
}

}  // namespace vantrel
