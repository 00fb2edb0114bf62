// One pass over the bytes: each command is measured first, then carried
// out on the printer state. The commands of ESC are one table, a row a
// letter in order, holding how the length is read (from the letter and,
// for bit images and lists, from count bytes) and the handler; the cutter
// and the interpreter both look a letter up there. Text is gathered into
// runs of one style; the runs of a line wait, as in the printer's buffer,
// until the line is printed (a return, a line end, paper motion, an image)
// and are handed over then, so that CAN can still take them back.
#include "render/escp.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>

#include "platform/plural.h"
#include "render/font.h"

namespace vantrel::render {

namespace {

constexpr uint8_t esc = 0x1B;
constexpr int picaCell = 144;           // 10 characters an inch
constexpr int eliteCell = 120;          // 12
constexpr int condensedCell = 84;       // 17.1
constexpr int condensedEliteCell = 72;  // 20
constexpr int defaultLineSpacing = 36;  // 1/6 inch
constexpr size_t maxTabStops = 32;
constexpr size_t maxVerticalStops = 16;
// The line waiting to be printed holds this many characters at most; past
// it, what it holds is printed, as a full buffer is.
constexpr size_t maxHeldChars = 4096;

// A bit-image byte as pins: its top bit fires the top pin, bit 0 of the
// mask.
constexpr std::array<uint16_t, 256> pinsOfByte = [] {
  std::array<uint16_t, 256> pins{};
  for (size_t byte = 0; byte < 256; ++byte) {
    for (int pin = 0; pin < 8; ++pin) {
      if (byte & (0x80u >> pin)) pins[byte] |= static_cast<uint16_t>(1u << pin);
    }
  }
  return pins;
}();

// How a command's length is read from the bytes after ESC and its letter.
// Every rule has a bound: the longest, a bit image of 65,535 columns of
// three bytes, is 196,613 bytes.
enum class Length : uint8_t {
  fixed,       // `parameters` bytes
  counted,     // n1 n2, then n1 + 256 n2 bytes
  bitImage,    // m n1 n2, then that many columns, three bytes each from m 32
  nineBit,     // m n1 n2, then that many columns of two bytes
  extended,    // c n1 n2, then n1 + 256 n2 bytes
  formLength,  // n, or 0 and n
  characters,  // a first last, then 12 bytes for each character
  stops,       // `parameters` bytes, then up to `most` rising stops or a NUL
};

// A command's bytes as its handler sees them: ESC, the letter and what
// follows, fewer when the end of the stream cuts it off.
struct Parameters {
  std::string_view command;
  bool whole = true;
  // Byte i of the command, 0 past what is there.
  uint8_t operator[](size_t i) const {
    return i < command.size() ? static_cast<uint8_t>(command[i]) : 0;
  }
};

class Interpreter;

// One row of the command table. perform carries the command out and says
// false for a value this printer would not take; a command with nothing to
// show on paper has none.
struct EscCommand {
  uint8_t letter = 0;
  Length length = Length::fixed;
  uint8_t parameters = 0;  // fixed: how many; stops: the bytes before them
  uint8_t most = 0;        // stops: how many at most
  bool (*perform)(Interpreter&, const Parameters&) = nullptr;
};

// The row of each letter, counted from 1; 0 for a letter with none.
template <size_t rowCount>
constexpr std::array<uint8_t, 256> RowsByLetter(
    const std::array<EscCommand, rowCount>& rows) {
  static_assert(rowCount < 256);
  std::array<uint8_t, 256> index{};
  for (size_t i = 0; i < rowCount; ++i) {
    index[rows[i].letter] = static_cast<uint8_t>(i + 1);
  }
  return index;
}

template <size_t rowCount>
constexpr bool SortedByLetter(const std::array<EscCommand, rowCount>& rows) {
  for (size_t i = 1; i < rowCount; ++i) {
    if (rows[i - 1].letter >= rows[i].letter) return false;
  }
  return true;
}

// The code points a national set replaces, and what each set prints
// there, as glyph codes; 0 keeps the ASCII character. The sets in the
// order of ESC R: USA, France, Germany, UK, Denmark I, Sweden, Italy,
// Spain I, Japan, Norway, Denmark II, Spain II, Latin America.
constexpr std::string_view nationalPoints = "#$@[\\]^`{|}~";
constexpr uint8_t sect = glyphSection, diae = glyphDiaeresis,
                  curr = glyphCurrency, oUp = glyphOSlashUp,
                  oDown = glyphOSlashDown;
// The row is the country and the column is the place of the character in nationalPoints, so the
// two must keep the same order and length.
constexpr uint8_t nationalGlyphs[countryCount][12] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0x85, 0xF8, 0x87, sect, 0, 0, 0x82, 0x97, 0x8A, diae},
    {0, 0, sect, 0x8E, 0x99, 0x9A, 0, 0, 0x84, 0x94, 0x81, 0xE1},
    {0x9C, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0x92, oUp, 0x8F, 0, 0, 0x91, oDown, 0x86, 0},
    {0, curr, 0x90, 0x8E, 0x99, 0x8F, 0x9A, 0x82, 0x84, 0x94, 0x86, 0x81},
    {0, 0, 0, 0xF8, 0, 0x82, 0, 0x97, 0x85, 0x95, 0x8A, 0x8D},
    {0x9E, 0, 0, 0xAD, 0xA5, 0xA8, 0, 0, diae, 0xA4, 0, 0},
    {0, 0, 0, 0, 0x9D, 0, 0, 0, 0, 0, 0, 0},
    {0, curr, 0x90, 0x92, oUp, 0x8F, 0x9A, 0x82, 0x91, oDown, 0x86, 0x81},
    {0, 0, 0x90, 0x92, oUp, 0x8F, 0x9A, 0x82, 0x91, oDown, 0x86, 0x81},
    {0, 0, 0xA0, 0xAD, 0xA5, 0xA8, 0x82, 0, 0xA1, 0xA4, 0xA2, 0xA3},
    {0, 0, 0xA0, 0xAD, 0xA5, 0xA8, 0x82, 0x81, 0xA1, 0xA4, 0xA2, 0xA3},
};

