#include "queues/queue_facts.h"

#include <array>
#include <utility>

namespace vantrel::queues {
namespace {

using Answer = QueueFacts::Answer;

constexpr std::array<std::pair<Answer, std::string_view>, 4> answerWords = {{
    {Answer::queue, "queue"},
    {Answer::noQueue, "no-queue"},
    {Answer::noDefault, "no-default"},
    {Answer::unreachable, "unreachable"},
}};

// A value on one line, whatever the scheduler sent.
std::string OneLine(std::string_view value) {
  std::string line(value);
  for (char& c : line) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  }
  return line;
}

}  // namespace

std::string WriteQueueFacts(const QueueFacts& facts) {
  std::string lines;
  const auto add = [&lines](std::string_view key, std::string_view value) {
    lines.append(key).append("=").append(OneLine(value)).append("\n");
  };
  for (const auto& [answer, word] : answerWords) {
    if (answer == facts.answer) add("answer", word);
  }
  if (!facts.name.empty()) add("queue", facts.name);
  if (!facts.makeAndModel.empty()) add("make-and-model", facts.makeAndModel);
  for (const std::string& format : facts.formats) add("format", format);
  if (!facts.reason.empty()) add("reason", facts.reason);
  return lines;
}

QueueFacts ReadQueueFacts(std::string_view lines) {
  QueueFacts facts;
  bool answered = false;
  while (!lines.empty()) {
    const size_t end = lines.find('\n');
    const std::string_view line = lines.substr(0, end);
    lines = end == std::string_view::npos ? std::string_view()
                                          : lines.substr(end + 1);
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view key = line.substr(0, equals);
    const std::string_view value = line.substr(equals + 1);
    if (key == "answer") {
      for (const auto& [answer, word] : answerWords) {
        if (word == value) {
          facts.answer = answer;
          answered = true;
        }
      }
    } else if (key == "queue") {
      facts.name = value;
    } else if (key == "make-and-model") {
      facts.makeAndModel = value;
    } else if (key == "format") {
      facts.formats.emplace_back(value);
    } else if (key == "reason") {
      facts.reason = value;
    }
  }
  if (!answered) facts.answer = Answer::unreachable;
  return facts;
}

}  // namespace vantrel::queues
