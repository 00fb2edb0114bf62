#include "cli/tools/pictures_options.h"

#include <getopt.h>

#include <set>

#include "cli/command_line.h"
#include "platform/ascii.h"

namespace vantrel::cli {

namespace {

using pictures::ExportFormat;
using pictures::PictureSelection;
using pictures::Toning;
using pictures::Verb;
using pictures::WriteMode;

constexpr int mostScale = 32;

enum Option {
  optPictures = 256,
  optColumns,
  optPlain,
  optTo,
  optFormat,
  optScale,
  optSheet,
  optForce,
  optAppend,
  optReplace,
  optName,
  optDither,
  optThreshold,
  optInvert,
  optDots,
  optPaper,
  optHelp,
  optVersion,
};

const option longOptions[] = {
    {"pictures", required_argument, nullptr, optPictures},
    {"columns", required_argument, nullptr, optColumns},
    {"plain", no_argument, nullptr, optPlain},
    {"to", required_argument, nullptr, optTo},
    {"format", required_argument, nullptr, optFormat},
    {"scale", required_argument, nullptr, optScale},
    {"sheet", required_argument, nullptr, optSheet},
    {"force", no_argument, nullptr, optForce},
    {"append", no_argument, nullptr, optAppend},
    {"replace", no_argument, nullptr, optReplace},
    {"name", required_argument, nullptr, optName},
    {"dither", no_argument, nullptr, optDither},
    {"threshold", optional_argument, nullptr, optThreshold},
    {"invert", no_argument, nullptr, optInvert},
    {"dots", no_argument, nullptr, optDots},
    {"paper", no_argument, nullptr, optPaper},
    {"help", no_argument, nullptr, optHelp},
    {"version", no_argument, nullptr, optVersion},
    {nullptr, 0, nullptr, 0}};

struct VerbRule {
  std::string_view name;
  Verb verb;
  std::set<int> options;
};

const VerbRule verbRules[] = {
    {"list", Verb::List, {}},
    {"show", Verb::Show, {optPictures, optColumns, optPlain, optDots}},
    {"export",
     Verb::Export,
     {optPictures, optTo, optFormat, optScale, optSheet, optForce, optDots}},
    {"import",
     Verb::Import,
     {optAppend, optReplace, optName, optDither, optThreshold, optInvert,
      optDots, optPaper}},
};

[[noreturn]] void Refuse(const std::string& message) {
  throw UsageProblem{message};
}

// A whole number from low to high, or nothing.
bool ReadNumber(std::string_view text, int low, int high, int& value) {
  const std::optional<long long> number = WholeNumber(text, low, high);
  if (number) value = static_cast<int>(*number);
  return number.has_value();
}

// "1-3,5,7-": single numbers, ranges, and a range open to the end.
PictureSelection ReadSelection(std::string_view text) {
  PictureSelection selection;
  const auto bad = [&] {
    Refuse("invalid picture list '" + std::string(text) +
           "' (expected numbers and ranges such as 1-3,5,7-)");
  };
  size_t start = 0;
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    if (comma == std::string_view::npos) comma = text.size();
    const std::string_view item = text.substr(start, comma - start);
    const size_t dash = item.find('-');
    int first = 0;
    int last = 0;
    if (dash == std::string_view::npos) {
      if (!ReadNumber(item, 1, 32767, first)) bad();
      last = first;
    } else {
      if (!ReadNumber(item.substr(0, dash), 1, 32767, first)) bad();
      const std::string_view rest = item.substr(dash + 1);
      if (!rest.empty() && (!ReadNumber(rest, first, 32767, last))) bad();
    }
    selection.ranges.emplace_back(first, last);
    start = comma + 1;
  }
  return selection;
}

std::string OptionName(int value) {
  for (const option& entry : longOptions) {
    if (entry.val == value) return std::string("--") + entry.name;
  }
  return "?";
}

PicturesOptions Parse(const std::vector<std::string>& arguments) {
  std::vector<std::string> copies;
  copies.reserve(arguments.size() + 1);
  copies.emplace_back("vantrel-pictures");
  copies.insert(copies.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& copy : copies) argv.push_back(copy.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(copies.size());

  PicturesOptions result;
  pictures::PicturesCommand& command = result.request;
  std::set<int> given;
  PictureSelection selection;
  std::string format;
  int columns = 0;
  int scale = 1;
  bool plain = false;
  bool force = false;
  bool append = false;
  bool replace = false;
  bool invert = false;
  bool dots = false;
  std::optional<std::filesystem::path> to, sheet;
  std::vector<std::string> names;
  std::vector<std::string> operands;
  pictures::ToningChoice toning;
  OptionReader reader(argc, argv.data(), "-:", longOptions);
  for (int opt; (opt = reader.Next()) != -1;) {
    if (opt == 1) {
      // "-" first in the option string: operands come in order.
      operands.emplace_back(optarg);
      continue;
    }
    given.insert(opt);
    switch (opt) {
      case optPictures:
        selection = ReadSelection(optarg);
        break;
      case optColumns:
        columns = static_cast<int>(WholeNumberArgument(
            "width", optarg, 20, 10000, "20 to 10000 columns"));
        break;
      case optPlain:
        plain = true;
        break;
      case optTo:
        if (*optarg == '\0') Refuse("--to needs a directory");
        to = optarg;
        break;
      case optFormat:
        format = optarg;
        if (format != "png" && format != "pbm" && format != "text") {
          Refuse("invalid format '" + format + "' (expected png, pbm or text)");
        }
        break;
      case optScale:
        scale = static_cast<int>(
            WholeNumberArgument("scale", optarg, 1, mostScale));
        break;
      case optSheet: {
        const std::filesystem::path path = optarg;
        const std::string ext = AsciiUpper(path.extension().string());
        if (ext != ".PDF" && ext != ".PNG") {
          Refuse("the contact sheet '" + path.string() +
                 "' must end in .pdf or .png");
        }
        sheet = path;
        break;
      }
      case optForce:
        force = true;
        break;
      case optAppend:
        append = true;
        break;
      case optReplace:
        replace = true;
        break;
      case optName:
        names.emplace_back(optarg);
        break;
      case optDither:
        toning.toning = Toning::Dither;
        break;
      case optThreshold:
        toning.toning = Toning::Threshold;
        if (optarg != nullptr) {
          toning.thresholdPercent = static_cast<int>(WholeNumberArgument(
              "threshold", optarg, 1, 99, "a percentage from 1 to 99"));
        }
        break;
      case optInvert:
        invert = true;
        break;
      case optDots:
        dots = true;
        break;
      case optPaper:
        toning.fitting = pictures::Fitting::Paper;
        break;
      case optHelp:
        result.action = Action::Help;
        return result;
      case optVersion:
        result.action = Action::Version;
        return result;
      default:
        Refuse(OptionProblem(opt, reader.Given()));
    }
  }

  for (int i = optind; i < argc; ++i) {
    operands.push_back(copies[static_cast<size_t>(i)]);
  }

  if (operands.empty()) {
    Refuse("a verb is needed: list, show, export or import");
  }
  const VerbRule* rule = nullptr;
  for (const VerbRule& candidate : verbRules) {
    if (candidate.name == operands.front()) rule = &candidate;
  }
  if (rule == nullptr) {
    Refuse("unknown verb '" + operands.front() +
           "' (expected list, show, export or import)");
  }
  for (const int opt : given) {
    if (rule->options.count(opt) == 0) {
      Refuse("option '" + OptionName(opt) + "' is not for " +
             std::string(rule->name));
    }
  }
  operands.erase(operands.begin());
  command.verb = rule->verb;
  const auto needSet = [&](size_t most) {
    if (operands.empty()) {
      Refuse(std::string(rule->name) + " needs a picture set");
    }
    if (operands.size() > most) {
      Refuse("unexpected argument '" + operands[most] + "'");
    }
    return std::filesystem::path(operands.front());
  };
  switch (command.verb) {
    case Verb::List:
      if (operands.size() > 1) {
        Refuse("unexpected argument '" + operands[1] + "'");
      }
      if (!operands.empty()) command.list.target = operands.front();
      break;
    case Verb::Show:
      command.show = {needSet(1), selection, columns, plain, dots};
      break;
    case Verb::Export:
      if (!to && !sheet) {
        Refuse("export needs --to DIR or --sheet FILE, or both");
      }
      if ((given.count(optFormat) || given.count(optScale)) && !to) {
        Refuse("--format and --scale are for the images of --to");
      }
      if (dots && (!to || (format != "" && format != "png"))) {
        Refuse(
            "--dots is for PNG images of --to (PBM and text are dot grids "
            "already)");
      }
      command.exportTo.set = needSet(1);
      command.exportTo.selection = selection;
      command.exportTo.directory = to;
      command.exportTo.format = format == "pbm"    ? ExportFormat::Pbm
                                : format == "text" ? ExportFormat::TextArt
                                                   : ExportFormat::Png;
      command.exportTo.scale = scale;
      command.exportTo.dotGrid = dots;
      command.exportTo.sheet = sheet;
      command.exportTo.overwrite = force;
      break;
    case Verb::Import:
      if (append && replace) {
        Refuse("--append and --replace cannot be combined");
      }
      if (given.count(optDither) && given.count(optThreshold)) {
        Refuse("--dither and --threshold cannot be combined");
      }
      if (dots && given.count(optPaper)) {
        Refuse("--dots and --paper cannot be combined");
      }
      if (dots) toning.fitting = pictures::Fitting::DotGrid;
      command.import.set = needSet(operands.size());
      if (operands.size() < 2) Refuse("import needs at least one image");
      command.import.images.assign(operands.begin() + 1, operands.end());
      command.import.mode = append    ? WriteMode::Append
                            : replace ? WriteMode::Replace
                                      : WriteMode::New;
      command.import.names = names;
      command.import.toning = toning;
      command.import.invert = invert;
      break;
  }
  return result;
}

}  // namespace

PicturesOptions ParsePicturesOptions(
    const std::vector<std::string>& arguments) {
  return CatchUsageProblem<pictures::PicturesCommand>(
      [&] { return Parse(arguments); });
}

std::string_view PicturesHelp() {
  return R"(Usage: vantrel-pictures list [DIR | SET]
  or:  vantrel-pictures show SET [--pictures LIST] [--columns N] [--plain]
                               [--dots]
  or:  vantrel-pictures export SET [--to DIR [--format png|pbm|text]
                               [--scale N] [--dots]]
                               [--sheet FILE.pdf|FILE.png]
                               [--pictures LIST] [--force]
  or:  vantrel-pictures import SET IMAGE|DIR... [--append | --replace]
                               [--name NAME]... [--dither | --threshold[=P]]
                               [--invert] [--dots | --paper]
Look at Vantrel's picture sets, make pictures from images, export them.

A SET is named by its picture file, DIR/NAME.DAT or DIR/NAME.SHP (or its
companion file, .NAM or .SDR, or DIR/NAME when only one kind is there);
letter case does not matter and only valid DOS 8.3 names are seen, as in
the program's picture-set list.

  list          the picture sets of DIR (default the current directory), or
                  the pictures of SET: number, name, and whether it is blank
  show          the pictures in the terminal, side by side as the width
                  allows, in braille (a plain form without a UTF-8 locale)
      --pictures LIST  only these pictures, e.g. 1-3,5,7- (show, export)
      --columns N      lay the pictures out for N columns (default: the
                         terminal's width)
      --plain          the plain form even with a UTF-8 locale
      --dots           every dot as it is held, a braille dot or a square
                         pixel a printed dot (show, PNG export), not the
                         picture's shape on paper; with import: take each
                         pixel as a dot
  export        the pictures as images or a contact sheet
      --to DIR         one image a picture, named NN-name, into DIR
      --format FORMAT  png (default, the picture's shape on paper), pbm or
                         text (the sample library's text art): pbm and text
                         are dot grids, which import reads back as they are
      --scale N        each dot N pixels wide (1 to 32, default 1); N x N
                         in pbm and with --dots
      --sheet FILE     every picture with its number and name, as many to
                         an A4 page as fit: FILE.pdf, or FILE.png (one image
                         a page, FILE-1.png, FILE-2.png, ... for more)
      --force          replace export files that are already there
  import        images (PNG, PBM, PGM, PPM, text art; a DIR gives its images
                  in name order) into a new set, scaled to fit the picture's
                  0.73 x 0.72 inch on paper with their shape kept; text
                  art, and an image of 88 x 52 pixels or a whole multiple
                  of it, are dot grids, taken dot for dot
      --paper          fit even an 88 x 52 image to its shape on paper
      --append         add the pictures to the end of an existing set
      --replace        write an existing set anew with these pictures
      --name NAME      the next picture's name (may be repeated); the rest
                         are named after their files
      --threshold[=P]  a dot where the image is darker than P percent
                         (default 50): the default for line art
      --dither         error diffusion, for photographs: the default for an
                         image with many grey tones
      --invert         white-on-black art: light pixels become dots
      --help           display this help and exit
      --version        output version information and exit

An existing set is never changed without --append or --replace, and is
written whole or not at all.

Exit status: 0 when done, 1 when the work cannot be done (a message says
why, and no file was changed), 2 for a wrong option or argument.
)";
}

}  // namespace vantrel::cli