std::string Hex(int value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", value & 0xFF);
  return text;
}

std::string CommandName(std::string_view bytes, size_t pos) {
  const uint8_t first = static_cast<uint8_t>(bytes[pos]);
  if (first != esc) return "byte " + Hex(first);
  if (pos + 1 >= bytes.size()) return "ESC";
  const uint8_t letter = static_cast<uint8_t>(bytes[pos + 1]);
  if (letter > ' ' && letter < 0x7F) {
    return std::string("ESC ") + static_cast<char>(letter);
  }
  return "ESC " + Hex(letter);
}

class Interpreter {
 public:
  // The row of the command table for ESC and letter, or none.
  static const EscCommand* FindEscCommand(uint8_t letter);

  Interpreter(const PrinterSetup& setup, PrintSink& sink)
      : setup_(setup), sink_(sink) {
    // The members' own initialisers leave the margins and form length at 0; Reset takes the real
    // ones from setup_, which is therefore initialised before it runs.
    Reset();
  }

  // One command, measured by the cutter: have of its need bytes are there,
  // fewer only at the end of the stream.
  void Command(std::string_view command, size_t at, size_t need, bool known) {
    at_ = at;
    // Both notes can apply to one command. Perform still runs on a cut-off command, so that the
    // columns of an image that did arrive are shown.
    const bool whole = command.size() == need;
    if (!whole) NoteCutOff(command, at, need);
    if (!known || !Perform(command, whole)) NoteUnknown(command, at);
  }

  StreamReport End() {
    PrintLine();
    sink_.PaperAt(y_);
    return report_;
  }

 private:
  void Reset() {
    PrintLine();
    leftMargin_ = 0;
    rightMargin_ = setup_.rightMargin;
    x_ = 0;
    lineSpacing_ = defaultLineSpacing;
    formLength_ = setup_.formLength;
    topOfForm_ = y_;
    // Forms the stream set end here; a reset before any leaves the forms
    // as they were, so appended runs are paged as before.
    if (formSet_) sink_.FormSet(topOfForm_, formLength_);
    formSet_ = false;
    elite_ = condensed_ = doubleWidth_ = oneLineDouble_ = false;
    emphasized_ = doubleStrike_ = underline_ = false;
    extraSpace_ = 0;
    tabColumns_.clear();
    for (int column = 8; column < 256; column += 8) {
      tabColumns_.push_back(column);
    }
    verticalStops_.clear();
    imageModes_ = {0, 1, 2, 3};
    graphicsTable_ = setup_.characters.graphicsTable;
    upperControlsPrint_ = false;
    country_ = setup_.characters.country;
    italic_ = doubleHeight_ = letterQuality_ = false;
    script_ = 0;
  }

  int BaseCell() const {
    // Emphasized print overrules condensed without clearing it: with both on the cell is 144
    // again, and ESC F brings the 84 back.
    if (condensed_ && !emphasized_) {
      return elite_ ? condensedEliteCell : condensedCell;
    }
    return elite_ ? eliteCell : picaCell;
  }
  bool Wide() const { return doubleWidth_ || oneLineDouble_; }
  int Cell() const { return BaseCell() * (Wide() ? 2 : 1); }
  // The extra space doubles with the character: pica in double width with ESC SP 2 advances 2 *
  // 144 + 2 * 24 = 336.
  int Advance() const { return Cell() + extraSpace_ * (Wide() ? 2 : 1); }

