// What the print system says of one queue, and the key=value lines in
// which vantrel-queue reports it to vantrel: one "key=value" a line,
// unknown keys passed over, so either side may learn new keys.
//   answer=queue | no-queue | no-default | unreachable
//   queue=NAME               the queue asked, or the default's name
//   make-and-model=TEXT      printer-make-and-model (a driver's nickname)
//   format=TYPE              document-format-supported, a line each
//   reason=TEXT              for people, when the queue could not be asked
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

// The lines for facts; a control character in a value becomes a blank.
std::string WriteQueueFacts(const QueueFacts& facts);

// The facts the lines give; without an answer line they say the print
// system was not reached.
QueueFacts ReadQueueFacts(std::string_view lines);

}  // namespace vantrel::queues
