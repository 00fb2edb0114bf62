// Barcode symbols encoded by libzint, read back from its output: a matrix
// or linear symbol as its dark modules, a postal 4-state symbol as the
// state of each of its bars.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

enum class CodeType {
  Qr,
  DataMatrix,
  Code128,
  Imb,
  Rm4scc,
  Mailmark,
  Kix,
  AusPost
};

enum class CodeShape { Matrix, Linear, FourState };

struct CodeKind {
  CodeType type;
  std::string_view name;  // as --code takes it
  std::string_view title;
  CodeShape shape;
  int zintId;
  // For a postal code: what its data must be, said in a refusal.
  std::string_view dataRule;
};

std::span<const CodeKind> CodeKinds();
const CodeKind& KindOf(CodeType type);
std::optional<CodeType> CodeTypeNamed(std::string_view name);

// Rows of columns, row-major, true for a dark module.
struct ModuleMatrix {
  int rows = 0;
  int columns = 0;
  std::vector<uint8_t> dark;
  bool Dark(int row, int column) const {
    return dark[static_cast<size_t>(row) * static_cast<size_t>(columns) +
                static_cast<size_t>(column)] != 0;
  }
};

// A bar of a 4-state code, by what it reaches beside the tracker.
enum class BarState : uint8_t { Full, Ascender, Descender, Tracker };

struct Symbol {
  CodeType type = CodeType::Qr;
  ModuleMatrix modules;        // matrix and linear symbols
  std::vector<BarState> bars;  // 4-state symbols, left to right
};

struct Encoded {
  std::optional<Symbol> symbol;
  std::string problem;  // why not, when there is no symbol
};

// Encodes data as a symbol of type. mostModules, when above 0, is the
// widest square matrix symbol allowed (QR code and Data Matrix pick the
// smallest size that holds the data; a larger one is refused).
Encoded EncodeSymbol(CodeType type, std::string_view data, int mostModules = 0);

}  // namespace vantrel