  // The run being gathered joins the line waiting to be printed.
  void Flush() {
    if (!pending_.chars.empty()) Hold();
  }
  void Hold() {
    heldChars_ += pending_.chars.size();
    held_.push_back(std::move(pending_));
    pending_ = TextRun{};
    if (heldChars_ > maxHeldChars) SendHeld();
  }

  // The line waiting is printed: CAN can no longer take it back.
  void PrintLine() {
    if (held_.empty()) {
      // Most lines are one run: it goes straight on.
      if (!pending_.chars.empty()) sink_.Text(std::move(pending_));
      pending_ = TextRun{};
      return;
    }
    Flush();
    SendHeld();
  }
  void SendHeld() {
    for (TextRun& run : held_) sink_.Text(std::move(run));
    held_.clear();
    heldChars_ = 0;
  }

  // CAN: the text waiting is not printed, and the next character goes
  // where the first of it would have been.
  void CancelLine() {
    Flush();
    if (held_.empty()) return;
    x_ = held_.front().x;
    held_.clear();
    heldChars_ = 0;
  }

  void Print(uint8_t byte) {
    // The italic table holds the lower half again, slanted.
    const bool slanted = italic_ || (byte >= 0x80 && !graphicsTable_);
    if (byte >= 0x80 && !graphicsTable_) {
      byte &= 0x7F;
      if (byte < 0x20) byte = ' ';  // the control codes, printed by ESC 6
    }
    if (byte < 0x80) byte = NationalGlyph(country_, byte);
    if (x_ + Cell() > rightMargin_ && x_ > leftMargin_) {
      LineFeed();  // the printer starts a new line itself
    }
    // After that line feed: it ends one-line double width.
    const int advance = Advance();
    TextStyle style;
    style.columnPitch = BaseCell() / fontColumns;
    style.doubleWidth = Wide();
    style.emphasized = emphasized_;
    style.doubleStrike = doubleStrike_;
    style.underline = underline_;
    style.italic = slanted;
    style.script = script_;
    style.doubleHeight = doubleHeight_ && RoomAboveLine();
    const int top = style.doubleHeight ? y_ - doubleHeightRise : y_;
    // Letter quality has pica and elite only; condensed print stays draft.
    style.letterQuality =
        letterQuality_ && (BaseCell() == picaCell || BaseCell() == eliteCell);
    if (!pending_.chars.empty() &&
        (pending_.style != style || pending_.y != top ||
         pending_.advance != advance ||
         pending_.x + advance * static_cast<int>(pending_.chars.size()) !=
             x_)) {
      Flush();
    }
    if (pending_.chars.empty()) {
      pending_.x = x_;
      pending_.y = top;
      pending_.advance = advance;
      pending_.style = style;
    }
    pending_.chars += static_cast<char>(byte);
    x_ += advance;
  }

  // Double height grows up from the baseline, seven pins above the line;
  // on a page's first line, with no paper above, the printer keeps it
  // single.
  bool RoomAboveLine() const {
    const int pageTop =
        topOfForm_ + std::max(0, y_ - topOfForm_) / formLength_ * formLength_;
    return y_ - pageTop >= doubleHeightRise;
  }

  void MoveTo(int x) {
    Flush();
    // std::clamp needs its upper bound to be no lower than its lower one, hence the max.
    x_ = std::clamp(x, leftMargin_, std::max(leftMargin_, rightMargin_));
  }

  void Feed(int units) {
    PrintLine();
    if (units > paperLimit - y_) NotePaperEnded();
    y_ = std::clamp(y_ + units, 0, paperLimit);
    sink_.PaperAt(y_);
  }

  void LineFeed() {
    Feed(lineSpacing_);
    x_ = leftMargin_;
    oneLineDouble_ = false;
  }

  void FormFeed() {
    PrintLine();
    const long long done = std::max(0, y_ - topOfForm_) / formLength_ + 1;
    const long long next = topOfForm_ + done * formLength_;
    if (next > paperLimit) NotePaperEnded();
    y_ = static_cast<int>(std::min<long long>(next, paperLimit));
    x_ = leftMargin_;
    oneLineDouble_ = false;
    sink_.FormFeed(y_);
  }

  void VerticalTab() {
    for (const int line : verticalStops_) {
      // Stops are kept as line numbers and turned into a position only here, so the line spacing
      // in force now counts, not that at ESC B.
      const int stop = topOfForm_ + line * lineSpacing_;
      if (stop > y_) {
        Feed(stop - y_);
        x_ = leftMargin_;
        oneLineDouble_ = false;
        return;
      }
    }
    LineFeed();
  }

  void Tab() {
    for (const int column : tabColumns_) {
      // Stops are kept in columns and scaled by the present cell: column 8 lies at 1152 in pica
      // and at 960 in elite, from the left margin.
      const int stop = leftMargin_ + column * Cell();
      if (stop > x_) {
        // A next stop beyond the right margin leaves the position alone; the search does not go
        // on, since later stops lie farther still.
        if (stop <= rightMargin_) MoveTo(stop);
        return;
      }
    }
  }

