// Tests that drive another program (tmux): skipped on a machine without
// it, but failed under CI (CI=true), where a skip would let a whole group
// of tests pass without running.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <string_view>

namespace vantrel::test {

inline bool HaveProgram(const std::string& name) {
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

inline bool UnderCi() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string_view(ci) == "true";
}

}  // namespace vantrel::test

// In a test or its SetUp: returns from it, failed or skipped, when the
// program is missing.
#define VANTREL_NEED_PROGRAM(name)                                     \
  do {                                                                 \
    if (!::vantrel::test::HaveProgram(name)) {                         \
      if (::vantrel::test::UnderCi()) {                                \
        FAIL() << (name) << " is not installed, and CI=true needs it"; \
      }                                                                \
      GTEST_SKIP() << (name) << " is not installed";                   \
    }                                                                  \
  } while (false)
