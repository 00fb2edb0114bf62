// A child of ours started and waited for to its end, as vantrel waits for
// its renderer after the last label: the time from its end to ours being
// told is what the wait adds to every rendered run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include "platform/host/child_process.h"

namespace vantrel {
namespace {

void BM_StartAndWaitForAChild(benchmark::State& state) {
  const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
  ChildSetup setup;
  setup.words = {"/bin/true"};
  setup.inFd = in;
  for (auto _ : state) {
    ChildProcess child;
    if (child.Start(setup) != 0) {
      state.SkipWithError("/bin/true did not start");
      break;
    }
    child.Wait(nullptr);
    benchmark::DoNotOptimize(child.EndedWell());
  }
  close(in);
}
BENCHMARK(BM_StartAndWaitForAChild)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vantrel
