// Labels per second through a whole changing-pictures run: picture reads,
// band conversion and every printer output, written to a printer file as
// the program does by default.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/disk.h"
#include "platform/host/host_drive.h"
#include "platform/host/host_printer.h"
#include "platform/machine.h"
#include "platform/memory/memory_terminal.h"
#include "printing/picture_file.h"
#include "printing/print_run.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;

// The label count is a 16-bit number, so 100,000 labels are four runs.
constexpr int runsPerIteration = 4;
// 25,000 fits in an int16_t, whose largest value is 32,767, while 100,000 would not. Four runs of
// it make the full count.
constexpr int16_t labelsPerRun = 25000;

// Each iteration opens one printer file and sends four complete print jobs to it, with the answers
// typed ahead into an in-memory terminal.
void BM_PrintChangingPictures(benchmark::State& state) {
  std::string root =
      (fs::temp_directory_path() / "vantrel-bench-XXXXXX").string();
  if (mkdtemp(root.data()) == nullptr) {
    state.SkipWithError("no temporary directory");
    return;
  }
  {
    std::ofstream file(fs::path(root) / "BENCH.DAT", std::ios::binary);
    for (int i = 0; i < 7 * 572; ++i) file.put(static_cast<char>(i * 13));
  }

  MemoryTerminal terminal;
  Disk disk;
  disk.MapDrive('A', std::make_unique<HostDrive>(root));
  disk.SetDefaultDrive('A');
  PrinterSettings settings;
  FillTables(settings);
  BuildPrinterCommands(settings);
  EditorFlags editor;
  const fs::path output = fs::path(root) / "LPT1.PRN";

  long long labels = 0;
  unsigned long long bytes = 0;
  for (auto _ : state) {
    PrinterTarget target;
    target.path = output;
    // The printer is made anew for each iteration because the file is deleted at the end of the
    // one before. All four runs share it.
    const std::unique_ptr<PrinterPort> printer = MakeHostPrinter(target);
    Machine machine(terminal, *printer, disk);
    machine.SetPrinterWidth(255);
    for (int r = 0; r < runsPerIteration; ++r) {
      // A fresh job for each run keeps the state of a finished run out of the next one.
      PrintJob job;
      job.drive = "A:";
      job.setName = "BENCH";
      job.dataExtension = ".DAT";
      OpenPictureFile(machine, job);
      job.nextPicture = 1;
      job.samePicture = 0;
      job.sameName = 1;
      job.labelCount = labelsPerRun;
      // The text is entered once for the whole run.
      for (const char* line : {"Ada Lovelace", "12 Analytical Row", "London"}) {
        // The keys are queued before PrintRun starts, since nobody types while it runs. Each of
        // the three lines is closed by its own Enter.
        terminal.TypeText(line);
        terminal.Type(KeyValue(1, keyEnter));
      }
      PrintRunContext run{machine, editor, settings, job};
      // A run may leave by throwing ProgramEnd. Catching it here lets the loop go on to the next
      // run, and the labels are added either way.
      try {
        PrintRun(run);
      } catch (const ProgramEnd&) {
      }
      labels += labelsPerRun;
    }
    // The printer is finished before the file size is read below, and a failure here stops the
    // benchmark.
    if (printer->Finish() != 0) {
      state.SkipWithError("the printer file could not be finished");
      return;
    }
    // Measuring and deleting the file is bookkeeping, so the clock stands still for it.
    state.PauseTiming();
    bytes += fs::file_size(output);
    fs::remove(output);
    state.ResumeTiming();
  }
  // This is a plain average over all iterations, not a rate, so it does not depend on the speed of
  // the machine.
  state.counters["bytes/label"] =
      static_cast<double>(bytes) / static_cast<double>(labels);
  state.SetItemsProcessed(labels);
  state.counters["labels/s"] = benchmark::Counter(static_cast<double>(labels),
                                                  benchmark::Counter::kIsRate);
  // The drives are closed before the directory they are mapped to is removed.
  disk.CloseAll();
  fs::remove_all(root);
}
BENCHMARK(BM_PrintChangingPictures)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vantrel
