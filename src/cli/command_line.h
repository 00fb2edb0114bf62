// What every Vantrel command shares on its command line: GNU long options,
// --help and --version on standard output with exit 0, a usage error on
// standard error with exit 2, and messages that cannot act on the terminal.
#pragma once

#include <string>
#include <string_view>

namespace vantrel::cli {

constexpr int exitOk = 0;
constexpr int exitTrouble = 1;  // the command cannot do its work here
constexpr int exitUsage = 2;    // a wrong option or argument

// text with every control byte (C0, DEL and C1, raw or as UTF-8) shown as
// '?': a file name or argument must not act on the user's terminal.
std::string Printable(std::string_view text);

// The usage error for what getopt_long returned as no option of ours
// (':' for a missing argument, '?' for the rest), given the argument as
// typed.
std::string OptionProblem(int result, std::string_view given);

// "PROGRAM: message" and the --help hint on standard error; exits 2.
[[noreturn]] void UsageError(std::string_view program,
                             std::string_view message);

// "PROGRAM (Vantrel) VERSION" on standard output.
void PrintVersion(std::string_view program);

}  // namespace vantrel::cli