  // Columns of a bit image; those past the right margin are not printed.
  void Image(int density, std::string_view data, bool nineBits) {
    PrintLine();
    static constexpr std::array<int, 8> pitches = {24, 12, 12, 6,
                                                   18, 20, 16, 10};
    ImageRun run;
    run.x = x_;
    run.y = y_;
    run.columnPitch = pitches[static_cast<size_t>(density) & 7];
    const size_t perColumn = nineBits ? 2 : 1;
    // Those that start left of the right margin.
    size_t columns = data.size() / perColumn;
    if (x_ >= rightMargin_) {
      columns = 0;
    } else {
      const auto room = static_cast<size_t>(
          (rightMargin_ - x_ + run.columnPitch - 1) / run.columnPitch);
      columns = std::min(columns, room);
    }
    if (columns == 0) return;
    run.columns.resize(columns);
    const auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
    if (!nineBits) {
      for (size_t i = 0; i < columns; ++i)
        run.columns[i] = pinsOfByte[bytes[i]];
    } else {
      for (size_t i = 0; i < columns; ++i) {
        run.columns[i] = static_cast<uint16_t>(
            pinsOfByte[bytes[2 * i]] | ((bytes[2 * i + 1] & 0x80) << 1));
      }
    }
    x_ += run.columnPitch * static_cast<int>(columns);
    sink_.Image(std::move(run));
  }

  static int Flag(uint8_t value) { return value == 1 || value == '1'; }
  static bool IsFlag(uint8_t value) {
    return value <= 1 || value == '0' || value == '1';
  }

  // Carries out one command; false for one this printer would not take.
  // A command cut off at the end does what its bytes allow.
  bool Perform(std::string_view command, bool whole) {
    const uint8_t first = static_cast<uint8_t>(command[0]);
    if (first != esc) return Control(first);
    if (command.size() < 2) return true;
    const EscCommand* found = FindEscCommand(static_cast<uint8_t>(command[1]));
    if (found == nullptr) return false;
    // A setting whose value byte is missing changes nothing.
    if (!whole && found->length == Length::fixed && found->parameters > 0) {
      return true;
    }
    return found->perform == nullptr || found->perform(*this, {command, whole});
  }

  // The handlers' steps.
  template <class Value, class Given>
  static bool Set(Value& setting, Given value) {
    setting = static_cast<Value>(value);
    return true;
  }
  static bool SetFlag(bool& setting, uint8_t value) {
    if (!IsFlag(value)) return false;
    setting = Flag(value);
    return true;
  }

  bool MasterSelect(uint8_t mode) {
    elite_ = mode & 0x01;
    condensed_ = mode & 0x04;
    emphasized_ = mode & 0x08;
    doubleStrike_ = mode & 0x10;
    doubleWidth_ = mode & 0x20;
    italic_ = mode & 0x40;
    underline_ = mode & 0x80;
    return true;
  }

  // ESC K, L, Y and Z: a bit image in the density the mode has now.
  bool ModeImage(size_t which, const Parameters& c) {
    if (c.command.size() >= 4) {
      Image(imageModes_[which], c.command.substr(4), false);
    }
    return true;
  }

  bool FormLength(const Parameters& c) {
    if (!c.whole) return true;
    if (c[2] == 0) {
      if (c[3] > 0) formLength_ = c[3] * unitsDownPerInch;
    } else {
      formLength_ = c[2] * lineSpacing_;
    }
    if (formLength_ <= 0) formLength_ = setup_.formLength;
    topOfForm_ = y_;
    formSet_ = true;
    sink_.FormSet(topOfForm_, formLength_);
    return true;
  }

  static bool Stops(std::vector<int>& stops, const Parameters& c) {
    stops.clear();
    for (size_t i = 2; i < c.command.size() && c[i] != 0; ++i) {
      stops.push_back(c[i]);
    }
    return true;
  }

  bool Control(uint8_t byte) {
    // Codes 128 to 159 print in the graphics table; with italics they are
    // control codes again, unless ESC 6 said to print them.
    const bool upperControl =
        byte >= 0x80 && byte < 0xA0 && !graphicsTable_ && !upperControlsPrint_;
    if (upperControl) byte &= 0x7F;
    if (byte == 0xFF && !graphicsTable_) return true;  // delete, slanted
    if (byte >= 0x20 && byte != 0x7F) {
      Print(byte);
      return true;
    }
    switch (byte) {
      case 0x0D:
        PrintLine();
        MoveTo(leftMargin_);
        return true;
      case 0x0A:
        LineFeed();
        return true;
      case 0x0C:
        FormFeed();
        return true;
      case 0x0B:
        VerticalTab();
        return true;
      case 0x08:
        if (x_ - Advance() >= leftMargin_) MoveTo(x_ - Advance());
        return true;
      case 0x09:
        Tab();
        return true;
      case 0x0E:
        oneLineDouble_ = true;
        return true;
      case 0x14:
        oneLineDouble_ = false;
        return true;
      case 0x0F:
        condensed_ = true;
        return true;
      case 0x12:
        condensed_ = false;
        return true;
      case 0x18:
        CancelLine();
        return true;
      case 0x00:  // padding
      case 0x07:  // bell
      case 0x11:  // select
      case 0x13:  // deselect
      case 0x7F:  // delete
        return true;
      default:
        return false;
    }
  }

