// gLabels' template database read whole, as --sheet and --check-sheet
// read it before the first label: every file of the installed folders
// parsed and its equivalents settled. Skipped where no database is
// installed (the built-in products alone take no measuring).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <system_error>

#include "sheets/sheet_templates.h"

namespace vantrel {
namespace {

void BM_LoadSheets(benchmark::State& state) {
  const std::vector<std::filesystem::path> folders = sheets::TemplateFolders();
  std::error_code error;
  bool installed = false;
  for (const auto& folder : folders) {
    installed = installed || std::filesystem::is_directory(folder, error);
  }
  if (!installed) return state.SkipWithError("no template database");
  size_t products = 0;
  for (auto _ : state) {
    const sheets::SheetCatalog catalog = sheets::LoadSheets(folders);
    products = catalog.sheets.size();
    benchmark::DoNotOptimize(products);
  }
  state.counters["products"] = static_cast<double>(products);
}
BENCHMARK(BM_LoadSheets)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vantrel
