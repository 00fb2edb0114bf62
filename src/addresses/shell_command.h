// The command a stopped mailing tells the user to paste: every word quoted
// so that the shell hands the program exactly its bytes again.
#pragma once

#include <string>
#include <vector>

namespace vantrel {

// words as one line for bash, zsh or ksh. A word with a byte that would not
// show as itself on a terminal (a control, C1 in UTF-8 or raw, a byte of no
// valid UTF-8 character) is written $'...' with that byte escaped; every
// other word as the printer reports write it. The line holds no byte that
// the messages' filter for the terminal changes.
std::string ShellCommandLine(const std::vector<std::string>& words);

}  // namespace vantrel
