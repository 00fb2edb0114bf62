#include "addresses/label_codes.h"

#include <algorithm>
#include <vector>

#include "addresses/address_list.h"
#include "codes/label_dots.h"
#include "codes/text_column.h"
#include "platform/label_format.h"

namespace vantrel {

namespace {

std::string TypeList() {
  std::string list;
  for (const CodeKind& kind : CodeKinds()) {
    if (!list.empty()) list += ", ";
    list += kind.name;
  }
  return list;
}

std::optional<PictureCode> Laid(CodeType type, std::string_view data,
                                std::string* problem) {
  const Encoded encoded = EncodeSymbol(type, data, MostModulesInPicture(type));
  if (!encoded.symbol) {
    if (problem) *problem = encoded.problem;
    return std::nullopt;
  }
  std::optional<PictureCode> code = CodeInPicture(*encoded.symbol);
  if (!code && problem) {
    *problem = "the " + std::string(KindOf(type).title) + " of " +
               std::to_string(encoded.symbol->modules.columns) +
               " modules does not fit in the picture's place";
  }
  return code;
}

std::optional<TextColumnCode> LaidInColumn(CodeType type, std::string_view data,
                                           int lineCount,
                                           std::string* problem) {
  const Encoded encoded = EncodeSymbol(type, data);
  if (!encoded.symbol) {
    if (problem) *problem = encoded.problem;
    return std::nullopt;
  }
  return CodeInTextColumn(*encoded.symbol, RoomAboveLines(lineCount), problem);
}

}  // namespace

int RoomAboveLines(int lineCount) {
  PrinterSettings settings;
  FillTables(settings);
  const int n = std::clamp(lineCount, 1, static_cast<int>(mostLabelLines));
  return RowsAboveText(settings.linePlacement[1][n]);
}

std::string CodeRoomProblem(CodeType type, int lineCount) {
  const CodeKind& kind = KindOf(type);
  if (kind.shape != CodeShape::FourState) return {};
  const int needed = FullBarPins(type);
  const int room = RoomAboveLines(lineCount);
  if (needed <= room) return {};
  std::vector<int> fitting;
  for (int n = 1; n <= mostLabelLines; ++n) {
    if (RoomAboveLines(n) >= needed) fitting.push_back(n);
  }
  std::string counts;
  for (size_t i = 0; i < fitting.size(); ++i) {
    counts += (i == 0                    ? ""
               : i + 1 == fitting.size() ? " or "
                                         : ", ") +
              std::to_string(fitting[i]);
  }
  return "--code " + std::string(kind.name) + ": the " +
         std::string(kind.title) + " needs " + std::to_string(needed) +
         " dot rows above the label's first line, and labels of " +
         std::to_string(lineCount) + " lines leave " + std::to_string(room) +
         (counts.empty() ? std::string()
                         : "; it fits labels of " + counts + " lines");
}

CodeOption ParseCodeOption(std::string_view option) {
  CodeOption parsed;
  const size_t colon = option.find(':');
  const std::string_view name =
      option.substr(0, colon == std::string_view::npos ? 0 : colon);
  parsed.type = CodeTypeNamed(name);
  if (!parsed.type) {
    parsed.problem = "--code '" + std::string(option) +
                     "': expected TYPE:TEMPLATE, TYPE one of " + TypeList();
    return parsed;
  }
  parsed.dataTemplate = option.substr(colon + 1);
  if (parsed.dataTemplate.empty()) {
    parsed.problem = "--code " + std::string(name) + ": the template is empty";
  } else {
    parsed.problem = TemplateProblem(parsed.dataTemplate, "--code");
  }
  if (!parsed.problem.empty()) parsed.type.reset();
  return parsed;
}

std::string LabelCodeProblem(CodeType type, std::string_view data,
                             int lineCount) {
  std::string problem;
  if (KindOf(type).shape == CodeShape::Matrix) {
    Laid(type, data, &problem);
  } else {
    LaidInColumn(type, data, lineCount, &problem);
  }
  return problem;
}

BandGraphics CodeGraphics(CodeType type, std::string_view data) {
  BandGraphics graphics;
  if (std::optional<PictureCode> code = Laid(type, data, nullptr)) {
    for (size_t band = 0; band < graphics.size(); ++band) {
      graphics[band] = std::move(code->bands[band]);
    }
  }
  return graphics;
}

}  // namespace vantrel

namespace vantrel {

LineGraphics CodeLineGraphics(CodeType type, std::string_view data,
                              int lineCount) {
  LineGraphics graphics;
  const std::optional<TextColumnCode> code =
      LaidInColumn(type, data, lineCount, nullptr);
  if (!code) return graphics;
  for (int line = 0; line < labelLinesAbove; ++line) {
    graphics.above[static_cast<size_t>(line)] = CodeLineImage(*code, line);
  }
  return graphics;
}

}  // namespace vantrel
