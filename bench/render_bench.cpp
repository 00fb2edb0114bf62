// The renderer on a printer file of 1,000 labels of changing pictures, each
// with its own address, made by the print run's own PrintLabel: to PDF (its
// size as a counter), to PNG pages at 300 dots an inch, and the terminal
// view; a page of instrument plot; and the streaming renderer on files of 1,000
// to 20,000 labels, whose pages per second hold and whose peak memory stays
// where it is. Peak memory: /usr/bin/time -v vantrel_bench
// --benchmark_filter=Pdf
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>

#include "platform/machine.h"
#include "platform/memory/capture_printer.h"
#include "platform/memory/memory_terminal.h"
#include "printing/bands.h"
#include "printing/print_run.h"
#include "render/escp.h"
#include "render/label_sheets.h"
#include "render/page_stream.h"
#include "render/render_file.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;

// A printer file of `labels` labels from five pictures of random dots.
class PrinterFile {
 public:
  explicit PrinterFile(int labels) {
    root_ = (fs::temp_directory_path() / "vantrel-render-XXXXXX").string();
    if (mkdtemp(root_.data()) == nullptr) root_.clear();
    MemoryTerminal terminal;
    CapturePrinter printer;
    Disk disk;
    Machine machine(terminal, printer, disk);
    PrinterSettings settings;
    FillTables(settings);
    BuildPrinterCommands(settings);
    std::mt19937 random(5);
    PictureBands pictures[5];
    for (PictureBands& bands : pictures) {
      std::string picture(572, '\0');
      for (char& byte : picture) byte = static_cast<char>(random() & 0xFF);
      PictureToBands(picture, bands);
    }
    std::ofstream bytes(path(), std::ios::binary);
    machine.SetPrinterWidth(255);
    machine.PrintText(settings.resetCommand);
    machine.PrintText(settings.lineSpacingCommand);
    for (int label = 0; label < labels; ++label) {
      TextSlots slots{};
      slots[2] = "LABEL NUMBER " + std::to_string(label + 1);
      slots[6] = std::to_string(label * 7 % 1000) + " HIGH STREET";
      slots[10] = "TOWN " + std::to_string(label % 37);
      PrintLabel(machine, settings, pictures[label % 5], slots);
      // Written on as it is made, so that a long file takes no memory.
      if (printer.bytes.size() > (1u << 20)) {
        bytes << printer.bytes;
        printer.bytes.clear();
      }
    }
    bytes << printer.bytes;
  }
  ~PrinterFile() {
    if (!root_.empty()) fs::remove_all(root_);
  }
  bool ok() const { return !root_.empty(); }
  fs::path path() const { return fs::path(root_) / "LPT1.PRN"; }
  fs::path Output(const char* name) const { return fs::path(root_) / name; }

 private:
  std::string root_;
};

// The messages kept as they come, for a run that fails.
class KeptMessages : public render::RenderMessages {
 public:
  void Say(render::Severity, const std::string& about,
           const std::string& text) override {
    said += about + (about.empty() ? "" : ": ") + text + "\n";
  }
  std::string said;
};

// Renders the request, its view to out; false when it fails.
bool Rendered(const render::RenderRequest& request, std::ostream& out,
              KeptMessages& messages) {
  render::RenderPlace place{messages, out};
  return render::RenderPrinterFile(request, place).exitCode == 0;
}

// Pages finished per second as the file grows; the peak resident size of
// the process is the same for every size, as only a page is held. On
// sheets (Avery 5160, 30 labels a sheet) only a sheet is held.
void RenderPdf(benchmark::State& state, const char* sheet, double perPage) {
  const int labels = static_cast<int>(state.range(0));
  const PrinterFile file(labels);
  if (!file.ok()) return state.SkipWithError("no temporary directory");
  render::RenderRequest request;
  request.input = file.path();
  request.output = file.Output("labels.pdf");
  request.sheet.name = sheet;
  std::ostringstream out;
  KeptMessages messages;
  for (auto _ : state) {
    if (!Rendered(request, out, messages)) {
      return state.SkipWithError(messages.said.c_str());
    }
  }
  state.counters["pdf bytes"] =
      static_cast<double>(fs::file_size(request.output));
  state.SetItemsProcessed(state.iterations() * labels);
  const double pages = std::ceil(labels / perPage);
  state.counters["pages/s"] =
      benchmark::Counter(pages * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak RSS MB"] = static_cast<double>(usage.ru_maxrss) / 1024;
}
// 11 labels of an inch on a page of 11 inches.
void BM_RenderPdf(benchmark::State& state) { RenderPdf(state, "", 11); }
BENCHMARK(BM_RenderPdf)
    ->Arg(1000)
    ->Arg(5000)
    ->Arg(10000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond);
void BM_RenderPdfSheets(benchmark::State& state) {
  RenderPdf(state, "5160", 30);
}
BENCHMARK(BM_RenderPdfSheets)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond);

