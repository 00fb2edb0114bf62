// Options reach the renderer through its own command line, so that a
// queue's paper=A4 means just what --paper A4 means to vantrel-render;
// the job's file and the PDF's descriptor are set apart from them, and the
// messages get the prefixes the scheduler reads.
#include "cups/cups_filter.h"

#include <algorithm>
#include <ostream>

#include "cli/command_line.h"
#include "cli/tools/render_options.h"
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

std::vector<std::string> RendererArguments(const FilterCall& call) {
  // Every run of the stream, as the printer would have printed them all.
  std::vector<std::string> words = {"vantrel-render", "--all-jobs"};
  for (const auto& [name, value] : ParseOptions(call.options)) {
    if (name == "paper" || name == "margin" || name == "sheet" ||
        name == "first-label" || name == "offset") {
      words.insert(words.end(), {"--" + name, value});
    } else if (name == "outline") {
      if (value == "true") words.emplace_back("--outline");
    } else if (name == "fill") {
      if (value == "yes" || value == "true") words.emplace_back("--fill");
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
  std::vector<std::string> words = RendererArguments(call);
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
