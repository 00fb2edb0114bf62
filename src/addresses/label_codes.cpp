#include "addresses/label_codes.h"

#include "addresses/address_list.h"
#include "codes/label_dots.h"

namespace vantrel {

namespace {

std::string TypeList(bool printed) {
  std::string list;
  for (const CodeKind& kind : CodeKinds()) {
    if ((kind.shape == CodeShape::Matrix) != printed) continue;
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

}  // namespace

CodeOption ParseCodeOption(std::string_view option) {
  CodeOption parsed;
  const size_t colon = option.find(':');
  const std::string_view name =
      option.substr(0, colon == std::string_view::npos ? 0 : colon);
  parsed.type = CodeTypeNamed(name);
  if (!parsed.type) {
    parsed.problem = "--code '" + std::string(option) +
                     "': expected TYPE:TEMPLATE, TYPE one of " + TypeList(true);
    return parsed;
  }
  if (KindOf(*parsed.type).shape != CodeShape::Matrix) {
    parsed.problem = "--code " + std::string(name) + ": only " +
                     TypeList(true) +
                     " print on a label, in the picture's place";
    parsed.type.reset();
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

std::string LabelCodeProblem(CodeType type, std::string_view data) {
  std::string problem;
  Laid(type, data, &problem);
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
