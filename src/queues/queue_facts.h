// What the print system says of one queue, and the lines in which
// vantrel-queue reports it to vantrel, in the report-line form every
// child of ours writes (values %XX-encoded, unknown keys and lines passed
// over, so either side may learn more):
//   QUEUE: answer=queue|no-queue|no-default|unreachable name=NAME
//          make-and-model=TEXT reason=TEXT
//   FORMAT: type=TYPE          a line for each document format it takes
// name is the queue asked, or the default's; make-and-model its
// printer-make-and-model (a driver's nickname); reason, for people, why
// the print system could not be asked.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vantrel::queues {

struct QueueFacts {
  enum class Answer { queue, noQueue, noDefault, unreachable };
  Answer answer = Answer::unreachable;
  std::string name;
  std::string makeAndModel;
  std::vector<std::string> formats;
  std::string reason;
};

std::string WriteQueueFacts(const QueueFacts& facts);

// The facts the lines give; without a QUEUE line with an answer they say
// the print system was not reached.
QueueFacts ReadQueueFacts(std::string_view lines);

}  // namespace vantrel::queues
