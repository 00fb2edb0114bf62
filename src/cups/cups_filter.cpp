// Options reach the renderer through its own command line, so that a
// queue's paper=A4 means just what --paper A4 means to vantrel-render;
// the job's file and the PDF's descriptor are set apart from them, and the
// messages get the prefixes the scheduler reads.
#include "cups/cups_filter.h"

#include <cups/cups.h>
#include <cups/pwg.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <ostream>

#include "cli/command_line.h"
#include "cli/tools/render_options.h"
#include "platform/ascii.h"
#include "platform/plural.h"
#include "render/render_file.h"

namespace vantrel::cups {

bool ParseFilterCall(int argc, char* const* argv, FilterCall& call) {
  if (argc != 6 && argc != 7) return false;
  call = {argv[1], argv[2], argv[3],
          argv[4], argv[5], argc == 7 ? argv[6] : ""};
  return true;
}

std::vector<std::pair<std::string, std::string>> ParseOptions(
    std::string_view text) {
  std::vector<std::pair<std::string, std::string>> options;
  size_t i = 0;
  const auto space = [&] { return i < text.size() && text[i] == ' '; };
  while (i < text.size()) {
    while (space()) ++i;
    if (i >= text.size()) break;
    std::string name;
    while (i < text.size() && text[i] != '=' && !space()) name += text[i++];
    if (i >= text.size() || text[i] != '=') {
      if (name.rfind("no", 0) == 0 && name.size() > 2) {
        options.emplace_back(name.substr(2), "false");
      } else {
        options.emplace_back(name, "true");
      }
      continue;
    }
    ++i;
    std::string value;
    while (i < text.size() && !space()) {
      const char c = text[i++];
      if (c == '\'' || c == '"') {
        while (i < text.size() && text[i] != c) {
          if (text[i] == '\\' && i + 1 < text.size()) ++i;
          value += text[i++];
        }
        if (i < text.size()) ++i;
      } else if (c == '\\' && i < text.size()) {
        value += text[i++];
      } else {
        value += c;
      }
    }
    options.emplace_back(name, value);
  }
  return options;
}

namespace {

// A size CUPS knows by one of its names, as the renderer's paper: A4 and
// Letter by their names, so that they mean just what paper=A4 means, any
// other in millimetres. (PWG sizes are in hundredths of a millimetre.)
std::string PaperOfSize(const pwg_media_t& size) {
  if (size.width == 21000 && size.length == 29700) return "A4";
  if (size.width == 21590 && size.length == 27940) return "Letter";
  char text[64];
  std::snprintf(text, sizeof text, "%gx%g", size.width / 100.0,
                size.length / 100.0);
  return text;
}

// One value of media: a self-describing PWG name (iso_a4_210x297mm), a
// legacy IPP name (iso-a4) or a PPD's (A4, Custom.100x50mm); nothing when
// it names no size, as a tray or a kind of paper does.
const pwg_media_t* MediaSize(const std::string& value) {
  if (const pwg_media_t* size = pwgMediaForPWG(value.c_str())) return size;
  if (const pwg_media_t* size = pwgMediaForLegacy(value.c_str())) return size;
  if (const pwg_media_t* size = pwgMediaForPPD(value.c_str())) return size;
  // People type -o media=a4 or letter; libcups knows the PPD's spelling
  // only (A4, Letter).
  std::string titled = value;
  for (char& c : titled) c = AsciiLower(c);
  if (!titled.empty()) titled[0] = AsciiUpper(titled[0]);
  return titled == value ? nullptr : pwgMediaForPPD(titled.c_str());
}

}  // namespace

std::optional<std::string> PaperOfMedia(const std::string& media,
                                        const std::string& pageSize) {
  if (!pageSize.empty()) {
    const pwg_media_t* size = pwgMediaForPPD(pageSize.c_str());
    if (size == nullptr) {
      throw OptionProblem{"unknown page size '" + pageSize + "'"};
    }
    return PaperOfSize(*size);
  }
  // media=A4,tray1: the size is among the values.
  std::string_view rest = media;
  while (!rest.empty()) {
    const size_t comma = std::min(rest.find(','), rest.size());
    const std::string item(rest.substr(0, comma));
    rest.remove_prefix(std::min(comma + 1, rest.size()));
    if (const pwg_media_t* size = MediaSize(item)) return PaperOfSize(*size);
  }
  return std::nullopt;
}

std::vector<std::string> RendererArguments(const FilterCall& call) {
  // Every run of the stream, as the printer would have printed them all.
  std::vector<std::string> words = {"vantrel-render", "--all-jobs"};
  std::string media, pageSize;
  bool paperGiven = false, sheetGiven = false;
  for (const auto& [name, value] : ParseOptions(call.options)) {
    if (name == "paper" || name == "margin" || name == "sheet" ||
        name == "first-label" || name == "offset" || name == "dot-size" ||
        name == "width" || name == "pitch" || name == "code") {
      words.insert(words.end(), {"--" + name, value});
      paperGiven = paperGiven || name == "paper";
      sheetGiven = sheetGiven || name == "sheet";
    } else if (name == "media") {
      media = value;
    } else if (name == "PageSize") {
      pageSize = value;
    } else if (name == "outline") {
      if (value == "true") words.emplace_back("--outline");
    } else if (name == "fill") {
      if (value == "yes" || value == "true") words.emplace_back("--fill");
    } else if (name == "fit") {
      // Scaling a form down to the sheet is the default; no keeps 100 %.
      if (value == "no" || value == "false") words.emplace_back("--no-fit");
    } else if (name == "charset") {
      // The table, the national set or both: "italic,germany".
      std::string_view rest = value;
      while (!rest.empty()) {
        const size_t comma = std::min(rest.find(','), rest.size());
        const std::string item(rest.substr(0, comma));
        rest.remove_prefix(std::min(comma + 1, rest.size()));
        const bool table = item == "graphics" || item == "italic";
        words.insert(words.end(), {table ? "--table" : "--country", item});
      }
    }
  }
  // The print system's paper, unless paper= says more (stock, a size of
  // its own) or a sheet product brings its own: the queue's default media
  // then stays out of the way.
  if (!paperGiven && !sheetGiven) {
    if (const auto paper = PaperOfMedia(media, pageSize)) {
      words.insert(words.end(), {"--paper", *paper});
    }
  }
  return words;
}

namespace {

// The renderer's messages as the scheduler reads them from a filter.
class FilterMessages : public render::RenderMessages {
 public:
  explicit FilterMessages(std::ostream& err) : err_(err) {}
  void Say(render::Severity severity, const std::string&,
           const std::string& text) override {
    err_ << Prefix(severity) << text << "\n";
  }
  static std::string_view Prefix(render::Severity severity) {
    switch (severity) {
      case render::Severity::Error:
        return "ERROR: ";
      case render::Severity::Warning:
        return "WARNING: ";
      case render::Severity::Info:
        break;
    }
    return "INFO: ";
  }

