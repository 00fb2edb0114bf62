// Waiting for a state another process brings about: polled, with a limit,
// so that a test whose state never comes fails instead of hanging.
#pragma once

#include <chrono>
#include <thread>

namespace vantrel::test {

// Whether done() came to hold within limit; looked at every few ms.
template <typename Done>
bool WaitFor(Done done,
             std::chrono::milliseconds limit = std::chrono::seconds(60)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace vantrel::test
