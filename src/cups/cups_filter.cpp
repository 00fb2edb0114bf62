// Options reach the renderer through its own command line, so that a
// queue's paper=A4 means just what --paper A4 means to vantrel-render.
#include "cups/cups_filter.h"

#include <algorithm>
#include <ostream>

#include "cli/command_line.h"
#include "cli/render_options.h"
#include "render/render_file.h"
#include "render/writers.h"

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

int RunFilter(const FilterCall& call, int outFd, std::ostream& err) {
  std::vector<std::string> words = {"vantrel-render"};
  for (const auto& [name, value] : ParseOptions(call.options)) {
    if (name == "paper") {
      words.insert(words.end(), {"--paper", value});
    } else if (name == "margin") {
      words.insert(words.end(), {"--margin", value});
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
  words.push_back(call.file.empty() ? "-" : call.file);
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const cli::ParsedRenderOptions parsed =
      cli::ParseRenderOptions(static_cast<int>(words.size()), argv.data());
  if (!parsed.usageError.empty()) {
    err << "ERROR: " << cli::Printable(parsed.usageError) << "\n";
    return filterFailed;
  }
  render::RenderRequest request = parsed.request;
  std::string bytes;
  const FileRead read = render::ReadPrinterFile(request.input, bytes);
  if (!read.ok()) {
    err << "ERROR: cannot read the job's printer stream: " << read.Reason()
        << "\n";
    return filterFailed;
  }
  const std::vector<render::JobSpan> jobs = render::SplitJobs(bytes);
  const render::Interpreted interpreted = render::InterpretJobs(
      bytes, jobs, request.paper, request.characters, request.choosePaper);
  request.paper = interpreted.paper;
  // A damaged stream still prints what it holds, as the printer would; the
  // damage is said where the job's messages are read.
  for (const std::string& message : interpreted.messages) {
    const bool cut = message.rfind("the stream ends inside", 0) == 0;
    err << (cut ? "ERROR: " : "WARNING: ") << message << "\n";
  }
  const GroupStatus status = render::WritePdfToDescriptor(
      {interpreted.model, request.paper, request.dpi}, outFd);
  if (!status.ok()) {
    err << "ERROR: " << status.message << "\n";
    return filterFailed;
  }
  const size_t pages =
      render::Paginate(interpreted.model, request.paper).size();
  err << "INFO: " << pages << (pages == 1 ? " page" : " pages")
      << " rendered from " << bytes.size() << " bytes of ESC/P\n";
  return filterOk;
}

}  // namespace vantrel::cups
