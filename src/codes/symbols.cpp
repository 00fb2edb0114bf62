// libzint keeps a symbol's modules bit-packed in encoded_data, row by row,
// bit (column % 8) of byte (column / 8). A 4-state symbol comes out as
// three rows (ascender, tracker, descender) with its bars on the even
// columns and a gap between: a bar's state is which of the outer rows it
// reaches.
#include "codes/symbols.h"

#include <dlfcn.h>
#include <zint.h>

#include <algorithm>
#include <array>
#include <memory>

namespace vantrel {

namespace {

constexpr std::array<CodeKind, 8> kinds = {{
    {CodeType::Qr, "qr", "QR code", CodeShape::Matrix, BARCODE_QRCODE, {}},
    {CodeType::DataMatrix,
     "datamatrix",
     "Data Matrix",
     CodeShape::Matrix,
     BARCODE_DATAMATRIX,
     {}},
    {CodeType::Code128,
     "code128",
     "Code 128",
     CodeShape::Linear,
     BARCODE_CODE128,
     {}},
    {CodeType::Imb, "imb", "USPS Intelligent Mail barcode",
     CodeShape::FourState, BARCODE_USPS_IMAIL,
     "a 20-digit tracking code, then a dash and a routing code of 0, 5, 9 "
     "or 11 digits"},
    {CodeType::Rm4scc, "rm4scc", "Royal Mail 4-state customer code",
     CodeShape::FourState, BARCODE_RM4SCC,
     "up to 50 letters A to Z and digits"},
    {CodeType::Mailmark, "mailmark", "Royal Mail Mailmark",
     CodeShape::FourState, BARCODE_MAILMARK,
     "22 or 26 characters of Mailmark fields (format, class, supply chain, "
     "item, posting date, postcode with delivery point)"},
    {CodeType::Kix, "kix", "KIX code (PostNL)", CodeShape::FourState,
     BARCODE_KIX, "up to 18 letters A to Z and digits"},
    {CodeType::AusPost, "auspost", "Australia Post 4-state customer barcode",
     CodeShape::FourState, BARCODE_AUSPOST,
     "an 8-digit delivery point identifier, with 0, 5 or 10 more digits of "
     "customer information or 0, 3 or 5 more characters"},
}};

// libzint is opened when the first symbol is made rather than linked: the
// full-screen program and mailings without codes then map neither it nor
// the PNG and zlib libraries it brings in.
struct ZintCalls {
  decltype(&ZBarcode_Create) create = nullptr;
  decltype(&ZBarcode_Encode) encode = nullptr;
  decltype(&ZBarcode_Delete) destroy = nullptr;
  std::string problem;  // why it could not be opened
};

template <typename Function>
bool Find(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(dlsym(library, name));
  return function != nullptr;
}

ZintCalls OpenZint() {
  ZintCalls calls;
  void* library = nullptr;
  for (const char* name : {VANTREL_ZINT_SONAME, "libzint.so"}) {
    library = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (library != nullptr) break;
  }
  if (library == nullptr) {
    const char* reason = dlerror();
    calls.problem = std::string("codes need libzint (" VANTREL_ZINT_SONAME
                                "), which cannot be loaded: ") +
                    (reason != nullptr ? reason : "not found");
    return calls;
  }
  // Kept open for the rest of the run, as a linked library would be.
  if (!Find(library, "ZBarcode_Create", calls.create) ||
      !Find(library, "ZBarcode_Encode", calls.encode) ||
      !Find(library, "ZBarcode_Delete", calls.destroy)) {
    calls.problem = "the libzint found (" VANTREL_ZINT_SONAME
                    ") lacks the calls that make a symbol";
  }
  return calls;
}

// The library is the process's, like a linked one: opened once.
const ZintCalls& Zint() {
  static const ZintCalls calls = OpenZint();
  return calls;
}

struct ZintDelete {
  void operator()(zint_symbol* symbol) const { Zint().destroy(symbol); }
};

bool Bit(const zint_symbol& symbol, int row, int column) {
  return ((symbol.encoded_data[row][column / 8] >> (column % 8)) & 1) != 0;
}

}  // namespace

std::span<const CodeKind> CodeKinds() { return kinds; }

const CodeKind& KindOf(CodeType type) {
  return *std::find_if(kinds.begin(), kinds.end(),
                       [&](const CodeKind& kind) { return kind.type == type; });
}

std::optional<CodeType> CodeTypeNamed(std::string_view name) {
  for (const CodeKind& kind : kinds) {
    if (kind.name == name) return kind.type;
  }
  return std::nullopt;
}

Encoded EncodeSymbol(CodeType type, std::string_view data, int mostModules) {
  const CodeKind& kind = KindOf(type);
  Encoded result;
  if (data.empty()) {
    result.problem = "the " + std::string(kind.title) + " has no data";
    return result;
  }
  const ZintCalls& zint = Zint();
  if (!zint.problem.empty()) {
    result.problem = zint.problem;
    return result;
  }
  std::unique_ptr<zint_symbol, ZintDelete> symbol(zint.create());
  if (!symbol) {
    result.problem = "no memory for the " + std::string(kind.title);
    return result;
  }
  symbol->symbology = kind.zintId;
  symbol->input_mode = DATA_MODE;
  // Square Data Matrix sizes only: the room is near square.
  if (type == CodeType::DataMatrix) symbol->option_3 = DM_SQUARE;
  const int error = zint.encode(
      symbol.get(), reinterpret_cast<const unsigned char*>(data.data()),
      static_cast<int>(data.size()));
  if (error >= ZINT_ERROR) {
    result.problem = std::string(kind.title) + ": " + symbol->errtxt;
    if (!kind.dataRule.empty()) {
      result.problem += " (it takes " + std::string(kind.dataRule) + ")";
    }
    return result;
  }
  if (mostModules > 0 && kind.shape == CodeShape::Matrix &&
      symbol->width > mostModules) {
    result.problem = "the data is too long for a " + std::string(kind.title) +
                     " that fits on the label: it needs " +
                     std::to_string(symbol->width) + " x " +
                     std::to_string(symbol->rows) + " modules, at most " +
                     std::to_string(mostModules) + " fit";
    return result;
  }
  Symbol out;
  out.type = type;
  if (kind.shape == CodeShape::FourState) {
    for (int column = 0; column < symbol->width; column += 2) {
      const bool up = Bit(*symbol, 0, column);
      const bool down = Bit(*symbol, 2, column);
      out.bars.push_back(up && down ? BarState::Full
                         : up       ? BarState::Ascender
                         : down     ? BarState::Descender
                                    : BarState::Tracker);
    }
  } else {
    // A linear symbol is one row of modules, however tall libzint draws it.
    const int rows = kind.shape == CodeShape::Linear ? 1 : symbol->rows;
    out.modules.rows = rows;
    out.modules.columns = symbol->width;
    out.modules.dark.resize(static_cast<size_t>(rows) *
                            static_cast<size_t>(symbol->width));
    for (int row = 0; row < rows; ++row) {
      for (int column = 0; column < symbol->width; ++column) {
        out.modules.dark[static_cast<size_t>(row * symbol->width + column)] =
            Bit(*symbol, row, column) ? 1 : 0;
      }
    }
  }
  result.symbol = std::move(out);
  return result;
}

}  // namespace vantrel
