/*
 * Reads steady_clock and cuts its time since epoch to whole milliseconds.
 */
#include "platform/clock.h"

#include <chrono>

namespace vantrel {

int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace vantrel
