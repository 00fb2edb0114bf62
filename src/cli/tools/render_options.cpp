#include "cli/tools/render_options.h"

#include <getopt.h>

#include <algorithm>
#include <charconv>
#include <iterator>
#include <optional>
#include <ostream>
#include <string_view>
#include <vector>

#include "cli/command_line.h"
#include "cli/sheet_options.h"
#include "platform/ascii.h"
#include "platform/dot_size.h"
#include "render/writers.h"

namespace vantrel::cli {

namespace {

constexpr int mostMm = 5000;
constexpr int leastPaperMm = 20;
// What an office laser or ink-jet printer leaves unprinted at each edge.
constexpr double defaultMarginMm = 4.2;

// A number of millimetres, with decimals: nothing when text is none.
std::optional<double> Millimetres(std::string_view text) {
  double value = 0;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size())
    return std::nullopt;
  return value;
}

// Millimetres from leastMm to mostMm; the message states that same range.
double ParseMm(std::string_view text, std::string_view what, int leastMm) {
  const std::optional<double> value = Millimetres(text);
  if (!value || !(*value >= leastMm) || *value > mostMm) {
    throw UsageProblem{"invalid " + std::string(what) + " '" +
                       std::string(text) + "' (expected millimetres from " +
                       std::to_string(leastMm) + " to " +
                       std::to_string(mostMm) + ")"};
  }
  return *value;
}

// A dot's diameter in millimetres, within the range the message states.
double ParseDotSize(std::string_view text) {
  const std::optional<double> value = Millimetres(text);
  if (!value || !(*value >= leastDotMm) || *value > mostDotMm) {
    throw UsageProblem{"invalid dot size '" + std::string(text) +
                       "' (expected millimetres from 0.1 to 1)"};
  }
  return *value;
}

// WxH in millimetres.
void ParseSize(std::string_view text, render::Paper& paper) {
  const size_t by = AsciiUpper(text).find('X');
  if (by == std::string_view::npos) {
    throw UsageProblem{"invalid paper size '" + std::string(text) +
                       "' (expected WIDTHxHEIGHT in millimetres)"};
  }
  const std::string_view width = text.substr(0, by);
  const std::string_view height = text.substr(by + 1);
  // A size too small for a label is named whole.
  const std::optional<double> widthMm = Millimetres(width);
  const std::optional<double> heightMm = Millimetres(height);
  if (widthMm && heightMm && *widthMm >= 0 && *heightMm >= 0 &&
      (*widthMm < leastPaperMm || *heightMm < leastPaperMm)) {
    throw UsageProblem{"paper of " + std::string(text) + " mm is too small (" +
                       std::to_string(leastPaperMm) + " mm at least each way)"};
  }
  paper.widthMm = ParseMm(width, "paper width", leastPaperMm);
  paper.heightMm = ParseMm(height, "paper height", leastPaperMm);
}

void ParsePaper(std::string_view text, render::Paper& paper) {
  const std::string name = AsciiUpper(text);
  const double margin = paper.marginMm;
  const bool fit = paper.fit;
  if (name == "STOCK") {
    paper = render::Paper{};
  } else if (name.starts_with("STOCK:")) {
    paper = render::Paper{};
    ParseSize(text.substr(6), paper);
  } else if (name == "A4") {
    paper = {true, 210, 297, margin};
  } else if (name == "LETTER") {
    paper = {true, 215.9, 279.4, margin};
  } else {
    paper.cutSheet = true;
    ParseSize(text, paper);
  }
  if (!paper.cutSheet) paper.marginMm = 0;
  paper.fit = fit;
}

ParsedRenderOptions Parse(int argc, char* const* argv,
                          RenderOutputGiven output) {
  enum {
    optOutput = 'o',
    optTerminal = 't',
    optJob = 'j',
    optNoClobber = 'n',
    optAllJobs = 256,
    optListJobs,
    optPaper,
    optMargin,
    optDpi,
    optDots,
    optDotSize,
    optTable,
    optCountry,
    optIfPrinted,
    optListSheets,
    optWidth,
    optCode,
    optPitch,
    optCheckSheet,
    optReportFd,
    optFit,
    optNoFit,
    optHelp,
    optVersion,
    optSheetFirst
  };
  std::vector<option> longOptions = {
      {"output", required_argument, nullptr, optOutput},
      {"terminal", no_argument, nullptr, optTerminal},
      {"job", required_argument, nullptr, optJob},
      {"all-jobs", no_argument, nullptr, optAllJobs},
      {"list-jobs", no_argument, nullptr, optListJobs},
      {"paper", required_argument, nullptr, optPaper},
      {"margin", required_argument, nullptr, optMargin},
      {"fit", no_argument, nullptr, optFit},
      {"no-fit", no_argument, nullptr, optNoFit},
      {"dpi", required_argument, nullptr, optDpi},
      {"dots", no_argument, nullptr, optDots},
      {"dot-size", required_argument, nullptr, optDotSize},
      {"table", required_argument, nullptr, optTable},
      {"country", required_argument, nullptr, optCountry},
      {"no-clobber", no_argument, nullptr, optNoClobber},
      {"if-printed", no_argument, nullptr, optIfPrinted},
      {"help", no_argument, nullptr, optHelp},
      {"version", no_argument, nullptr, optVersion},
      {"list-sheets", no_argument, nullptr, optListSheets},
      {"width", required_argument, nullptr, optWidth},
      {"code", required_argument, nullptr, optCode},
      {"pitch", required_argument, nullptr, optPitch},
      {"check-sheet", no_argument, nullptr, optCheckSheet},
      {"report-fd", required_argument, nullptr, optReportFd},
  };
  AddSheetOptions(optSheetFirst, longOptions);
  bool sheetGiven = false;
  ParsedRenderOptions parsed;
  RenderCommand& request = parsed.request;
  bool terminal = false;
  bool marginGiven = false;
  bool fitGiven = false;
  bool linesGiven = false;  // --width or --pitch
  bool dotSizeGiven = false;
  std::string paperName;
  OptionReader reader(argc, argv, ":o:tj:n", longOptions.data());
  for (int opt; (opt = reader.Next()) != -1;) {
    switch (opt) {
      case optOutput:
        if (render::FileFormatFor(optarg) == nullptr) {
          throw UsageProblem{"output '" + std::string(optarg) +
                             "' must end in .pdf or .png"};
        }
        request.output = optarg;
        break;
      case optTerminal:
        terminal = true;
        break;
      case optJob:
        request.jobs = render::JobChoice::One;
        request.jobNumber = static_cast<int>(
            WholeNumberArgument("job number", optarg, 1, 1000000));
        break;
      case optAllJobs:
        request.jobs = render::JobChoice::All;
        break;
      case optListJobs:
        request.listJobs = true;
        break;
      case optPaper:
        paperName = optarg;
        break;
      case optMargin:
        request.paper.marginMm = ParseMm(optarg, "margin", 0);
        marginGiven = true;
        break;
      case optFit:
      case optNoFit:
        request.paper.fit = opt == optFit;
        fitGiven = true;
        break;
      case optDpi:
        request.dpi = static_cast<int>(
            WholeNumberArgument("resolution", optarg, 36, 1200));
        break;
      case optDots:
        request.dotGrid = true;
        break;
      case optDotSize:
        request.dotMm = ParseDotSize(optarg);
        dotSizeGiven = true;
        break;
      case optTable:
        if (std::string_view(optarg) == "graphics") {
          request.characters.graphicsTable = true;
        } else if (std::string_view(optarg) == "italic") {
          request.characters.graphicsTable = false;
        } else {
          throw UsageProblem{"invalid character table '" + std::string(optarg) +
                             "' (graphics or italic)"};
        }
        break;
      case optCountry: {
        const auto found =
            std::find(render::countryNames.begin(), render::countryNames.end(),
                      std::string_view(optarg));
        if (found == render::countryNames.end()) {
          throw UsageProblem{"invalid character set '" + std::string(optarg) +
                             "' (usa, france, germany, uk, denmark1, sweden, "
                             "italy, spain1, japan, norway, denmark2, spain2 "
                             "or latin-america)"};
        }
        request.characters.country =
            static_cast<int>(found - render::countryNames.begin());
        break;
      }
      case optNoClobber:
        request.replace = false;
        break;
      case optIfPrinted:
        request.ifPrinted = true;
        break;
      case optListSheets:
        request.listSheets = true;
        break;
      case optWidth:
        request.sheet.lineCharacters = LineWidthArgument(optarg);
        linesGiven = true;
        break;
      case optPitch:
        request.sheet.pitch = PitchArgument(optarg);
        linesGiven = true;
        break;
      case optCode:
        request.sheet.code = optarg;
        break;
      case optCheckSheet:
        request.checkSheet = true;
        break;
      case optReportFd:
        request.reportFd = static_cast<int>(
            WholeNumberArgument("report descriptor", optarg, 3, 1 << 20));
        break;
      case optHelp:
        parsed.action = Action::Help;
        return parsed;
      case optVersion:
        parsed.action = Action::Version;
        return parsed;
      default:
        if (opt >= optSheetFirst && opt < optSheetFirst + sheetOptionCount) {
          TakeSheetOption(opt - optSheetFirst, optarg, request.sheet,
                          sheetGiven);
          break;
        }
        throw UsageProblem{OptionProblem(opt, reader.Given())};
    }
  }
  if (request.listSheets) {
    // The words to look for, any number.
    for (; optind < argc; ++optind) request.sheetWords.push_back(argv[optind]);
    return parsed;
  }
  CheckSheetOptions(request.sheet, sheetGiven);
  if (linesGiven && request.sheet.name.empty()) {
    throw UsageProblem{"--width and --pitch are for a --sheet"};
  }
  if (!request.sheet.code.empty() && request.sheet.name.empty()) {
    throw UsageProblem{"--code is for a --sheet"};
  }
  if (request.checkSheet) {
    if (request.sheet.name.empty()) {
      throw UsageProblem{"--check-sheet needs a --sheet"};
    }
    if (!request.output.empty() || terminal || request.listJobs ||
        optind < argc) {
      throw UsageProblem{
          "--check-sheet reads no printer file: it takes the --sheet "
          "options alone"};
    }
    return parsed;
  }
  if (!request.sheet.name.empty()) {
    if (request.output.empty() &&
        output != RenderOutputGiven::PdfOnDescriptor) {
      throw UsageProblem{"--sheet is for --output NAME.pdf or NAME.png"};
    }
    if (!paperName.empty() || marginGiven) {
      throw UsageProblem{
          "--sheet brings its own paper: --paper and --margin are not for it"};
    }
  }
  if (!marginGiven) request.paper.marginMm = defaultMarginMm;
  if (!paperName.empty()) {
    ParsePaper(paperName, request.paper);
  } else {
    request.paper.marginMm = 0;
    request.choosePaper = true;
  }
  if (marginGiven && !request.paper.cutSheet) {
    throw UsageProblem{
        "--margin is for cut sheets (--paper A4, Letter or WxH)"};
  }
  if (fitGiven && !request.paper.cutSheet) {
    throw UsageProblem{
        "--fit and --no-fit are for cut sheets (--paper A4, Letter or WxH)"};
  }
  if (request.paper.cutSheet &&
      (2 * request.paper.marginMm >= request.paper.widthMm - 10 ||
       2 * request.paper.marginMm >= request.paper.heightMm - 10)) {
    throw UsageProblem{"margins leave too little of the paper"};
  }
  if (terminal && !request.output.empty()) {
    throw UsageProblem{"--terminal and --output cannot be combined"};
  }
  if (request.dotGrid && !request.output.empty()) {
    throw UsageProblem{"--dots is for the terminal view, not --output"};
  }
  if (dotSizeGiven && request.output.empty() &&
      output != RenderOutputGiven::PdfOnDescriptor) {
    throw UsageProblem{"--dot-size is for --output NAME.pdf or NAME.png"};
  }
  if (optind < argc) request.input = argv[optind++];
  if (optind < argc) {
    throw UsageProblem{"unexpected argument '" + std::string(argv[optind]) +
                       "'"};
  }
  if (request.input.empty()) {
    throw UsageProblem{"the printer file name is empty"};
  }
  return parsed;
}

}  // namespace

