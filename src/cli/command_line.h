// What every Vantrel command shares on its command line: GNU long options,
// --help and --version on standard output with exit 0, a usage error on
// standard error with exit 2, and messages that cannot act on the terminal.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/printable.h"

struct option;  // <getopt.h>

namespace vantrel::cli {

constexpr int exitOk = 0;
constexpr int exitTrouble = 1;  // the command cannot do its work here
constexpr int exitUsage = 2;    // a wrong option or argument

// The one filter for messages, for the commands' use.
using vantrel::Printable;

// A wrong option or argument. The parsers' helpers throw it and each
// parser catches it once, so a parser never exits and its caller reports.
struct UsageProblem {
  std::string message;
};

// What a command line asks for.
enum class Action { Run, Help, Version };

// A command line parsed: the action with, for Run, what to do; or, when
// usageError is not empty, why it is wrong.
template <typename Request>
struct ParsedCommandLine {
  Action action = Action::Run;
  Request request;
  std::string usageError;
};

// parse() as a ParsedCommandLine; a UsageProblem it throws becomes the
// usageError of a result that asks for nothing else.
template <typename Request, typename Parse>
ParsedCommandLine<Request> CatchUsageProblem(Parse parse) {
  try {
    return parse();
  } catch (const UsageProblem& problem) {
    ParsedCommandLine<Request> parsed;
    parsed.usageError = problem.message;
    return parsed;
  }
}

// text as a whole number from low to high (64 bits), with nothing before
// or after it; nothing when it is not one.
std::optional<long long> WholeNumber(std::string_view text, long long low,
                                     long long high);
// The same for the argument of an option: throws UsageProblem "invalid
// WHAT 'TEXT' (expected EXPECTED)", EXPECTED being "a whole number from LOW
// to HIGH" unless given.
long long WholeNumberArgument(std::string_view what, std::string_view text,
                              long long low, long long high,
                              std::string_view expected = {});

// The usage error for what getopt_long returned as no option of ours
// (':' for a missing argument, '?' for the rest), given the argument as
// typed.
std::string OptionProblem(int result, std::string_view given);

// getopt_long over a whole command line, started afresh for each reader
// (so a parser can run again, as the tests do) and with our own messages
// instead of getopt's, which would name argv[0].
class OptionReader {
 public:
  OptionReader(int argc, char* const* argv, const char* shortOptions,
               const option* longOptions);
  OptionReader(const OptionReader&) = delete;
  OptionReader& operator=(const OptionReader&) = delete;

  // What getopt_long returns next; -1 at the end.
  int Next();
  // The argument as typed that gave the last result, for usage errors.
  const std::string& Given() const { return given_; }

 private:
  int argc_;
  char* const* argv_;
  const char* shortOptions_;
  const option* longOptions_;
  std::string given_;
};

// "PROGRAM: message" and the --help hint on standard error; exits 2.
[[noreturn]] void UsageError(std::string_view program,
                             std::string_view message);

// "PROGRAM (Vantrel) VERSION" on standard output.
void PrintVersion(std::string_view program);

}  // namespace vantrel::cli