  void NoteUnknown(std::string_view command, size_t at) {
    // Every unknown command is counted, but only the first is described; setup_.offset makes its
    // place count from the start of the larger input.
    if (report_.unknownCount++ == 0) {
      report_.firstUnknownAt = setup_.offset + at;
      report_.firstUnknown = CommandName(command, 0);
    }
  }

  void NotePaperEnded() {
    if (report_.paperEnded) return;
    report_.paperEnded = true;
    report_.paperEndedAt = setup_.offset + at_;
  }

  void NoteCutOff(std::string_view command, size_t at, size_t need) {
    report_.cutOff = true;
    report_.cutOffAt = setup_.offset + at;
    report_.cutOffCommand = CommandName(command, 0);
    report_.cutOffHave = command.size();
    report_.cutOffNeed = need;
  }

  const PrinterSetup setup_;
  PrintSink& sink_;
  StreamReport report_;
  TextRun pending_;
  std::vector<TextRun> held_;  // the line waiting, in the order printed
  size_t heldChars_ = 0;
  size_t at_ = 0;  // where the command being carried out begins
  int x_ = 0;
  int y_ = 0;
  int leftMargin_ = 0;
  int rightMargin_ = 0;
  int lineSpacing_ = defaultLineSpacing;
  int formLength_ = 0;
  bool formSet_ = false;  // by ESC C since the last reset
  int topOfForm_ = 0;
  bool elite_ = false;
  bool condensed_ = false;
  bool doubleWidth_ = false;
  bool oneLineDouble_ = false;
  bool emphasized_ = false;
  bool doubleStrike_ = false;
  bool underline_ = false;
  int extraSpace_ = 0;
  std::vector<int> tabColumns_;
  std::vector<int> verticalStops_;
  std::array<int, 4> imageModes_ = {0, 1, 2, 3};
  bool graphicsTable_ = true;
  bool upperControlsPrint_ = false;
  int country_ = 0;
  bool italic_ = false;
  int script_ = 0;
  bool doubleHeight_ = false;
  bool letterQuality_ = false;
};