ParsedRenderOptions ParseRenderOptions(int argc, char* const* argv,
                                       RenderOutputGiven output) {
  return CatchUsageProblem<RenderCommand>(
      [&] { return Parse(argc, argv, output); });
}

void PrintRenderHelp(std::ostream& out) {
  out <<
      R"(Usage: vantrel-render [OPTION]... [FILE]
Show what a 9-pin ESC/P printer makes of the printer file FILE (default
LPT1.PRN; - for standard input): as a PDF, as PNG images, or as the labels
on the terminal, each picture in braille beside its lines of text.

  -o, --output NAME    write NAME.pdf, or NAME.png (one image a page:
                         NAME.png, NAME-2.png, ...); an existing file of
                         that name is replaced
  -n, --no-clobber     never replace an existing file: fail instead
      --if-printed     make no file when nothing is printed
  -t, --terminal       show the labels on the terminal, page by page
                         (the default without --output), each picture in
                         its shape on paper
      --dots           in the terminal view, every dot of a picture as a
                         braille dot (the dot grid, 1.7 times too wide)
  -j, --job N          render job N of the file (each run of the printer
                         begins a job; default: the last of Vantrel's
                         label runs, else every job)
      --all-jobs       render every job, one after another
      --list-jobs      list the jobs in the file and what they print
      --paper SIZE     stock (continuous label stock 4 inches wide in
                         pages of 11 inches), stock:WxH, A4, Letter or WxH;
                         sizes in millimetres (default: label stock for
                         Vantrel's label runs, else continuous paper 8.5
                         inches wide, or as wide as the widest line)
      --margin MM      the margin all round a cut sheet, which a sheet
                         printer cannot print (default 4.2)
      --fit            on a cut sheet, the printer's page (8 inches, or
                         as wide as the widest line, by its form length)
                         scaled down to fit inside the margin when it must
                         (the default)
      --no-fit         on a cut sheet, the page at its own size: what
                         lies beyond the margin is cut and said
      --dpi N          resolution of PNG images (default 300)
      --dot-size MM    the diameter of a printed dot in the PDF or PNG,
                         from 0.1 to 1 (default 0.42, a ribbon in use;
                         0.45 a fresh ribbon, 0.40 a worn one, 0.353 the
                         bare wire); the dots stay where they are printed
      --table TABLE    the character table of bytes 128 to 255 at
                         power-on: graphics (code page 437, the default)
                         or italic
      --country SET    the national character set at power-on: usa (the
                         default), france, germany, uk, denmark1, sweden,
                         italy, spain1, japan, norway, denmark2, spain2 or
                         latin-america
)";
  PrintSheetHelp(out);
  out << R"(      --width N        with --sheet: the labels' lines are up to N
                         characters (default 22), which the label's size
                         takes in
      --pitch PITCH    with --sheet: their pitch, pica (the default),
                         elite or condensed
      --code TYPE      with --sheet: the labels carry a code of TYPE (as
                         vantrel --code names it); a postal code or Code
                         128 above the text is taken into the label, and
                         a scale that takes postal bars out of their
                         tolerances refuses the product
      --list-sheets [WORD]... | SIZE
                       list the sheet products whose name, description
                         and paper hold every WORD, or whose labels are
                         of SIZE: WxH in mm (99.1x38.1, either way round)
                         or one length, width or height (99.1 mm), within
                         0.5 mm
      --check-sheet    with --sheet and its options alone: say whether
                         the product can take the labels, and read no
                         printer file (exit 0 when it can, 2 when not)
      --report-fd N    for programs that start vantrel-render: a report
                         in lines of KEY=VALUE pairs on descriptor N
      --help           display this help and exit
      --version        output version information and exit

Exit status: 0 when rendered, 1 when a file cannot be read or written (or
no product matches --list-sheets), 2 for a wrong option, a job the file
does not hold, or a sheet product not known or too small for the labels,
128 + N when stopped by signal N (nothing is written then).
)";
}

}  // namespace vantrel::cli
