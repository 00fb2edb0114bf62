// Terminal input decoded per second, as the terminal reads it (512 bytes a
// read): typed text, and a flood of an escape sequence that never ends.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/host/key_decoder.h"

namespace vantrel {
namespace {

constexpr size_t readBytes = 512;

// state.range(0) bytes of the sequence after Esc [, then one key.
void BM_UnendingSequence(benchmark::State& state) {
  const auto floodBytes = static_cast<size_t>(state.range(0));
  const std::string digits(readBytes, '7');
  for (auto _ : state) {
    KeyDecoder decoder;
    decoder.Feed("\x1b[", 0);
    for (size_t fed = 0; fed < floodBytes; fed += readBytes) {
      decoder.Feed(digits, 1);
    }
    decoder.Feed("A", 1);
    benchmark::DoNotOptimize(decoder.Next(1));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          state.range(0));
}
BENCHMARK(BM_UnendingSequence)->Arg(64 << 10)->Arg(4 << 20);

void BM_TypedText(benchmark::State& state) {
  std::string text;
  while (text.size() < readBytes) text += "Ada Lovelace\r\x1b[B";
  text.resize(readBytes);
  KeyDecoder decoder;
  for (auto _ : state) {
    decoder.Feed(text, 0);
    while (!decoder.Next(0).empty()) {
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(readBytes));
}
BENCHMARK(BM_TypedText);

}  // namespace
}  // namespace vantrel