// The commands of ESC, in the order of their letters: how long each is,
// and what it does. A letter with no row is a command this printer does
// not have.
const EscCommand* Interpreter::FindEscCommand(uint8_t letter) {
  using I = Interpreter;
  using C = const Parameters&;
  using enum Length;
  static constexpr std::array commands = {
      EscCommand{0x0E, fixed, 0, 0,
                 [](I& p, C) { return p.Set(p.oneLineDouble_, true); }},
      EscCommand{0x0F, fixed, 0, 0,
                 [](I& p, C) { return p.Set(p.condensed_, true); }},
      EscCommand{0x19, fixed, 1},  // the cut-sheet feeder
      EscCommand{' ', fixed, 1, 0,
                 [](I& p, C c) {
                   p.extraSpace_ = c[2] * 12;
                   return true;
                 }},
      EscCommand{'!', fixed, 1, 0, [](I& p, C c) { return p.MasterSelect(c[2]); }},
      EscCommand{'#', fixed, 0},  // the eighth bit as it comes
      EscCommand{'$', fixed, 2, 0,
                 [](I& p, C c) {
                   p.MoveTo(p.leftMargin_ + (c[2] + 256 * c[3]) * 24);
                   return true;
                 }},
      EscCommand{'%', fixed, 1},       // user-defined characters chosen
      EscCommand{'&', characters},     // and defined
      EscCommand{'(', extended},       // the extended commands
      EscCommand{'*', bitImage, 0, 0,
                 [](I& p, C c) {
                   if (c.command.size() < 5) return true;
                   if (c[2] >= 8) return false;  // not a 9-pin density
                   p.Image(c[2], c.command.substr(5), false);
                   return true;
                 }},
      EscCommand{'-', fixed, 1, 0, [](I& p, C c) { return p.SetFlag(p.underline_, c[2]); }},
      EscCommand{'/', fixed, 1},  // a channel of vertical tabs
      EscCommand{'0', fixed, 0, 0,
                 [](I& p, C) { return p.Set(p.lineSpacing_, unitsDownPerInch / 8); }},
      EscCommand{'1', fixed, 0, 0,
                 [](I& p, C) { return p.Set(p.lineSpacing_, 7 * pinPitch); }},
      EscCommand{'2', fixed, 0, 0,
                 [](I& p, C) { return p.Set(p.lineSpacing_, defaultLineSpacing); }},
      EscCommand{'3', fixed, 1, 0,
                 [](I& p, C c) { return p.Set(p.lineSpacing_, c[2]); }},
      EscCommand{'4', fixed, 0, 0,
                 [](I& p, C) { return p.Set(p.italic_, true); }},
      EscCommand{'5', fixed, 0, 0,
                 [](I& p, C) { return p.Set(p.italic_, false); }},
      EscCommand{'6', fixed, 0, 0,
                 [](I& p, C) { return p.Set(p.upperControlsPrint_, true); }},
      EscCommand{'7', fixed, 0, 0,
                 [](I& p, C) { return p.Set(p.upperControlsPrint_, false); }},
      EscCommand{'8', fixed, 0},  // the paper-out sensor
      EscCommand{'9', fixed, 0},
      EscCommand{':', fixed, 3},  // the font copied for defining
      EscCommand{'<', fixed, 0},  // one direction for a line
      EscCommand{'=', fixed, 0},  // the eighth bit forced
      EscCommand{'>', fixed, 0},
      EscCommand{'?', fixed, 2, 0,
                 [](I& p, C c) {
                   const size_t which =
                       std::string_view("KLYZ").find(static_cast<char>(c[2]));
                   if (which == std::string_view::npos || c[3] >= 8) {
                     return false;
                   }
                   p.imageModes_[which] = c[3];
                   return true;
                 }},
      EscCommand{'@', fixed, 0, 0,
                 [](I& p, C) {
                   p.Reset();
                   return true;
                 }},
      EscCommand{'A', fixed, 1, 0,
                 [](I& p, C c) {
                   return p.Set(p.lineSpacing_, (c[2] & 0x7F) * pinPitch);
                 }},
      EscCommand{'B', stops, 0, maxVerticalStops,
                 [](I& p, C c) { return p.Stops(p.verticalStops_, c); }},
      EscCommand{'C', formLength, 0, 0,
                 [](I& p, C c) { return p.FormLength(c); }},
      EscCommand{'D', stops, 0, maxTabStops,
                 [](I& p, C c) { return p.Stops(p.tabColumns_, c); }},
      EscCommand{'E', fixed, 0, 0,
                 [](I& p, C) { return p.Set(p.emphasized_, true); }},
      EscCommand{'F', fixed, 0, 0,
                 [](I& p, C) { return p.Set(p.emphasized_, false); }},
      EscCommand{'G', fixed, 0, 0,
                 [](I& p, C) { return p.Set(p.doubleStrike_, true); }},
      EscCommand{'H', fixed, 0, 0,
                 [](I& p, C) { return p.Set(p.doubleStrike_, false); }},
      EscCommand{'I', fixed, 1},  // control codes printed
      EscCommand{'J', fixed, 1, 0,
                 [](I& p, C c) {
                   p.Feed(c[2]);
                   return true;
                 }},
      EscCommand{'K', counted, 0, 0, [](I& p, C c) { return p.ModeImage(0, c); }},
      EscCommand{'L', counted, 0, 0, [](I& p, C c) { return p.ModeImage(1, c); }},
      EscCommand{'M', fixed, 0, 0,
                 [](I& p, C) { return p.Set(p.elite_, true); }},
      EscCommand{'N', fixed, 1},  // skipping the perforation
      EscCommand{'O', fixed, 0},
      EscCommand{'P', fixed, 0, 0,
                 [](I& p, C) { return p.Set(p.elite_, false); }},
      EscCommand{'Q', fixed, 1, 0,
                 [](I& p, C c) {
                   const int margin = c[2] * p.Cell();
                   if (margin > p.leftMargin_) p.rightMargin_ = margin;
                   return true;
                 }},
      EscCommand{'R', fixed, 1, 0,
                 [](I& p, C c) {
                   if (c[2] >= countryCount) return false;
                   return p.Set(p.country_, c[2]);
                 }},
      EscCommand{'S', fixed, 1, 0,
                 [](I& p, C c) {
                   if (!IsFlag(c[2])) return false;
                   return p.Set(p.script_, Flag(c[2]) + 1);
                 }},
      EscCommand{'T', fixed, 0, 0, [](I& p, C) { return p.Set(p.script_, 0); }},
      EscCommand{'U', fixed, 1},  // one direction
      EscCommand{'W', fixed, 1, 0, [](I& p, C c) { return p.SetFlag(p.doubleWidth_, c[2]); }},
      EscCommand{'Y', counted, 0, 0, [](I& p, C c) { return p.ModeImage(2, c); }},
      EscCommand{'Z', counted, 0, 0, [](I& p, C c) { return p.ModeImage(3, c); }},
      EscCommand{'\\', fixed, 2, 0,
                 [](I& p, C c) {
                   const int steps = static_cast<int16_t>(c[2] | c[3] << 8);
                   p.MoveTo(p.x_ + steps * 12);
                   return true;
                 }},
      EscCommand{'^', nineBit, 0, 0,
                 [](I& p, C c) {
                   if (c.command.size() < 5) return true;
                   if (c[2] > 1) return false;
                   p.Image(c[2], c.command.substr(5), true);
                   return true;
                 }},
      EscCommand{'a', fixed, 1},  // justification
      EscCommand{'b', stops, 1, maxVerticalStops},  // stops of a channel
      EscCommand{'c', fixed, 2},  // the motion index
      EscCommand{'e', fixed, 2},  // tabs at a fixed step
      EscCommand{'f', fixed, 2},  // a skip
      EscCommand{'g', fixed, 0},  // 15 characters an inch
      EscCommand{'i', fixed, 1},  // printing at once
      EscCommand{'j', fixed, 1, 0,
                 [](I& p, C c) {
                   p.Feed(-static_cast<int>(c[2]));
                   return true;
                 }},
      EscCommand{'k', fixed, 1},  // the typeface
      EscCommand{'l', fixed, 1, 0,
                 [](I& p, C c) {
                   p.leftMargin_ = c[2] * p.Cell();
                   if (p.leftMargin_ >= p.rightMargin_) p.leftMargin_ = 0;
                   p.MoveTo(std::max(p.x_, p.leftMargin_));
                   return true;
                 }},
      EscCommand{'m', fixed, 1},  // graphics characters
      EscCommand{'p', fixed, 1},  // proportional spacing
      EscCommand{'q', fixed, 1},  // outline and shadow
      EscCommand{'r', fixed, 1},  // the ribbon's colour
      EscCommand{'s', fixed, 1},  // half speed
      EscCommand{'t', fixed, 1, 0, [](I& p, C c) { return p.SetFlag(p.graphicsTable_, c[2]); }},
      EscCommand{'w', fixed, 1, 0, [](I& p, C c) { return p.SetFlag(p.doubleHeight_, c[2]); }},
      EscCommand{'x', fixed, 1, 0, [](I& p, C c) { return p.SetFlag(p.letterQuality_, c[2]); }},
  };
  static_assert(SortedByLetter(commands), "one row a letter, in order");
  static constexpr std::array<uint8_t, 256> rows = RowsByLetter(commands);
  const uint8_t row = rows[letter];
  return row == 0 ? nullptr : &commands[row - 1];
}

