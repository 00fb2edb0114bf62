// The command line of vantrel-pictures: a verb (list, show, export,
// import), its operands and GNU long options.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli/command_line.h"
#include "pictures/tool.h"

namespace vantrel::cli {

using PicturesOptions = ParsedCommandLine<pictures::PicturesCommand>;

// arguments: the command line without the program's name.
PicturesOptions ParsePicturesOptions(const std::vector<std::string>& arguments);

// The text of --help.
std::string_view PicturesHelp();

}  // namespace vantrel::cli
