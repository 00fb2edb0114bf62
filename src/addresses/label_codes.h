// A code on each label of a mailing: --code TYPE:TEMPLATE, the code's data
// filled from the row as a line is, checked before anything is sent, and
// printed in the picture's place.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "codes/symbols.h"
#include "printing/print_run.h"

namespace vantrel {

struct CodeOption {
  std::optional<CodeType> type;
  std::string dataTemplate;
  std::string problem;  // why the option cannot be used
};

// "qr:https://club.example/m/{id}".
CodeOption ParseCodeOption(std::string_view option);

// Why data cannot be printed as a code of type on a label, or nothing.
std::string LabelCodeProblem(CodeType type, std::string_view data);

// The label's band graphics with the code; data must have passed
// LabelCodeProblem (else the bands are blank).
BandGraphics CodeGraphics(CodeType type, std::string_view data);

}  // namespace vantrel