// The length of the command at pos: its bytes when they are all there;
// otherwise the smallest length it must have, which is more than is left.
// known is false for a command the printer does not have.
size_t Measure(std::string_view bytes, size_t pos, bool& known) {
  known = true;
  const size_t left = bytes.size() - pos;
  const auto at = [&](size_t i) -> int {
    return pos + i < bytes.size() ? static_cast<uint8_t>(bytes[pos + i]) : -1;
  };
  if (at(0) != esc) return 1;
  if (left < 2) return 2;
  const EscCommand* command =
      Interpreter::FindEscCommand(static_cast<uint8_t>(at(1)));
  if (command == nullptr) {
    known = false;
    return 2;
  }
  const auto count = [&](size_t i) -> size_t {
    return static_cast<size_t>(at(i)) + 256 * static_cast<size_t>(at(i + 1));
  };
  switch (command->length) {
    case Length::fixed:
      return 2 + size_t{command->parameters};
    case Length::counted:
      if (left < 4) return 4;
      return 4 + count(2);
    case Length::bitImage: {
      if (left < 5) return 5;
      // Three bytes a column in the 24-pin modes from 32 up.
      const size_t perColumn = at(2) >= 32 ? 3 : 1;
      return 5 + perColumn * count(3);
    }
    case Length::nineBit:
      if (left < 5) return 5;
      return 5 + 2 * count(3);
    case Length::extended:
      if (left < 5) return 5;
      return 5 + count(3);
    case Length::formLength:
      if (left < 3) return 3;
      return at(2) == 0 ? 4 : 3;
    case Length::characters: {
      if (left < 5) return 5;
      const int first = at(3), last = at(4);
      return 5 +
             (last >= first ? 12 * static_cast<size_t>(last - first + 1) : 0);
    }
    case Length::stops: {
      // Stops in rising order, ended by NUL or by one not above the last.
      const size_t start = 2 + size_t{command->parameters};
      if (left < start) return start;
      int previous = 0;
      for (size_t i = 0; i < command->most; ++i) {
        const int value = at(start + i);
        if (value < 0) return start + i + 1;
        if (value == 0 || value <= previous) return start + i + 1;
        previous = value;
      }
      return start + command->most;
    }
  }
  return 2;
}

}  // namespace

uint8_t NationalGlyph(int country, uint8_t byte) {
  const size_t point = nationalPoints.find(static_cast<char>(byte));
  if (point == std::string_view::npos || country <= 0 ||
      country >= countryCount) {
    return byte;
  }
  const uint8_t glyph = nationalGlyphs[country][point];
  return glyph != 0 ? glyph : byte;
}

