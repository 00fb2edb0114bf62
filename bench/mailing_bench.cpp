// A mailing of 100,000 addresses from a CSV list: read and checked, then
// every label sent to a printer file, as vantrel --addresses does it; with
// the argument 1 each label carries an Intelligent Mail barcode above its
// text.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "addresses/mailing.h"
#include "platform/disk.h"
#include "platform/host/host_drive.h"
#include "platform/host/host_printer.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;

// Labels are counted in steps of this number, so it has to match the number of rows WriteList puts
// under the header.
constexpr int addressCount = 100000;

// A list with quoted fields and an accented letter or two, as an export
// from an office suite gives it.
void WriteList(const fs::path& file) {
  std::ofstream out(file, std::ios::binary);
  out << "\xEF\xBB\xBF"
         "first,last,street,zip,city,imb\r\n";
  for (int i = 0; i < addressCount; ++i) {
    char tracking[32];
    std::snprintf(tracking, sizeof tracking, "00270103456789%06d-%05d", i,
                  i % 99999);
    out << "Person" << i << ",Sm\xC3\xBCth,\"" << i % 997 << " High St, Flat "
        << i % 13 << "\",LS" << i % 30 << ",Leeds," << tracking << "\r\n";
  }
}

void BM_MailingFromCsv(benchmark::State& state) {
  std::string root =
      (fs::temp_directory_path() / "vantrel-mailing-XXXXXX").string();
  if (mkdtemp(root.data()) == nullptr) {
    state.SkipWithError("no temporary directory");
    return;
  }
  {
    std::ofstream names(fs::path(root) / "BENCH.NAM");
    std::ofstream pictures(fs::path(root) / "BENCH.DAT", std::ios::binary);
    for (int i = 0; i < 7 * 572; ++i) pictures.put(static_cast<char>(i * 13));
  }
  WriteList(fs::path(root) / "list.csv");
  Disk disk;
  disk.MapDrive('A', std::make_unique<HostDrive>(root));
  MailingOptions options;
  options.addressFile = fs::path(root) / "list.csv";
  options.pictureSet = "A:BENCH.DAT";
  options.rules.lineTemplates = {"{first} {last}", "{street}", "{zip} {city}"};
  options.rules.plainLetters = true;
  options.quiet = true;
  if (state.range(0) == 1) options.code = "imb:{imb}";
  const fs::path output = fs::path(root) / "LPT1.PRN";

  long long labels = 0;
  for (auto _ : state) {
    PrinterTarget target;
    target.path = output;
    const std::unique_ptr<PrinterPort> printer = MakeHostPrinter(target);
    std::ostringstream out, err;
    std::istringstream in;
    MailingPlace place{disk, *printer, in, out, err, -1, {}, {}, {}, {}, {}};
    place.waits.check = [] {};
    place.waits.pause = [](int) {};
    place.waits.nowMs = [] { return 0LL; };
    if (RunMailing(options, place) != 0) {
      state.SkipWithError(err.str().c_str());
      break;
    }
    labels += addressCount;
    state.PauseTiming();
    fs::remove(output);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(labels);
  state.counters["labels/s"] = benchmark::Counter(static_cast<double>(labels),
                                                  benchmark::Counter::kIsRate);
  fs::remove_all(root);
}
BENCHMARK(BM_MailingFromCsv)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace vantrel
