// A failure handler for tests that need no error box: it keeps every error
// number and answers with respond, Ignore when that is not set.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/machine.h"

namespace vantrel {

struct RecordingHandler : FailureHandler {
  Verdict Deliver(int16_t errorNumber) override {
    errors.push_back(errorNumber);
    return respond ? respond(errorNumber) : Verdict::Ignore;
  }

  // Answers with the verdicts in turn.
  void AnswerInTurn(std::vector<Verdict> verdicts) {
    respond = [verdicts, next = size_t{0}](int16_t) mutable {
      return verdicts.at(next++);
    };
  }

  std::vector<int16_t> errors;
  std::function<Verdict(int16_t)> respond;
};

}  // namespace vantrel
