// Pictures converted to printer bands per second.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "printing/bands.h"

namespace vantrel {
namespace {

void BM_PictureToBands(benchmark::State& state) {
  // A few different pictures, so no branch learns one picture.
  std::mt19937 random(88);
  std::vector<std::string> pictures(16, std::string(572, '\0'));
  for (std::string& picture : pictures) {
    for (char& byte : picture) byte = static_cast<char>(random() & 0xFF);
  }
  PictureBands bands;
  size_t next = 0;
  for (auto _ : state) {
    PictureToBands(pictures[next], bands);
    benchmark::DoNotOptimize(bands);
    next = (next + 1) % pictures.size();
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["pictures/s"] = benchmark::Counter(
      static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PictureToBands);

}  // namespace
}  // namespace vantrel