 private:
  std::ostream& err_;
};

}  // namespace

int RunFilter(const FilterCall& call, int outFd, std::ostream& err) {
  std::vector<std::string> words;
  try {
    words = RendererArguments(call);
  } catch (const OptionProblem& problem) {
    err << "ERROR: " << cli::Printable(problem.message) << "\n";
    return filterFailed;
  }
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const cli::ParsedRenderOptions parsed =
      cli::ParseRenderOptions(static_cast<int>(words.size()), argv.data(),
                              cli::RenderOutputGiven::PdfOnDescriptor);
  if (!parsed.usageError.empty()) {
    err << "ERROR: " << cli::Printable(parsed.usageError) << "\n";
    return filterFailed;
  }
  render::RenderRequest request = parsed.request;
  // The file is the job's, never one of the options: a name that begins
  // with - is a file all the same.
  request.input = call.file.empty() ? "-" : call.file;
  request.outputFd = outFd;
  FilterMessages messages(err);
  render::RenderPlace place{messages, err};
  const render::RenderResult result = render::RenderPrinterFile(request, place);
  // A damaged stream still prints what it holds, as the printer would; the
  // damage is an ERROR: line where the job's messages are read.
  if (result.exitCode != 0) return filterFailed;
  err << "INFO: " << Plural(result.pages, "page") << " rendered from "
      << result.bytes << " bytes of ESC/P\n";
  return filterOk;
}

}  // namespace vantrel::cups
