// vantrel-queue: what the print system says of a queue, in report lines
// for vantrel, which starts it before a run that prints through lp or lpr.
// It is a program of its own so that vantrel never loads libcups (and the
// libraries that come with it) for a run that prints elsewhere.
#include <getopt.h>

#include <iostream>
#include <string>

#include "cli/command_line.h"
#include "queues/cups/ask_queue.h"
#include "queues/queue_facts.h"

namespace {

using vantrel::cli::exitOk;
using vantrel::cli::exitTrouble;
using vantrel::cli::exitUsage;

constexpr const char* program = "vantrel-queue";

enum OptionId { optServer = 256, optTimeout, optHelp, optVersion };

void PrintHelp() {
  std::cout
      << "Usage: vantrel-queue [--server SERVER] [--timeout SECONDS] [QUEUE]\n"
         "What the print system says of QUEUE (default: the default "
         "destination):\na line QUEUE: answer=... name=... make-and-model=... "
         "and a line\nFORMAT: type=... for each document format it takes.\n\n"
         "      --server SERVER    the scheduler: host[:port] or a socket's "
         "path\n"
         "      --timeout SECONDS  how long each request may take (default "
         "10)\n"
         "      --help             display this help and exit\n"
         "      --version          output version information and exit\n";
}

}  // namespace

int main(int argc, char** argv) {
  const option longOptions[] = {
      {"server", required_argument, nullptr, optServer},
      {"timeout", required_argument, nullptr, optTimeout},
      {"help", no_argument, nullptr, optHelp},
      {"version", no_argument, nullptr, optVersion},
      {nullptr, 0, nullptr, 0},
  };
  std::string server;
  long long timeoutSeconds = 10;
  try {
    vantrel::cli::OptionReader reader(argc, argv, ":", longOptions);
    for (int opt = reader.Next(); opt != -1; opt = reader.Next()) {
      switch (opt) {
        case optServer:
          server = optarg;
          break;
        case optTimeout:
          timeoutSeconds =
              vantrel::cli::WholeNumberArgument("--timeout", optarg, 1, 3600);
          break;
        case optHelp:
          PrintHelp();
          return exitOk;
        case optVersion:
          vantrel::cli::PrintVersion(program);
          return exitOk;
        default:
          throw vantrel::cli::UsageProblem{
              vantrel::cli::OptionProblem(opt, reader.Given())};
      }
    }
    if (argc - optind > 1) {
      throw vantrel::cli::UsageProblem{"unexpected argument '" +
                                       std::string(argv[optind + 1]) + "'"};
    }
  } catch (const vantrel::cli::UsageProblem& problem) {
    vantrel::cli::UsageError(program, problem.message);
  }
  const std::string queue = optind < argc ? argv[optind] : "";
  const vantrel::queues::QueueFacts facts = vantrel::queues::AskQueue(
      queue, server, static_cast<int>(timeoutSeconds * 1000));
  std::cout << vantrel::queues::WriteQueueFacts(facts) << std::flush;
  return facts.answer == vantrel::queues::QueueFacts::Answer::queue
             ? exitOk
             : exitTrouble;
}
