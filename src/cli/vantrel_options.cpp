#include "cli/vantrel_options.h"

#include <getopt.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string_view>
#include <vector>

#include "cli/command_line.h"
#include "cli/sheet_options.h"
#include "outputs/output_formats.h"
#include "platform/ascii.h"
#include "platform/host/files.h"

namespace vantrel::cli {

namespace {

namespace fs = std::filesystem;

// Far beyond any mailing, and well inside the label arithmetic. The most
// labels a mailing makes is the same, so the --from of a resume line is
// always taken.
constexpr long long maxLabels = 1'000'000'000;
constexpr long long maxCopies = 10'000;

// A missing directory is not refused: the program reports that drive as
// not ready when it is used.
void AddDrive(VantrelOptions& options, std::string_view mapping) {
  const size_t equals = mapping.find('=');
  const char letter = mapping.empty() ? '\0' : mapping[0];
  const bool isLetter =
      (letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z');
  if (equals != 1 || !isLetter || mapping.size() == 2) {
    throw UsageProblem{"invalid drive mapping '" + std::string(mapping) +
                       "' (expected X=DIR, X a drive letter)"};
  }
  const fs::path directory(mapping.substr(2));
  const char upper = AsciiUpper(letter);
  std::error_code error;
  const fs::path absolute = fs::absolute(directory, error);
  options.drives[upper] = error ? directory : absolute;
}

int ParseSeconds(std::string_view text) {
  constexpr int most = INT_MAX / 1000;
  return static_cast<int>(
      WholeNumberArgument("printer time-out", text, 1, most,
                          "whole seconds from 1 to " + std::to_string(most)));
}

// "5,7-9": ranges of labels from 1 to maxLabels, each after the one
// before it.
std::vector<std::pair<long long, long long>> ParseLabels(
    std::string_view text) {
  const UsageProblem wrong{
      "invalid --labels '" + std::string(text) +
      "' (expected labels and ranges in order, as in 5,7-9)"};
  std::vector<std::pair<long long, long long>> ranges;
  for (size_t pos = 0; pos <= text.size();) {
    const size_t end = std::min(text.find(',', pos), text.size());
    const std::string_view item = text.substr(pos, end - pos);
    const size_t dash = item.find('-');
    const std::optional<long long> first =
        WholeNumber(item.substr(0, dash), 1, maxLabels);
    const std::optional<long long> last =
        dash == std::string_view::npos
            ? first
            : WholeNumber(item.substr(dash + 1), 1, maxLabels);
    if (!first || !last || *last < *first) throw wrong;
    if (!ranges.empty() && *first <= ranges.back().second) throw wrong;
    if (!ranges.empty() && *first == ranges.back().second + 1) {
      ranges.back().second = *last;
    } else {
      ranges.emplace_back(*first, *last);
    }
    pos = end + 1;
  }
  return ranges;
}

// --separator: the character, or a tab by name (a tab is awkward to type
// on a command line).
char ParseSeparator(std::string_view text) {
  if (text == "," || text == ";") return text[0];
  if (text == "\t" || AsciiLower(text) == "tab") return '\t';
  throw UsageProblem{"invalid --separator '" + std::string(text) +
                     "' (expected , or ; or tab)"};
}

// The address-list options mean nothing without a list, and the list
// nothing without a picture set.
void CheckAddressList(const AddressListOptions& list,
                      const std::vector<std::string>& given) {
  if (list.file.empty()) {
    if (!given.empty()) {
      throw UsageProblem{given.front() + " needs --addresses"};
    }
    return;
  }
  // A code in the picture's place may stand for the pictures: the mailing
  // judges the code.
  if (list.pictureSet.empty() && list.code.empty()) {
    throw UsageProblem{"--addresses needs --set X:NAME.EXT, the picture set"};
  }
}

enum OptionId {
  optDrive = 256,
  optPrinter,
  optPrinterTimeout,
  optPrinterCommand,
  optAddresses,
  optSet,
  optPicture,
  optSamePicture,
  optFrom,
  optLabels,
  optCopies,
  optLine,
  optCode,
  optSeparator,
  optPlainLetters,
  optShorten,
  optWidth,
  optPitch,
  optCheck,
  optQuiet,
  optProfile,
  optHelp,
  optVersion,
  optSheetFirst
};

constexpr int SheetId(SheetOption which) {
  return static_cast<int>(optSheetFirst) + static_cast<int>(which);
}

// In the order of --help, which --check shows the options in too.
std::vector<option> OptionTable() {
  std::vector<option> table = {
      {"drive", required_argument, nullptr, optDrive},
      {"printer", required_argument, nullptr, optPrinter},
      {"printer-timeout", required_argument, nullptr, optPrinterTimeout},
      {"printer-command", required_argument, nullptr, optPrinterCommand},
      {"profile", required_argument, nullptr, optProfile},
      {"help", no_argument, nullptr, optHelp},
      {"version", no_argument, nullptr, optVersion},
      {"addresses", required_argument, nullptr, optAddresses},
      {"set", required_argument, nullptr, optSet},
      {"picture", required_argument, nullptr, optPicture},
      {"same-picture", no_argument, nullptr, optSamePicture},
      {"copies", required_argument, nullptr, optCopies},
      {"from", required_argument, nullptr, optFrom},
      {"labels", required_argument, nullptr, optLabels},
      {"line", required_argument, nullptr, optLine},
      {"code", required_argument, nullptr, optCode},
      {"separator", required_argument, nullptr, optSeparator},
      {"width", required_argument, nullptr, optWidth},
      {"pitch", required_argument, nullptr, optPitch},
      {"plain-letters", no_argument, nullptr, optPlainLetters},
      {"shorten", no_argument, nullptr, optShorten},
      {"check", no_argument, nullptr, optCheck},
      {"quiet", no_argument, nullptr, optQuiet},
  };
  AddSheetOptions(optSheetFirst, table);
  return table;
}

// The table's entry of a long name or an id; null when none.
const option* OptionNamed(const std::vector<option>& table,
                          std::string_view name) {
  for (const option& entry : table) {
    if (entry.name != nullptr && name == entry.name) return &entry;
  }
  return nullptr;
}
const option* OptionOf(const std::vector<option>& table, int id) {
  for (const option& entry : table) {
    if (entry.name != nullptr && entry.val == id) return &entry;
  }
  return nullptr;
}

// The options that mean something only in a mailing, and only on a sheet.
bool MailingOnly(int id) {
  switch (id) {
    case optSet:
    case optPicture:
    case optSamePicture:
    case optCopies:
    case optLine:
    case optCode:
    case optSeparator:
    case optWidth:
    case optPitch:
    case optShorten:
    case optQuiet:
      return true;
    default:
      return false;
  }
}
bool SheetOnly(int id) {
  return id == SheetId(sheetOutline) || id == SheetId(sheetOffset) ||
         id == SheetId(sheetFill);
}

// Why a key cannot be kept in the settings file; empty when it can.
std::string NotASetting(int id, std::string_view key) {
  switch (id) {
    case optFrom:
    case optLabels:
    case optCheck:
    case SheetId(sheetFirstLabel):
      return std::string(key) + " belongs to one run: give --" +
             std::string(key) + " on the command line";
    case optProfile:
      return "profile is chosen on the command line; a section is [NAME]";
    case optHelp:
    case optVersion:
      return "unknown setting '" + std::string(key) + "'";
    default:
      return {};
  }
}

// printer and printer-command stand for each other: a line of either
// takes the place of both.
std::string_view KeyGroup(std::string_view key) {
  return key == "printer-command" ? "printer" : key;
}

// The options being settled, and what the checks after them need.
struct Parsing {
  VantrelOptions& options;
  std::vector<std::string> listOptions;  // given, as the user wrote them
  bool sheetGiven = false;
};

// Takes an option other than --printer-command, --from, --labels, --help
// and --version, a flag with any value.
void TakeOption(int opt, const char* value, Parsing& state) {
  VantrelOptions& options = state.options;
  AddressListOptions& list = options.addresses;
  switch (opt) {
    case optDrive:
      AddDrive(options, value);
      break;
    case optPrinter:
      if (*value == '\0') throw UsageProblem{"--printer needs a path"};
      options.printer = value;
      options.printerCommand.clear();  // of the settings
      break;
    case optPrinterTimeout:
      options.printerTimeoutMs = ParseSeconds(value) * 1000;
      break;
    case optProfile:
      if (*value == '\0') throw UsageProblem{"--profile needs a section"};
      options.profile = value;
      break;
    case optAddresses:
      if (*value == '\0') throw UsageProblem{"--addresses needs a file"};
      list.file = value;
      break;
    case optSet:
      if (*value == '\0') throw UsageProblem{"--set needs a picture set"};
      list.pictureSet = value;
      state.listOptions.push_back("--set");
      break;
    case optPicture:
      list.startPicture = WholeNumberArgument("--picture", value, 1, INT16_MAX);
      state.listOptions.push_back("--picture");
      break;
    case optSamePicture:
      list.samePicture = true;
      state.listOptions.push_back("--same-picture");
      break;
    case optCopies:
      list.copies = WholeNumberArgument("--copies", value, 1, maxCopies);
      state.listOptions.push_back("--copies");
      break;
    case optLine:
      if (list.lineTemplates.size() == 7) {
        throw UsageProblem{
            "--line given more than 7 times: a label has at most 7 lines"};
      }
      list.lineTemplates.push_back(value);
      state.listOptions.push_back("--line");
      break;
    case optCode:
      list.code = value;
      // The renderer's box for a sheet takes the code in too.
      options.sheet.code =
          std::string(value).substr(0, std::string_view(value).find(':'));
      state.listOptions.push_back("--code");
      break;
    case optSeparator:
      list.separator = ParseSeparator(value);
      state.listOptions.push_back("--separator");
      break;
    case optPlainLetters:
      // For the list, and for the keys of the full screen.
      options.plainLetters = list.plainLetters = true;
      break;
    case optShorten:
      list.shorten = true;
      state.listOptions.push_back("--shorten");
      break;
    case optWidth:
      // The renderer's box for a sheet takes the lines in too.
      list.lineWidth = options.sheet.lineCharacters = LineWidthArgument(value);
      state.listOptions.push_back("--width");
      break;
    case optPitch:
      list.pitch = options.sheet.pitch = PitchArgument(value);
      state.listOptions.push_back("--pitch");
      break;
    case optCheck:
      list.check = true;
      state.listOptions.push_back("--check");
      break;
    case optQuiet:
      list.quiet = true;
      state.listOptions.push_back("--quiet");
      break;
    default:
      TakeSheetOption(opt - optSheetFirst, value, options.sheet,
                      state.sheetGiven);
      break;
  }
}

// Words between blanks; no quoting.
std::vector<std::string> Words(const std::string& value) {
  std::vector<std::string> words;
  for (size_t pos = 0; pos < value.size();) {
    const size_t start = value.find_first_not_of(" \t", pos);
    if (start == std::string::npos) break;
    const size_t end =
        std::min(value.find_first_of(" \t", start), value.size());
    words.push_back(value.substr(start, end - start));
    pos = end;
  }
  return words;
}

// A flag's value in the file: yes or no.
bool FlagValue(const SettingLine& line) {
  if (line.value == "yes") return true;
  if (line.value == "no") return false;
  throw UsageProblem{line.key + " takes yes or no, not '" + line.value + "'"};
}

// Takes a line of the settings file as its option.
void TakeSetting(const std::vector<option>& table, const SettingLine& line,
                 Parsing& state) {
  const option* entry = OptionNamed(table, line.key);
  if (entry->has_arg == no_argument) {
    if (FlagValue(line)) TakeOption(entry->val, "", state);
  } else if (entry->val == optPrinterCommand) {
    state.options.printer = VantrelOptions().printer;
    state.options.printerCommand = Words(line.value);
  } else {
    TakeOption(entry->val, line.value.c_str(), state);
  }
}

// The settings' lines for this run: those for every run, less the keys
// the profile's section has, then the section's; a drive is taken letter
// by letter.
std::vector<const SettingLine*> LinesOfProfile(const SettingsFile& settings,
                                               const std::string& profile) {
  const std::vector<SettingLine>* section = nullptr;
  if (!profile.empty()) {
    std::string names;
    for (const auto& [name, lines] : settings.sections) {
      if (name == profile) section = &lines;
      names += (names.empty() ? "" : ", ") + name;
    }
    if (!settings.read) {
      throw UsageProblem{
          "--profile " + profile + ": there is no settings file" +
          (settings.path.empty() ? std::string()
                                 : " " + settings.path.string())};
    }
    if (section == nullptr) {
      throw UsageProblem{"--profile " + profile + ": " +
                         settings.path.string() + " has no section [" +
                         profile + "]" +
                         (names.empty() ? " (it has no sections)"
                                        : " (its sections: " + names + ")")};
    }
  }
  std::vector<const SettingLine*> chosen;
  for (const SettingLine& line : settings.common) {
    const bool replaced =
        section != nullptr && line.key != "drive" &&
        std::any_of(section->begin(), section->end(), [&](const auto& own) {
          return KeyGroup(own.key) == KeyGroup(line.key);
        });
    if (!replaced) chosen.push_back(&line);
  }
  if (section != nullptr) {
    for (const SettingLine& line : *section) chosen.push_back(&line);
  }
  return chosen;
}

// An option's value as --check shows it.
std::string ShownValue(const option& entry, const std::string& value) {
  return entry.has_arg == no_argument ? std::string() : value;
}

ParsedOptions Parse(int argc, char* const* argv, const SettingsFile& settings) {
  const std::vector<option> longOptions = OptionTable();
  ParsedOptions parsed;
  VantrelOptions& options = parsed.request;
  if (settings.read) options.settingsFile = settings.path;
  AddressListOptions& list = options.addresses;
  Parsing state{options, {}, false};
  // The keys given on the command line, which the file's lines of the same
  // key give way to, and the drive letters mapped there.
  std::vector<std::string> givenKeys;
  std::string givenDrives;
  // The words of --from and --labels, left out of the resume command.
  std::vector<bool> resumeLeavesOut(static_cast<size_t>(std::max(argc, 0)));
  size_t printerCommandAt = static_cast<size_t>(std::max(argc, 0));
  size_t printerAt = static_cast<size_t>(std::max(argc, 0));
  bool printerJoined = false;
  // '+': no reordering, so the arguments after --printer-command stay its
  // own; the program takes no operands anyway.
  OptionReader reader(argc, argv, "+:", longOptions.data());
  for (bool more = true; more;) {
    const int before = optind == 0 ? 1 : optind;
    const int opt = reader.Next();
    if (opt == -1) break;
    const option* entry = OptionOf(longOptions, opt);
    if (entry == nullptr)
      throw UsageProblem{OptionProblem(opt, reader.Given())};
    const auto leaveOut = [&] {
      for (int i = before; i < optind && i < argc; ++i)
        resumeLeavesOut[static_cast<size_t>(i)] = true;
    };
    givenKeys.emplace_back(KeyGroup(entry->name));
    std::string value = optarg != nullptr ? optarg : "";
    switch (opt) {
      case optPrinter:
        TakeOption(opt, optarg, state);
        options.printerGiven = true;
        // Where its value stands, for a resume that names a new file.
        printerAt = static_cast<size_t>(optind - 1);
        printerJoined = optind - before == 1;
        break;
      case optPrinterCommand:
        if (*optarg == '\0') {
          throw UsageProblem{"--printer-command needs a program"};
        }
        if (options.printerGiven) {
          throw UsageProblem{
              "--printer and --printer-command cannot be combined"};
        }
        printerCommandAt = static_cast<size_t>(before);
        options.printerCommand.assign(argv + optind - 1, argv + argc);
        options.printerCommand.front() = optarg;
        for (size_t i = 1; i < options.printerCommand.size(); ++i) {
          value += " " + options.printerCommand[i];
        }
        optind = argc;
        more = false;
        break;
      case optFrom:
        list.from = WholeNumberArgument("--from", optarg, 1, maxLabels);
        state.listOptions.push_back("--from");
        leaveOut();
        break;
      case optLabels:
        list.labels = ParseLabels(optarg);
        state.listOptions.push_back("--labels");
        leaveOut();
        break;
      case optHelp:
        parsed.action = Action::Help;
        return parsed;
      case optVersion:
        parsed.action = Action::Version;
        return parsed;
      default:
        TakeOption(opt, optarg != nullptr ? optarg : "", state);
        if (opt == optDrive) givenDrives += AsciiUpper(optarg[0]);
        break;
    }
    options.sources.push_back({entry->name, ShownValue(*entry, value), {}});
  }
  if (optind < argc) {
    throw UsageProblem{"unexpected argument '" + std::string(argv[optind]) +
                       "'"};
  }
  // The file's lines, where the command line says nothing of their key: an
  // option of a mailing only in a mailing, a sheet's only on a sheet.
  const std::vector<const SettingLine*> lines =
      LinesOfProfile(settings, options.profile);
  const auto given = [&](const SettingLine& line) {
    if (line.key == "drive") {
      return givenDrives.find(AsciiUpper(line.value[0])) != std::string::npos;
    }
    return std::find(givenKeys.begin(), givenKeys.end(), KeyGroup(line.key)) !=
           givenKeys.end();
  };
  std::vector<std::string> commandLineListOptions = state.listOptions;
  for (int pass = 0; pass < 3; ++pass) {
    for (const SettingLine* line : lines) {
      const option* entry = OptionNamed(longOptions, line->key);
      const int kind = MailingOnly(entry->val) ? 1
                       : SheetOnly(entry->val) ? 2
                                               : 0;
      if (kind != pass || given(*line)) continue;
      if (pass == 1 && list.file.empty()) continue;
      if (pass == 2 && options.sheet.name.empty()) continue;
      TakeSetting(longOptions, *line, state);
      if (entry->has_arg != no_argument || FlagValue(*line)) {
        options.sources.push_back(
            {entry->name, ShownValue(*entry, line->value), line->origin});
      }
    }
  }
  // The sheet's options come after the printer's, as --help has them.
  const auto rank = [&](const OptionSource& source) {
    const option* entry = OptionNamed(longOptions, source.option);
    const long at = entry - longOptions.data();
    return entry->val >= optSheetFirst
               ? (OptionOf(longOptions, optPrinterCommand) -
                  longOptions.data()) *
                         100 +
                     1 + at
               : at * 100;
  };
  std::stable_sort(options.sources.begin(), options.sources.end(),
                   [&](const OptionSource& a, const OptionSource& b) {
                     return rank(a) < rank(b);
                   });
  CheckAddressList(list, commandLineListOptions);
  // A sheet's label is judged once the product is found.
  if (const int most = LineCharactersWithin(stockWidthUnits, list.pitch);
      options.sheet.name.empty() && list.lineWidth > most) {
    throw UsageProblem{"--width " + std::to_string(list.lineWidth) +
                       ": 4-inch label stock holds lines of " +
                       std::to_string(most) + " characters at " +
                       std::string(PitchName(list.pitch))};
  }
  CheckSheetOptions(options.sheet, state.sheetGiven);
  if (options.sheet.name.empty()) {
    // After --printer-command they are the command's own words; one that
    // meant them for us would get the printer bytes on its office printer.
    for (size_t i = 1; i < options.printerCommand.size(); ++i) {
      const std::string& word = options.printerCommand[i];
      if (word == "--sheet" || word.starts_with("--sheet=")) {
        throw UsageProblem{
            "--sheet after --printer-command is the command's own: give "
            "--sheet before --printer-command"};
      }
    }
  } else if (options.printerCommand.empty() &&
             outputs::FileFormatFor(options.printer) == nullptr) {
    std::string sheet = "--sheet";
    for (const OptionSource& source : options.sources) {
      if (source.option == "sheet" && !source.origin.file.empty()) {
        sheet = SourceText(source);
      }
    }
    throw UsageProblem{sheet +
                       " is for --printer NAME.pdf or NAME.png, or a "
                       "--printer-command"};
  }
  if (list.from > 1 && !list.labels.empty()) {
    throw UsageProblem{"--from and --labels cannot be combined"};
  }
  list.resumePrinterAt = static_cast<size_t>(-1);
  for (int i = 0; i < argc; ++i) {
    const auto at = static_cast<size_t>(i);
    if (at == printerCommandAt) list.resumeAt = list.resumeWords.size();
    if (at == printerAt) list.resumePrinterAt = list.resumeWords.size();
    if (!resumeLeavesOut[at]) list.resumeWords.emplace_back(argv[i]);
  }
  list.resumePrinterJoined = printerJoined;
  if (list.resumePrinterAt > list.resumeWords.size()) {
    list.resumePrinterAt = list.resumeWords.size();
  }
  if (printerCommandAt >= static_cast<size_t>(std::max(argc, 0)))
    list.resumeAt = list.resumeWords.size();
  return parsed;
}

// Why a settings file whose name is there cannot be read.
std::string ReadProblem(const fs::path& path, const FileRead& read) {
  struct stat st;
  if (read.failure == FileRead::Failure::NotAFile &&
      stat(path.c_str(), &st) == 0) {
    const char* kind = S_ISDIR(st.st_mode)    ? "a folder"
                       : S_ISFIFO(st.st_mode) ? "a FIFO"
                       : S_ISSOCK(st.st_mode) ? "a socket"
                                              : "a device";
    return std::string(kind) + ", not a regular file";
  }
  std::error_code error;
  if (read.failure == FileRead::Failure::System && read.error == ENOENT) {
    const fs::path target = fs::read_symlink(path, error);
    if (!error) {
      return "a symbolic link to " + target.string() + ", which is not there";
    }
  }
  return read.Reason();
}

// A value beginning with ~/ under home.
std::string UnderHome(const std::string& value, const char* home) {
  if (home != nullptr && *home != '\0' && value.starts_with("~/")) {
    return (fs::path(home) / value.substr(2)).string();
  }
  return value;
}

}  // namespace

ParsedOptions ParseVantrelOptions(int argc, char* const* argv,
                                  const SettingsFile& settings) {
  return CatchUsageProblem<VantrelOptions>(
      [&] { return Parse(argc, argv, settings); });
}

fs::path SettingsPath(const char* configHome, const char* home) {
  // A relative XDG_CONFIG_HOME is to be ignored.
  if (configHome != nullptr && *configHome == '/')
    return fs::path(configHome) / "vantrel" / "settings";
  if (home != nullptr && *home != '\0')
    return fs::path(home) / ".config" / "vantrel" / "settings";
  return {};
}

std::string ReadSettings(const fs::path& path, const char* home,
                         SettingsFile& settings) {
  settings.path = path;
  if (path.empty()) return {};
  // Only a name that is not there at all is no settings: one there that
  // cannot be read as a file (a folder, a link that leads nowhere or round
  // in a loop) would have the program start without the user's printer.
  struct stat name;
  if (lstat(path.c_str(), &name) != 0) {
    if (errno == ENOENT) return {};
    return path.string() + ": cannot be read: " + std::strerror(errno);
  }
  // A FIFO or a device in its place would hold the start up for ever.
  constexpr uint64_t mostSettingsBytes = 1 << 20;
  std::string text;
  const FileRead read = ReadWholeFile(path, mostSettingsBytes, text);
  if (!read.ok()) {
    return path.string() + ": cannot be read: " + ReadProblem(path, read);
  }
  settings.read = true;
  const std::vector<option> table = OptionTable();
  // Where --check says the lines are from: the home folder as ~.
  std::string shown = path.string();
  if (home != nullptr && *home != '\0') {
    const std::string folder = fs::path(home).lexically_normal().string();
    const std::string under = folder.ends_with('/') ? folder : folder + "/";
    if (shown.starts_with(under)) shown = "~/" + shown.substr(under.size());
  }
  // Each part's lines are checked as options of their own, so that a
  // value is judged as its option would judge it, and a key given twice
  // is seen.
  VantrelOptions scratch;
  Parsing checking{scratch, {}, false};
  std::vector<std::pair<std::string, long>> keysSeen;  // in this part
  std::vector<SettingLine>* part = &settings.common;
  std::string section;
  std::istringstream in(text);
  std::string line;
  for (long number = 1; std::getline(in, line); ++number) {
    const std::string where =
        path.string() + ":" + std::to_string(number) + ": ";
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const auto trimmed = [](std::string_view text) {
      const size_t start = text.find_first_not_of(" \t");
      if (start == std::string_view::npos) return std::string();
      return std::string(
          text.substr(start, text.find_last_not_of(" \t") + 1 - start));
    };
    const std::string whole = trimmed(line);
    if (whole.empty() || whole[0] == '#') continue;
    if (whole[0] == '[') {
      const std::string inner = whole.substr(1, whole.size() - 1);
      const bool closed = whole.size() > 1 && whole.back() == ']';
      section = closed ? trimmed(inner.substr(0, inner.size() - 1)) : "";
      const bool named =
          !section.empty() &&
          std::all_of(section.begin(), section.end(), [](char c) {
            return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
                   (c >= 'A' && c <= 'Z') || c == '-' || c == '_' || c == '.';
          });
      if (!closed || !named) {
        return where + "a section is [NAME], NAME letters, digits, - _ or .";
      }
      for (const auto& [name, lines] : settings.sections) {
        if (name == section) {
          return where + "section [" + section + "] given twice";
        }
      }
      settings.sections.emplace_back(section, std::vector<SettingLine>{});
      part = &settings.sections.back().second;
      scratch = VantrelOptions();
      checking.listOptions.clear();
      checking.sheetGiven = false;
      keysSeen.clear();
      continue;
    }
    const size_t equals = line.find('=');
    if (equals == std::string::npos) {
      return where + "expected key = value";
    }
    const std::string key = trimmed(std::string_view(line).substr(0, equals));
    std::string value =
        UnderHome(trimmed(std::string_view(line).substr(equals + 1)), home);
    const option* entry = OptionNamed(table, key);
    if (entry == nullptr) {
      return where + "unknown setting '" + key +
             "' (a setting is one of the long options of vantrel --help, "
             "as in printer-timeout = 30)";
    }
    if (const std::string why = NotASetting(entry->val, key); !why.empty()) {
      return where + why;
    }
    if (value.empty()) return where + key + " has no value";
    if (key != "drive" && key != "line") {
      for (const auto& [seen, at] : keysSeen) {
        if (KeyGroup(seen) != KeyGroup(key)) continue;
        if (KeyGroup(key) == "printer") {
          return where + "printer and printer-command set twice or both";
        }
        return where + key + " set twice (first on line " + std::to_string(at) +
               ")";
      }
      keysSeen.emplace_back(key, number);
    }
    if (key == "drive") {
      const size_t inner = value.find('=');
      if (inner != std::string::npos) {
        value = trimmed(value.substr(0, inner)) + "=" +
                UnderHome(trimmed(value.substr(inner + 1)), home);
      }
    }
    SettingLine setting{key, value, {shown, number, section}};
    try {
      TakeSetting(table, setting, checking);
    } catch (const UsageProblem& wrong) {
      return where + wrong.message;
    }
    part->push_back(std::move(setting));
  }
  return {};
}

std::string SourceText(const OptionSource& source) {
  const OptionOrigin& origin = source.origin;
  return source.option + (source.value.empty() ? "" : " " + source.value) +
         (origin.file.empty()
              ? " (from the command line)"
              : " (from " + origin.file + ":" + std::to_string(origin.line) +
                    (origin.section.empty() ? ""
                                            : ", [" + origin.section + "]") +
                    ")");
}

void PrintVantrelHelp(std::ostream& out) {
  out <<
      R"(Usage: vantrel [OPTION]...
  or:  vantrel --addresses FILE --set SET [OPTION]...
Print address labels, each with a small picture, on a 9-pin ESC/P
dot-matrix printer. Runs full screen on a terminal of at least 80 x 25;
with --addresses, prints the labels of an address list without a screen.

      --drive X=DIR    use the directory DIR as drive X: (may be repeated);
                         a directory that is missing or cannot be read is
                         a drive that is not ready; without it A: holds
                         the sample pictures and C: is the current
                         directory, the default drive
      --printer PATH   send the printer output to PATH, a file (appended
                         to) or a printer device; default LPT1.PRN in the
                         current directory; a new file NAME.pdf or
                         NAME.png gets the run rendered as pages instead
      --printer-timeout SECONDS
                       how long the printer may take no bytes before a
                         device time-out is reported (default 10)
      --printer-command PROGRAM [ARG]...
                       give the whole printer output of the run to
                         PROGRAM (a print spooler) when the program
                         ends, started without a shell; every argument
                         after it goes to PROGRAM, so this option
                         comes last; with --sheet PROGRAM gets the PDF
)";
  PrintSheetHelp(out);
  out << R"(                       (--sheet: for --printer NAME.pdf or NAME.png,
                         or a --printer-command given after it)
      --profile SECTION
                       take the options of [SECTION] of the settings
                         file too
      --help           display this help and exit
      --version        output version information and exit

Address lists:
      --addresses FILE one label for each address in FILE (- for standard
                         input): blocks of up to 7 lines with a blank line
                         between addresses (lines beginning with # left
                         out), or, with --line, CSV or TSV with a header row
      --set SET        the picture set, named as on the selection screen:
                         X:NAME.DAT or X:\DIR\NAME.SHP on a drive of
                         --drive (NAME.DAT alone is on C:), or a path
                         with a / to the file itself; its companion file
                         must be there
      --picture N      the first label's picture (default 1)
      --same-picture   the same picture on every label; else each label
                         takes the next picture, after the last the first
      --copies N       print each address N times (default 1)
      --from N         start at label N, counted after copies, with the
                         picture it has in the whole run: the value a
                         stopped run tells you to resume with
      --labels LIST    only the labels of LIST, as in 5,7-9, counted and
                         pictured as --from counts them
      --line TEMPLATE  a line of the label from the columns of a CSV or
                         TSV list, as in '{first} {last}'; up to 7 times,
                         once a line; lines that come out empty are
                         closed up
      --code TYPE:TEMPLATE
                       a code on each label, its data from the columns
                         as in --line, as in qr:'https://club.example/m/{id}':
                         TYPE qr or datamatrix in the picture's place (no
                         --set needed), or code128, imb, rm4scc, mailmark,
                         kix or auspost above the text
      --separator SEP  the separator of the table's fields: , or ; or tab
                         (default: a tab when the header's first line has
                         one, a semicolon when it has semicolons and no
                         comma, else a comma)
      --width N        lines of up to N characters (default 22): 4-inch
                         stock holds 28 of pica, 35 of elite, 52 of
                         condensed; a --sheet what its label holds
      --pitch PITCH    pica (10 an inch, the default), elite (12) or
                         condensed (17, struck twice: a 9-pin printer
                         cannot emphasize it)
      --plain-letters  spell accented Latin letters in plain letters
                         (an accented e as e, the umlauts as ae oe ue,
                         sharp s as ss) instead of printing them; on
                         the full screen, such letters typed are spelled
                         so in the field
      --shorten        fit lines longer than --width: given names
                         of a first line become initials, then address
                         words shrink (Street to St); --check shows each
                         line changed
      --check          check the list and show each label's number,
                         picture and lines; send nothing
      --quiet          no progress line on a terminal
