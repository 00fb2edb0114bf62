#include "queues/queue_facts.h"

#include <array>
#include <utility>

#include "platform/report_line.h"

namespace vantrel::queues {
namespace {

using Answer = QueueFacts::Answer;

constexpr std::array<std::pair<Answer, std::string_view>, 4> answerWords = {{
    {Answer::queue, "queue"},
    {Answer::noQueue, "no-queue"},
    {Answer::noDefault, "no-default"},
    {Answer::unreachable, "unreachable"},
}};

}  // namespace

std::string WriteQueueFacts(const QueueFacts& facts) {
  ReportLine queue{"QUEUE", {}};
  for (const auto& [answer, word] : answerWords) {
    if (answer == facts.answer) queue.values.emplace_back("answer", word);
  }
  const auto add = [&queue](const char* key, const std::string& value) {
    if (!value.empty()) queue.values.emplace_back(key, value);
  };
  add("name", facts.name);
  add("make-and-model", facts.makeAndModel);
  add("reason", facts.reason);
  std::string lines = queue.Text();
  for (const std::string& format : facts.formats) {
    lines += ReportLine{"FORMAT", {{"type", format}}}.Text();
  }
  return lines;
}

QueueFacts ReadQueueFacts(std::string_view lines) {
  QueueFacts facts;
  bool answered = false;
  for (const ReportLine& line : ReadReportLines(lines)) {
    if (line.tag == "FORMAT") {
      if (const auto type = line.Get("type")) facts.formats.push_back(*type);
      continue;
    }
    if (line.tag != "QUEUE") continue;
    const std::string answer = line.Get("answer").value_or("");
    for (const auto& [known, word] : answerWords) {
      if (word == answer) {
        facts.answer = known;
        answered = true;
      }
    }
    facts.name = line.Get("name").value_or("");
    facts.makeAndModel = line.Get("make-and-model").value_or("");
    facts.reason = line.Get("reason").value_or("");
  }
  if (!answered) facts.answer = Answer::unreachable;
  return facts;
}

}  // namespace vantrel::queues
