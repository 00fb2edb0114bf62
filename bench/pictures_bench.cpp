// The picture tool with a thousand pictures: importing 1,000 PNG images of
// 88 x 52 into a new set, and exporting a 1,000-picture set as PNG images,
// as text art and as a PDF contact sheet. Every file is written as the tool
// always writes: hidden, flushed to the disk, renamed into place.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "pictures/images.h"
#include "pictures/tool.h"
#include "platform/host/host_drive.h"
#include "platform/picture_format.h"

namespace vantrel::pictures {
namespace {

namespace fs = std::filesystem;

constexpr int pictureTotal = 1000;

// Picture n: a different pattern of dots for each.
std::string PatternPicture(int n) {
  std::string picture(pictureBytes, '\0');
  for (int i = 0; i < pictureBytes; ++i) {
    picture[static_cast<size_t>(i)] = static_cast<char>((i * 31 + n * 7) % 251);
  }
  return picture;
}

class BenchDirectory {
 public:
  BenchDirectory() {
    std::string name =
        (fs::temp_directory_path() / "vantrel-pictures-bench-XXXXXX").string();
    if (mkdtemp(name.data()) == nullptr) throw std::runtime_error("mkdtemp");
    root = name;
  }
  ~BenchDirectory() { fs::remove_all(root); }
  fs::path root;
};

void Write(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// range(0): 0 dot grids of 88 x 52 pixels, taken dot for dot; 1 images in
// the paper's shape (88 x 87 pixels), fitted to the dots.
void BM_ImportThousandPngs(benchmark::State& state) {
  BenchDirectory directory;
  const fs::path images = directory.root / "images";
  fs::create_directory(images);
  for (int n = 1; n <= pictureTotal; ++n) {
    Write(images / (std::to_string(10000 + n) + "-logo.png"),
          PictureToPng(PatternPicture(n), 1, state.range(0) == 0));
  }
  PicturesCommand command;
  command.verb = Verb::Import;
  command.import.set = directory.root / "LOGOS.DAT";
  command.import.images = {images};
  command.import.mode = WriteMode::Replace;
  std::ostringstream out;
  HostDrive files("/");
  for (auto _ : state) {
    RunPictures(command, files, {out, true, 80});
  }
  if (fs::file_size(directory.root / "LOGOS.DAT") !=
      static_cast<uintmax_t>(pictureTotal) * pictureBytes) {
    state.SkipWithError("the set does not hold 1,000 pictures");
  }
  state.SetItemsProcessed(state.iterations() * pictureTotal);
}
// Real time: the tool flushes every file to the disk, and the wait for
// the disk is no CPU time.
BENCHMARK(BM_ImportThousandPngs)
    ->ArgName("grid0_paper1")
    ->DenseRange(0, 1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// range(0): 0 PNG images, 1 text art, 2 a PDF contact sheet.
void BM_ExportThousandPictures(benchmark::State& state) {
  BenchDirectory directory;
  std::string data;
  std::string names;
  for (int n = 1; n <= pictureTotal; ++n) {
    data += PatternPicture(n);
    names += "picture " + std::to_string(n) + "\r\n";
  }
  Write(directory.root / "MANY.DAT", data);
  Write(directory.root / "MANY.NAM", names);
  PicturesCommand command;
  command.verb = Verb::Export;
  command.exportTo.set = directory.root / "MANY.DAT";
  if (state.range(0) == 1) command.exportTo.format = ExportFormat::TextArt;
  const fs::path out = directory.root / "out";
  std::ostringstream report;
  HostDrive files("/");
  for (auto _ : state) {
    // Into an empty directory each time, as a first export is; clearing it
    // is not timed.
    state.PauseTiming();
    fs::remove_all(out);
    fs::create_directory(out);
    state.ResumeTiming();
    if (state.range(0) == 2) {
      command.exportTo.sheet = out / "sheet.pdf";
    } else {
      command.exportTo.directory = out;
    }
    RunPictures(command, files, {report, true, 80});
  }
  if (state.range(0) == 2) {
    state.counters["pdf_bytes"] =
        static_cast<double>(fs::file_size(out / "sheet.pdf"));
  }
  state.SetItemsProcessed(state.iterations() * pictureTotal);
}
BENCHMARK(BM_ExportThousandPictures)
    ->ArgName("png0_text1_pdf2")
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace vantrel::pictures