std::vector<std::string> StreamReport::Messages() const {
  std::vector<std::string> messages;
  if (unknownCount > 0) {
    messages.push_back(Plural(unknownCount, "unknown command") +
                       " skipped, the first " + firstUnknown + " at byte " +
                       std::to_string(firstUnknownAt));
  }
  if (cutOff) {
    messages.push_back("the stream ends inside " + cutOffCommand + " at byte " +
                       std::to_string(cutOffAt) + ": " +
                       std::to_string(cutOffHave) + " of its " +
                       std::to_string(cutOffNeed) +
                       " bytes are there; what they hold is shown");
  }
  if (paperEnded) {
    messages.push_back(
        "the paper goes no farther than " +
        std::to_string((paperLimit + unitsDownPerInch / 2) / unitsDownPerInch) +
        " inches; the motion past it, from byte " +
        std::to_string(paperEndedAt) + " on, is not followed");
  }
  return messages;
}

template <class Each>
void CommandCutter::Feed(std::string_view bytes, bool end, Each each) {
  std::string_view view = bytes;
  if (!carry_.empty()) {
    carry_.append(bytes);
    view = carry_;
  }
  size_t pos = 0;
  while (pos < view.size()) {
    bool known = true;
    const size_t need = Measure(view, pos, known);
    const size_t have = std::min(need, view.size() - pos);
    // Nothing of an unfinished command is handed on until the end, when it goes out short, with
    // have below need.
    if (have < need && !end) break;
    each(view.substr(pos, have), offset_ + pos, need, known);
    pos += have;
  }
  // Now the place in the stream of the first byte carried over, so a command begun in one call and
  // finished in the next is reported where it began.
  offset_ += pos;
  // Copied out first, because view may point into carry_ itself, which the next line replaces.
  std::string rest(view.substr(pos));
  carry_ = std::move(rest);
}

class StreamInterpreter::Impl {
 public:
  Impl(const PrinterSetup& setup, PrintSink& sink) : interpreter(setup, sink) {}
  CommandCutter cutter;
  Interpreter interpreter;
};

StreamInterpreter::StreamInterpreter(const PrinterSetup& setup, PrintSink& sink)
    : impl_(std::make_unique<Impl>(setup, sink)) {}

// Defaulted here, where Impl is a complete type, as deleting it through the unique_ptr requires.
StreamInterpreter::~StreamInterpreter() = default;

void StreamInterpreter::Feed(std::string_view bytes) {
  impl_->cutter.Feed(
      bytes, false,
      [this](std::string_view command, size_t at, size_t need, bool known) {
        impl_->interpreter.Command(command, at, need, known);
      });
}

StreamReport StreamInterpreter::Finish() {
  impl_->cutter.Feed(
      {}, true,
      [this](std::string_view command, size_t at, size_t need, bool known) {
        impl_->interpreter.Command(command, at, need, known);
      });
  return impl_->interpreter.End();
}

void EachCommand(std::string_view bytes,
                 const std::function<void(std::string_view)>& each) {
  CommandCutter cutter;
  // The stream counts as ended, so a cut-off last command is passed on too and the pieces together
  // make up all the bytes.
  cutter.Feed(bytes, true, [&](std::string_view command, size_t, size_t, bool) {
    each(command);
  });
}

StreamReport Interpret(std::string_view bytes, const PrinterSetup& setup,
                       PrintSink& sink) {
  StreamInterpreter interpreter(setup, sink);
  interpreter.Feed(bytes);
  return interpreter.Finish();
}

void JobFinder::Feed(std::string_view bytes, std::vector<size_t>& starts) {
  cutter_.Feed(
      bytes, false, [&](std::string_view command, size_t at, size_t, bool) {
        // Comparing whole commands keeps the same two bytes inside image data from starting a job.
        // An ESC @ where the present job begins does not split off an empty one.
        if (command.size() == 2 && static_cast<uint8_t>(command[0]) == esc &&
            command[1] == '@' && at > begin_) {
          starts.push_back(at);
          begin_ = at;
          ++jobs_;
        }
      });
}

std::vector<JobSpan> SplitJobs(std::string_view bytes) {
  JobFinder finder;
  std::vector<size_t> starts;
  finder.Feed(bytes, starts);
  std::vector<JobSpan> jobs;
  size_t begin = 0;
  for (const size_t start : starts) {
    jobs.push_back({begin, start});
    begin = start;
  }
  // Closes the last job at the end of the bytes. Five bytes with a reset at 2 give 0 to 2 and 2 to
  // 5; no bytes at all still give one empty job.
  if (bytes.size() > begin || jobs.empty()) {
    jobs.push_back({begin, bytes.size()});
  }
  return jobs;
}

}  // namespace vantrel::render
