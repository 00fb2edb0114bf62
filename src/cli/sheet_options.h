// The label-sheet options that vantrel-render and vantrel share: --sheet,
// --first-label, --outline, --offset and --fill, each settled into a
// SheetRequest.
#pragma once

#include <getopt.h>

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "outputs/sheet_request.h"

namespace vantrel::cli {

// Appends their long options, ids from firstId on, and the zero entry
// that ends a getopt table.
enum SheetOption {
  sheetName,
  sheetFirstLabel,
  sheetOutline,
  sheetOffset,
  sheetFill
};
constexpr int sheetOptionCount = sheetFill + 1;
void AddSheetOptions(int firstId, std::vector<option>& table);

// Takes the option id - firstId with its argument; throws UsageProblem.
void TakeSheetOption(int which, const char* argument,
                     outputs::SheetRequest& sheet, bool& given);

// --first-label, --outline, --offset and --fill need a --sheet; the problem is
// thrown as a UsageProblem.
void CheckSheetOptions(const outputs::SheetRequest& sheet, bool given);

// --width N and --pitch NAME, the characters of a label's lines and their
// pitch; throw UsageProblem.
int LineWidthArgument(std::string_view argument);
LabelPitch PitchArgument(std::string_view argument);

// The request as vantrel-render's options, for a renderer of its own.
std::vector<std::string> SheetArguments(const outputs::SheetRequest& sheet);

// The options' lines in --help.
void PrintSheetHelp(std::ostream& out);

}  // namespace vantrel::cli
