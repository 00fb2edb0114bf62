// The command line of vantrel-pictures: a verb (list, show, export,
// import), its operands and GNU long options.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "pictures/tool.h"

namespace vantrel::cli {

enum class PicturesAction { Run, Help, Version, Usage };

struct PicturesOptions {
  PicturesAction action = PicturesAction::Run;
  pictures::PicturesCommand command;
  std::string problem;  // for Usage: what is wrong, for the usage error
};

// arguments: the command line without the program's name.
PicturesOptions ParsePicturesOptions(const std::vector<std::string>& arguments);

// The text of --help.
std::string_view PicturesHelp();

}  // namespace vantrel::cli
