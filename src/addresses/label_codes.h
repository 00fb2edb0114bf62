// A code on each label of a mailing: --code TYPE:TEMPLATE, the code's data
// filled from the row as a line is, checked before anything is sent, and
// printed in the picture's place (QR code, Data Matrix) or in the text
// column above the first line (Code 128, the postal 4-state codes).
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

// The dot rows above the first of lineCount lines, where a code in the
// text column goes.
int RoomAboveLines(int lineCount);

// Why a code of type can never be printed on labels of lineCount lines,
// whatever its data, or nothing.
std::string CodeRoomProblem(CodeType type, int lineCount);

// Why data cannot be printed as a code of type on a label of lineCount
// lines, or nothing.
std::string LabelCodeProblem(CodeType type, std::string_view data,
                             int lineCount = labelLineCount);

// The label's band graphics with the code; data must have passed
// LabelCodeProblem (else the bands are blank).
BandGraphics CodeGraphics(CodeType type, std::string_view data);

// The label's line graphics with a code of the text column; data must
// have passed LabelCodeProblem for lineCount (else there are none).
LineGraphics CodeLineGraphics(CodeType type, std::string_view data,
                              int lineCount);

}  // namespace vantrel