// At the default dot, and at the bare wire's point drawn before: the
// difference is the cost of the ink, not of the code.
void RenderPngPages(benchmark::State& state, double dotMm) {
  const PrinterFile file(33);  // three pages of 11 inches
  if (!file.ok()) return state.SkipWithError("no temporary directory");
  render::RenderRequest request;
  request.input = file.path();
  request.output = file.Output("page.png");
  request.dotMm = dotMm;
  std::ostringstream out;
  KeptMessages messages;
  for (auto _ : state) {
    if (!Rendered(request, out, messages)) {
      return state.SkipWithError(messages.said.c_str());
    }
  }
  state.counters["pages/s"] = benchmark::Counter(
      static_cast<double>(state.iterations() * 3), benchmark::Counter::kIsRate);
}
void BM_RenderPngPages(benchmark::State& state) {
  RenderPngPages(state, defaultDotMm);
}
BENCHMARK(BM_RenderPngPages)->Unit(benchmark::kMillisecond);
void BM_RenderPngPagesWireDots(benchmark::State& state) {
  RenderPngPages(state, pinDotMm);
}
BENCHMARK(BM_RenderPngPagesWireDots)->Unit(benchmark::kMillisecond);

void BM_TerminalView(benchmark::State& state) {
  const PrinterFile file(1000);
  if (!file.ok()) return state.SkipWithError("no temporary directory");
  render::RenderRequest request;
  request.input = file.path();
  size_t bytes = 0;
  for (auto _ : state) {
    std::ostringstream view;
    KeptMessages messages;
    if (!Rendered(request, view, messages)) {
      return state.SkipWithError(messages.said.c_str());
    }
    bytes = view.str().size();
  }
  state.counters["view bytes"] = static_cast<double>(bytes);
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_TerminalView)->Unit(benchmark::kMillisecond);

std::string BytesOf(const PrinterFile& file) {
  std::ifstream in(file.path(), std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)),
                     std::istreambuf_iterator<char>());
}

// The interpreter alone, the page model left out: bytes of 1,000 labels a
// second, every command measured and carried out.
class CountingSink : public render::PrintSink {
 public:
  void Text(render::TextRun&& run) override { marks += run.chars.size(); }
  void Image(render::ImageRun&& run) override { marks += run.columns.size(); }
  void PaperAt(int y) override { marks += y & 1; }
  void FormFeed(int) override { ++marks; }
  size_t marks = 0;
};
void BM_InterpretStream(benchmark::State& state) {
  const PrinterFile file(1000);
  if (!file.ok()) return state.SkipWithError("no temporary directory");
  const std::string bytes = BytesOf(file);
  for (auto _ : state) {
    CountingSink sink;
    render::Interpret(bytes, render::PrinterSetup{}, sink);
    benchmark::DoNotOptimize(sink.marks);
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_InterpretStream)->Unit(benchmark::kMillisecond);

// The stream of 1,000 labels into pages of labels as the renderer keeps
// them (each page's bands found again in its model), nothing drawn.
class PageCount : public render::PageSink {
 public:
  void Page(const render::PageView& page) override {
    marks += page.onPage.size() + page.texts.size();
  }
  size_t marks = 0;
};
void BM_InterpretIntoLabels(benchmark::State& state) {
  const PrinterFile file(1000);
  if (!file.ok()) return state.SkipWithError("no temporary directory");
  const std::string bytes = BytesOf(file);
  for (auto _ : state) {
    PageCount pages;
    render::PageStream stream(render::LabelPaper(), pages);
    render::Interpret(bytes, render::PrinterSetup{}, stream);
    stream.End();
    benchmark::DoNotOptimize(pages.marks);
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_InterpretIntoLabels)->Unit(benchmark::kMillisecond);

// A page of instrument plot, some 22,000 dots in bands of every bit-image
// density (tests/data/instrument_plot.prn, made by
// tools/make_plot_stream.py), to PDF and to PNG at 300 dots an inch.
void RenderPlot(benchmark::State& state, const char* name,
                double dotMm = defaultDotMm) {
  const PrinterFile scratch(0);
  if (!scratch.ok()) return state.SkipWithError("no temporary directory");
  render::RenderRequest request;
  request.input = fs::path(VANTREL_BENCH_DATA) / "instrument_plot.prn";
  request.output = scratch.Output(name);
  request.dotMm = dotMm;
  std::ostringstream out;
  KeptMessages messages;
  for (auto _ : state) {
    if (!Rendered(request, out, messages)) {
      return state.SkipWithError(messages.said.c_str());
    }
  }
  state.counters["bytes"] = static_cast<double>(fs::file_size(request.output));
}
void BM_RenderPlotPdf(benchmark::State& state) {
  RenderPlot(state, "plot.pdf");
}
BENCHMARK(BM_RenderPlotPdf)->Unit(benchmark::kMillisecond);
void BM_RenderPlotPng(benchmark::State& state) {
  RenderPlot(state, "plot.png");
}
BENCHMARK(BM_RenderPlotPng)->Unit(benchmark::kMillisecond);
void BM_RenderPlotPngWireDots(benchmark::State& state) {
  RenderPlot(state, "plot.png", pinDotMm);
}
BENCHMARK(BM_RenderPlotPngWireDots)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vantrel
