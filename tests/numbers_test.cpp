// Typed answers read as numbers and stored into 16-bit integers.
#include "toolkit/numbers.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/memory/test_machine.h"
#include "recording_handler.h"

namespace vantrel {
namespace {

constexpr int16_t untouched = 777;

struct StoreCase {
  const char* text;
  std::optional<int16_t> stored;  // none: error 6, the target keeps its value
};

TEST(StoreNumber, ReadsRoundsAndRefusesWhatDoesNotFit) {
  const StoreCase cases[] = {
      {"2.5", 2},
      {"3.5", 4},
      {"-2.5", -2},
      {"0.5", 0},
      {"1.5", 2},
      {"2.51", 3},
      {"-3.5", -4},
      {"-0.4", 0},
      {"0.49999999999999994", 0},
      {"32766.5", 32766},
      {"-32767.5", -32768},
      {"12AB", 12},
      {"1 2", 1},
      {"&H1F", 31},
      {"&h1f", 31},
      {"&B101", 5},
      {"&b1012", 5},
      {"&O17", 15},
      {"&q17", 15},
      {"&17", 15},
      {"&19", 1},
      {"&", 0},
      {"&HG", 0},
      {"-3", -3},
      {"+4", 4},
      {"1E2", 100},
      {"1e+2", 100},
      {"1D1", 10},
      {"5d-1", 0},
      {"1E", 1},
      {"1E-", 1},
      {"1.2.3", 1},
      {".75", 1},
      {"-.5", 0},
      {"  \t\n 42", 42},
      {"\t-7x", -7},
      {"", 0},
      {"   ", 0},
      {"ABC", 0},
      {"-", 0},
      {".", 0},
      {"E5", 0},
      {"- 5", 0},
      {"1e-400", 0},
      {"32767", 32767},
      {"32767.4", 32767},
      {"-32768", -32768},
      {"-32768.5", -32768},
      {"&H7FFF", 32767},
      {"9E99", std::nullopt},
      {"32767.5", std::nullopt},
      {"32768", std::nullopt},
      {"-32769", std::nullopt},
      {"-32769.5", std::nullopt},
      {"-32768.51", std::nullopt},
      {"&H8000", std::nullopt},
      {"1e400", std::nullopt},
      {"-1e400", std::nullopt},
  };
  for (const StoreCase& c : cases) {
    SCOPED_TRACE(c.text);
    TestMachine tm;
    RecordingHandler handler;
    tm.machine.SetFailureHandler(&handler);
    int16_t target = untouched;
    StoreNumber(tm.machine, c.text, target);
    if (c.stored) {
      EXPECT_EQ(target, *c.stored);
      EXPECT_TRUE(handler.errors.empty());
    } else {
      EXPECT_EQ(target, untouched);
      EXPECT_EQ(handler.errors, std::vector<int16_t>{6});
    }
  }
}

TEST(StoreNumber, RetryReadsAgainAndFailsAgain) {
  TestMachine tm;
  RecordingHandler handler;
  handler.AnswerInTurn({Verdict::Retry, Verdict::Retry, Verdict::Ignore});
  tm.machine.SetFailureHandler(&handler);
  int16_t target = untouched;
  StoreNumber(tm.machine, "9E99", target);
  EXPECT_EQ(handler.errors, (std::vector<int16_t>{6, 6, 6}));
  EXPECT_EQ(target, untouched);
}

TEST(NumberFromText, KeepsFractionsAndLargeValues) {
  const struct {
    const char* text;
    double value;
  } cases[] = {
      {"12.75", 12.75}, {"-0.125", -0.125},  {"2.5D3", 2500.0},
      {"9E99", 9e99},   {"&HFFFF", 65535.0}, {"1E-2", 0.01},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_DOUBLE_EQ(NumberFromText(c.text), c.value);
  }
}

}  // namespace
}  // namespace vantrel
