#include "cli/sheet_options.h"

#include <optional>
#include <ostream>
#include <string>

#include "cli/command_line.h"
#include "platform/decimal.h"

namespace vantrel::cli {

namespace {

// Millimetres, negative too, within a page's reach.
double OffsetMm(std::string_view text, std::string_view given) {
  const std::optional<double> value = DecimalFromText(text);
  if (!value || !(*value >= -100 && *value <= 100)) {
    throw UsageProblem{"invalid offset '" + std::string(given) +
                       "' (expected X,Y in millimetres from -100 to 100)"};
  }
  return *value;
}

}  // namespace

void AddSheetOptions(int firstId, std::vector<option>& table) {
  table.insert(
      table.end(),
      {{"sheet", required_argument, nullptr, firstId + sheetName},
       {"first-label", required_argument, nullptr, firstId + sheetFirstLabel},
       {"outline", no_argument, nullptr, firstId + sheetOutline},
       {"offset", required_argument, nullptr, firstId + sheetOffset},
       {"fill", no_argument, nullptr, firstId + sheetFill},
       {nullptr, 0, nullptr, 0}});
}

void TakeSheetOption(int which, const char* argument,
                     outputs::SheetRequest& sheet, bool& given) {
  switch (which) {
    case sheetName:
      if (*argument == '\0') throw UsageProblem{"the sheet name is empty"};
      sheet.name = argument;
      return;
    case sheetFirstLabel:
      sheet.firstLabel = static_cast<int>(
          WholeNumberArgument("first label", argument, 1, 1000));
      break;
    case sheetOutline:
      sheet.outline = true;
      break;
    case sheetFill:
      sheet.fill = true;
      break;
    case sheetOffset: {
      const std::string_view text(argument);
      const size_t comma = text.find(',');
      if (comma == std::string_view::npos) {
        throw UsageProblem{"invalid offset '" + std::string(text) +
                           "' (expected X,Y in millimetres from -100 to 100)"};
      }
      sheet.offsetXMm = OffsetMm(text.substr(0, comma), text);
      sheet.offsetYMm = OffsetMm(text.substr(comma + 1), text);
      break;
    }
    default:
      return;
  }
  given = true;
}

void CheckSheetOptions(const outputs::SheetRequest& sheet, bool given) {
  if (given && sheet.name.empty()) {
    throw UsageProblem{
        "--first-label, --outline, --offset and --fill are for a --sheet"};
  }
}

int LineWidthArgument(std::string_view argument) {
  // A band line stays within the printer channel's 255 bytes.
  return static_cast<int>(WholeNumberArgument("--width", argument, 1, 150));
}

LabelPitch PitchArgument(std::string_view argument) {
  if (const std::optional<LabelPitch> pitch = PitchNamed(argument)) {
    return *pitch;
  }
  throw UsageProblem{"invalid pitch '" + std::string(argument) +
                     "' (pica, elite or condensed)"};
}

std::vector<std::string> SheetArguments(const outputs::SheetRequest& sheet) {
  if (sheet.name.empty()) return {};
  std::vector<std::string> words = {"--sheet", sheet.name};
  if (sheet.firstLabel != 1) {
    words.insert(words.end(),
                 {"--first-label", std::to_string(sheet.firstLabel)});
  }
  if (sheet.outline) words.emplace_back("--outline");
  if (sheet.fill) words.emplace_back("--fill");
  if (sheet.lineCharacters != defaultLineCharacters) {
    words.insert(words.end(),
                 {"--width", std::to_string(sheet.lineCharacters)});
  }
  if (sheet.pitch != LabelPitch::pica) {
    words.insert(words.end(), {"--pitch", std::string(PitchName(sheet.pitch))});
  }
  if (!sheet.code.empty()) words.insert(words.end(), {"--code", sheet.code});
  if (sheet.offsetXMm != 0 || sheet.offsetYMm != 0) {
    // The shortest text that reads back as the same numbers.
    words.insert(words.end(), {"--offset", DecimalText(sheet.offsetXMm) + "," +
                                               DecimalText(sheet.offsetYMm)});
  }
  return words;
}

void PrintSheetHelp(std::ostream& out) {
  out << R"(      --sheet NAME     put the labels on the labels of a sheet product
                         (a part such as 5160, or brand and part such as
                         "Avery L7163"), scaled to fit, at least 60 %
      --first-label N  start on label N of the first sheet (default 1)
      --outline        draw each label's edge, for a trial on plain paper
      --fill           enlarge the labels to fill the sheet's labels
                         (by default they are never enlarged)
      --offset X,Y     move everything on the page X mm right and Y mm
                         down (negative: left and up)
)";
}

}  // namespace vantrel::cli