The whole list is checked before anything is printed; every problem is
shown as FILE:LINE: and nothing is printed. A printer that fails is tried
again for the printer time-out, then the run stops and its last line says
the command that resumes it.

Settings: the options may be kept in $XDG_CONFIG_HOME/vantrel/settings
(~/.config/vantrel/settings), one 'key = value' a line, the key an option's
name (a flag's value yes or no; not from, labels, first-label or check); the
lines before any [SECTION] are for every run, a section's for --profile.
Options given override them; --check names where each came from.

Exit status: 0 when the program ends or all labels are sent, 1 when it
cannot run here, its printer output could not be completed, or the address
list or picture set is refused, 2 for a wrong option or a printer file
that the run reads, 3 when the printer kept failing in an address-list run,
128 + n when ended by signal n.
)";
}

bool NamesThisTerminal(const fs::path& path, int screenFd) {
  struct stat printer, screen;
  if (stat(path.c_str(), &printer) != 0 || !S_ISCHR(printer.st_mode)) {
    return false;
  }
  // /dev/tty is every process's own terminal.
  if (printer.st_rdev == makedev(5, 0)) return true;
  return fstat(screenFd, &screen) == 0 && S_ISCHR(screen.st_mode) &&
         printer.st_rdev == screen.st_rdev;
}

fs::path SamplePictures(const fs::path& program,
                        const std::vector<fs::path>& builtFor) {
  std::vector<fs::path> candidates;
  if (!program.empty()) {
    const fs::path folder = program.parent_path();
    candidates.push_back(folder / "pictures");
    candidates.push_back(folder.parent_path() / "share" / "vantrel" /
                         "pictures");
  }
  candidates.insert(candidates.end(), builtFor.begin(), builtFor.end());
  std::error_code error;
  for (const fs::path& candidate : candidates) {
    if (fs::is_directory(candidate, error)) return candidate;
  }
  return candidates.empty() ? fs::path() : candidates.back();
}

}  // namespace vantrel::cli
