/*
 * Reads numbers and options strictly and turns what goes wrong into one-line messages. A parser
 * loops over OptionReader::Next, which wraps getopt_long and its global state, and passes a result
 * it does not know to OptionProblem along with Given. Since optind and optopt are shared by the
 * whole process, two readers cannot be used in turns, and OptionProblem must run before the next
 * call of getopt_long.
 */
#include "cli/command_line.h"

#include <getopt.h>

#include <charconv>
#include <cstdlib>
#include <iostream>

namespace vantrel::cli {

std::optional<long long> WholeNumber(std::string_view text, long long low,
                                     long long high) {
  long long value = 0;
  const char* const last = text.data() + text.size();
  const auto [end, error] = std::from_chars(text.data(), last, value);
  // from_chars stops at the first character that does not fit, so 12x leaves end short of last;
  // empty text and a number beyond 64 bits come back as an error.
  if (error != std::errc{} || end != last || value < low || value > high) {
    return std::nullopt;
  }
  return value;
}

long long WholeNumberArgument(std::string_view what, std::string_view text,
                              long long low, long long high,
                              std::string_view expected) {
  const std::optional<long long> value = WholeNumber(text, low, high);
  if (value) return *value;
  const std::string wanted =
      expected.empty() ? "a whole number from " + std::to_string(low) + " to " +
                             std::to_string(high)
                       : std::string(expected);
  throw UsageProblem{"invalid " + std::string(what) + " '" + std::string(text) +
                     "' (expected " + wanted + ")"};
}

std::string OptionProblem(int result, std::string_view given) {
  const std::string name(given.substr(0, given.find('=')));
  if (result == ':') return "option '" + name + "' requires an argument";
  // optopt is 0 for an unknown long option, its value for a known one.
  if (given.starts_with("--") && given.find('=') != std::string_view::npos &&
      optopt != 0) {
    return "option '" + name + "' doesn't allow an argument";
  }
  return "unrecognized option '" + std::string(given) + "'";
}

OptionReader::OptionReader(int argc, char* const* argv,
                           const char* shortOptions, const option* longOptions)
    : argc_(argc),
      argv_(argv),
      shortOptions_(shortOptions),
      longOptions_(longOptions) {
  opterr = 0;
  optind = 0;  // glibc's full reset
}

int OptionReader::Next() {
  // optind is 0 only before the first call, when argument 1 comes next.
  const int next = optind == 0 ? 1 : optind;
  // This call moves optind on, so next had to be read before it.
  const int result =
      getopt_long(argc_, argv_, shortOptions_, longOptions_, nullptr);
  given_ = result != -1 && next < argc_ ? argv_[next] : "";
  return result;
}

void UsageError(std::string_view program, std::string_view message) {
  std::cerr << program << ": " << Printable(message) << "\n"
            << "Try '" << program << " --help' for more information.\n";
  // std::exit does not unwind the stack, so locals of the callers are not destroyed.
  std::exit(exitUsage);
}

void PrintVersion(std::string_view program) {
  std::cout << program << " (Vantrel) " << VANTREL_VERSION << "\n";
}

}  // namespace vantrel::cli
