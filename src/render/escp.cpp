// One pass over the bytes: each command is measured first (its length is
// known from its letter and, for bit images and lists, from its count
// bytes), then carried out on the printer state. Text is gathered into runs
// of one style and handed over when anything else happens.
#include "render/escp.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>

#include "platform/plural.h"
#include "render/font.h"

namespace vantrel::render {

namespace {

// Turns a stream of ESC/P printer bytes into text runs, bit images and paper positions for a
// PrintSink, and reports what it could not follow. CommandCutter cuts the stream with Measure and
// keeps an unfinished tail for the next call; Interpreter gets one command at a time and holds the
// whole printer state. StreamInterpreter joins the two and needs Finish after the last Feed, since
// text may still be pending and a cut-off command is still held. EachCommand and JobFinder use the
// cutter alone, so they see the same command borders as the interpreter.
constexpr uint8_t esc = 0x1B;
constexpr int picaCell = 144;           // 10 characters an inch
constexpr int eliteCell = 120;          // 12
constexpr int condensedCell = 84;       // 17.1
constexpr int condensedEliteCell = 72;  // 20
constexpr int defaultLineSpacing = 36;  // 1/6 inch
constexpr size_t maxTabStops = 32;
constexpr size_t maxVerticalStops = 16;

// Parameter bytes after ESC and the letter, for the commands whose length
// is fixed; -1 where the length depends on what follows or is unknown.
constexpr std::array<int8_t, 256> FixedParameters() {
  // Starts at -1 throughout, so a letter left out of the lists below falls through to the switch
  // in Measure.
  std::array<int8_t, 256> table{};
  for (auto& entry : table) entry = -1;
  // The 5 has a literal of its own because a hex escape takes in every hex digit that follows:
  // written together, \x0F5 would be one escape.
  for (const char letter : std::string_view("@0124EFGHMPTO89<67=>#g\x0E\x0F"
                                            "5")) {
    table[static_cast<uint8_t>(letter)] = 0;
  }
  // A few of these take one byte on some models and none on others; one
  // byte is what the 9-pin models read.
  for (const char letter :
       std::string_view("A3JjW-S!NQlRtxkp UsaqriIw/%m\x19")) {
    table[static_cast<uint8_t>(letter)] = 1;
  }
  for (const char letter : std::string_view("$\\?efc")) {
    table[static_cast<uint8_t>(letter)] = 2;
  }
  table[':'] = 3;
  return table;
}
constexpr std::array<int8_t, 256> fixedParameters = FixedParameters();

// The length of the command at pos: its bytes when they are all there;
// otherwise the smallest length it must have, which is more than is left.
// known is false for a command the printer does not have.
size_t Measure(std::string_view bytes, size_t pos, bool& known) {
  // A need greater than the bytes left tells the cutter to wait for more; the command is then
  // measured again from its first byte, so no progress has to be kept here.
  known = true;
  const size_t left = bytes.size() - pos;
  // Reads a byte relative to the command, or -1 past the end, which cannot be confused with a real
  // value from 0 to 255.
  const auto at = [&](size_t i) -> int {
    return pos + i < bytes.size() ? static_cast<uint8_t>(bytes[pos + i]) : -1;
  };
  if (at(0) != esc) return 1;
  if (left < 2) return 2;
  const uint8_t letter = static_cast<uint8_t>(at(1));
  if (fixedParameters[letter] >= 0) {
    return 2 + static_cast<size_t>(fixedParameters[letter]);
  }
  // A count of two bytes, low byte first: 5 and 1 make 5 + 256 = 261. Callers check left first, as
  // a -1 from at would spoil the sum.
  const auto count = [&](size_t i) -> size_t {
    return static_cast<size_t>(at(i)) + 256 * static_cast<size_t>(at(i + 1));
  };
  switch (letter) {
    case 'K':
    case 'L':
    case 'Y':
    case 'Z':
      if (left < 4) return 4;
      return 4 + count(2);
    case '*': {
      // Mode 33 with count 10 takes 5 + 3 * 10 = 35 bytes. Perform refuses such modes, but the
      // length must still be right or the image data would be printed as text.
      if (left < 5) return 5;
      // Three bytes a column in the 24-pin modes from 32 up.
      const size_t perColumn = at(2) >= 32 ? 3 : 1;
      return 5 + perColumn * count(3);
    }
    case '^':
      if (left < 5) return 5;
      return 5 + 2 * count(3);
    case 'C':
      if (left < 3) return 3;
      // A zero after the letter means that the length follows in inches, in one more byte;
      // otherwise the byte itself is the length in lines.
      return at(2) == 0 ? 4 : 3;
    case '(':
      if (left < 5) return 5;
      return 5 + count(3);
    case '&': {
      if (left < 5) return 5;
      // Twelve bytes for each character of the range, both ends included: 65 to 66 gives 5 + 12 *
      // 2 = 29. A range that runs backwards has no data.
      const int first = at(3), last = at(4);
      return 5 +
             (last >= first ? 12 * static_cast<size_t>(last - first + 1) : 0);
    }
    case 'D':
    case 'B':
    case 'b': {
      // Stops in rising order, ended by NUL or by one not above the last.
      const size_t start = letter == 'b' ? 3 : 2;
      const size_t most = letter == 'D' ? maxTabStops : maxVerticalStops;
      if (left < start) return start;
      int previous = 0;
      for (size_t i = 0; i < most; ++i) {
        const int value = at(start + i);
        // The list is still open at the end of the bytes, so one byte more than there is gets
        // asked for.
        if (value < 0) return start + i + 1;
        // The ending byte belongs to the command: ESC D 8 16 0 measures 2 + 2 + 1 = 5, and so does
        // ESC D 8 16 10, where 10 ends the list by not rising.
        if (value == 0 || value <= previous) return start + i + 1;
        previous = value;
      }
      // A full list needs no ending byte, so whatever follows the last possible stop is a new
      // command.
      return start + most;
    }
    default:
      known = false;
      return 2;
  }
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
    Flush();
    sink_.PaperAt(y_);
    return report_;
  }

 private:
  void Reset() {
    // Text gathered so far is handed over before the state it was printed in goes. The paper does
    // not move: y_ stays and becomes the new top of form.
    Flush();
    leftMargin_ = 0;
    rightMargin_ = setup_.rightMargin;
    x_ = 0;
    lineSpacing_ = defaultLineSpacing;
    formLength_ = setup_.formLength;
    topOfForm_ = y_;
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

  void Flush() {
    if (!pending_.chars.empty()) sink_.Text(std::move(pending_));
    // A moved-from run has no dependable content, so a fresh one takes its place.
    pending_ = TextRun{};
  }

  void Print(uint8_t byte) {
    // The italic table holds the lower half again, slanted.
    const bool slanted = italic_ || (byte >= 0x80 && !graphicsTable_);
    if (byte >= 0x80 && !graphicsTable_) {
      byte &= 0x7F;
      if (byte < 0x20) byte = ' ';  // the control codes, printed by ESC 6
    }
    // Comes after the folding, so slanted characters follow the national set too: with country 3
    // and the italic table, 0xA3 folds to # and prints as glyph 0x9C, slanted.
    if (byte < 0x80) byte = NationalGlyph(country_, byte);
    // With the right margin at 11520, the 80th pica character starts at 11376 and just fits, while
    // the 81st wraps. The second test lets a character wider than the whole line print at the left
    // margin instead of feeding line after line. Extra space is not counted.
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
    style.doubleHeight = doubleHeight_;
    // Letter quality has pica and elite only; condensed print stays draft.
    style.letterQuality =
        letterQuality_ && (BaseCell() == picaCell || BaseCell() == eliteCell);
    // Style commands do not flush; their effect is noticed here, at the next character. A setting
    // switched on and off again with nothing printed between therefore leaves the run in one
    // piece.
    if (!pending_.chars.empty() &&
        (pending_.style != style || pending_.y != y_ ||
         pending_.advance != advance ||
         pending_.x + advance * static_cast<int>(pending_.chars.size()) !=
             x_)) {
      Flush();
    }
    if (pending_.chars.empty()) {
      pending_.x = x_;
      pending_.y = y_;
      pending_.advance = advance;
      pending_.style = style;
    }
    pending_.chars += static_cast<char>(byte);
    x_ += advance;
  }

  void MoveTo(int x) {
    Flush();
    // std::clamp needs its upper bound to be no lower than its lower one, hence the max.
    x_ = std::clamp(x, leftMargin_, std::max(leftMargin_, rightMargin_));
  }

  void Feed(int units) {
    Flush();
    // Subtracting from the limit keeps the test clear of overflow. ESC j passes negative units,
    // which pull the paper back as far as 0 at most.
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
    Flush();
    // Counts the forms begun since the top of form, so paper standing exactly on a border still
    // moves a whole form: with forms of 2376, y_ 100 goes to 2376 and y_ 2376 goes to 4752. The
    // max covers paper pulled back above the top of form. The form length must be above 0 for the
    // division.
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
    Flush();
    // Units between columns by density: 24 is 60 columns an inch, 12 is 120, 6 is 240, and 18, 20,
    // 16 and 10 are 80, 72, 90 and 144.
    static constexpr std::array<int, 8> pitches = {24, 12, 12, 6,
                                                   18, 20, 16, 10};
    ImageRun run;
    run.x = x_;
    run.y = y_;
    run.columnPitch = pitches[static_cast<size_t>(density) & 7];
    const size_t perColumn = nineBits ? 2 : 1;
    // An odd byte at the end of nine-pin data, left by a cut-off stream, is dropped by the
    // division.
    const size_t columns = data.size() / perColumn;
    run.columns.reserve(columns);
    for (size_t i = 0; i < columns; ++i) {
      if (x_ >= rightMargin_) break;
      uint16_t mask = 0;
      const uint8_t top = static_cast<uint8_t>(data[i * perColumn]);
      for (int pin = 0; pin < 8; ++pin) {
        // Turns the order round: the data has the top pin in its highest bit, the mask in its
        // lowest, so 0x80 becomes 0x01. The ninth pin comes from the high bit of the second byte
        // and goes to bit 8.
        if (top & (0x80 >> pin)) mask |= static_cast<uint16_t>(1u << pin);
      }
      if (nineBits && (static_cast<uint8_t>(data[i * 2 + 1]) & 0x80)) {
        mask |= 1u << 8;
      }
      run.columns.push_back(mask);
      // The position ends after the last column kept. If that is at or past the right margin, the
      // next character wraps to a new line.
      x_ += run.columnPitch;
    }
    if (!run.columns.empty()) sink_.Image(std::move(run));
  }

  static int Flag(uint8_t value) { return value == 1 || value == '1'; }
  static bool IsFlag(uint8_t value) {
    return value <= 1 || value == '0' || value == '1';
  }

  // Carries out one command; false for one this printer would not take.
  // A command cut off at the end does what its bytes allow.
  bool Perform(std::string_view command, bool whole) {
    const auto byte = [&](size_t i) {
      // Missing bytes read as 0, so cases that can be reached with a cut-off command check their
      // length themselves.
      return i < command.size() ? static_cast<uint8_t>(command[i]) : 0;
    };
    const uint8_t first = byte(0);
    if (first != esc) return Control(first);
    if (command.size() < 2) return true;
    const uint8_t letter = byte(1);
    const size_t parameters = command.size() - 2;
    // A setting whose value byte is missing changes nothing.
    if (!whole && fixedParameters[letter] > 0) return true;
    switch (letter) {
      case '@':
        Reset();
        return true;
      case 'A':
        lineSpacing_ = (byte(2) & 0x7F) * pinPitch;
        return true;
      case '0':
        lineSpacing_ = unitsDownPerInch / 8;
        return true;
      case '1':
        lineSpacing_ = 7 * pinPitch;
        return true;
      case '2':
        lineSpacing_ = defaultLineSpacing;
        return true;
      case '3':
        lineSpacing_ = byte(2);
        return true;
      case 'J':
        Feed(byte(2));
        return true;
      case 'j':
        Feed(-static_cast<int>(byte(2)));
        return true;
      case 'K':
      case 'L':
      case 'Y':
      case 'Z': {
        const size_t which =
            std::string_view("KLYZ").find(static_cast<char>(letter));
        if (parameters >= 2) {
          // The letter only picks a slot; ESC ? can give that slot another density.
          Image(imageModes_[which], command.substr(4), false);
        }
        return true;
      }
      case '*':
        if (parameters >= 3) {
          if (byte(2) >= 8) return false;  // not a 9-pin density
          Image(byte(2), command.substr(5), false);
        }
        return true;
      case '^':
        if (parameters >= 3) {
          if (byte(2) > 1) return false;
          Image(byte(2), command.substr(5), true);
        }
        return true;
      case '?': {
        const size_t which =
            std::string_view("KLYZ").find(static_cast<char>(byte(2)));
        if (which == std::string_view::npos || byte(3) >= 8) return false;
        imageModes_[which] = byte(3);
        return true;
      }
      case 'E':
        emphasized_ = true;
        return true;
      case 'F':
        emphasized_ = false;
        return true;
      case 'G':
        doubleStrike_ = true;
        return true;
      case 'H':
        doubleStrike_ = false;
        return true;
      case 'M':
        elite_ = true;
        return true;
      case 'P':
        elite_ = false;
        return true;
      case 0x0F:
        condensed_ = true;
        return true;
      case 0x0E:
        oneLineDouble_ = true;
        return true;
      case 'W':
        if (!IsFlag(byte(2))) return false;
        doubleWidth_ = Flag(byte(2));
        return true;
      case '-':
        if (!IsFlag(byte(2))) return false;
        underline_ = Flag(byte(2));
        return true;
      case '!': {
        const uint8_t mode = byte(2);
        // Sets all six styles at once, so a clear bit switches its style off: 0x21 gives elite and
        // double width and ends the other four. One-line double width is not touched.
        elite_ = mode & 0x01;
        condensed_ = mode & 0x04;
        emphasized_ = mode & 0x08;
        doubleStrike_ = mode & 0x10;
        doubleWidth_ = mode & 0x20;
        underline_ = mode & 0x80;
        return true;
      }
      case ' ':
        extraSpace_ = byte(2) * 12;
        return true;
      case 'C':
        if (!whole) return true;
        // ESC C 0 11 makes 11 * 216 = 2376 units, and so does ESC C 66 at the default spacing of
        // 36. Lines are converted at once, so a later change of spacing leaves the form as it is.
        if (byte(2) == 0) {
          if (byte(3) > 0) formLength_ = byte(3) * unitsDownPerInch;
        } else {
          formLength_ = byte(2) * lineSpacing_;
        }
        // A line spacing of 0 would give a form of no length, by which FormFeed would divide.
        if (formLength_ <= 0) formLength_ = setup_.formLength;
        topOfForm_ = y_;
        return true;
      case 'l':
        // Margins are stored in units, so a later change of pitch does not move them. A left
        // margin that would leave no line falls back to 0.
        leftMargin_ = byte(2) * Cell();
        if (leftMargin_ >= rightMargin_) leftMargin_ = 0;
        MoveTo(std::max(x_, leftMargin_));
        return true;
      case 'Q': {
        const int margin = byte(2) * Cell();
        // Counted from the paper's edge, not from the left margin; a value that would leave no
        // line is ignored.
        if (margin > leftMargin_) rightMargin_ = margin;
        return true;
      }
      case '$':
        // Steps of 1/60 inch from the left margin: the bytes 60 and 0 move to 60 * 24 = 1440, one
        // inch in.
        MoveTo(leftMargin_ + (byte(2) + 256 * byte(3)) * 24);
        return true;
      case '\\': {
        // The cast makes the distance signed: 0xF6 0xFF is -10, which moves 120 units to the left.
        const int steps = static_cast<int16_t>(byte(2) | byte(3) << 8);
        MoveTo(x_ + steps * 12);
        return true;
      }
      case 'D':
        tabColumns_.clear();
        // A last stop that ended the list by not rising is stored as well, but Tab meets a larger
        // one before it and so does not stop there.
        for (size_t i = 2; i < command.size() && byte(i) != 0; ++i) {
          tabColumns_.push_back(byte(i));
        }
        return true;
      case 't':
        if (!IsFlag(byte(2))) return false;
        graphicsTable_ = Flag(byte(2));
        return true;
      case '6':
        upperControlsPrint_ = true;
        return true;
      case '7':
        upperControlsPrint_ = false;
        return true;
      case 'R':
        if (byte(2) >= countryCount) return false;
        country_ = byte(2);
        return true;
      case '4':
        italic_ = true;
        return true;
      case '5':
        italic_ = false;
        return true;
      case 'S':
        if (!IsFlag(byte(2))) return false;
        // ESC S 0 gives script 1 and ESC S 1 gives script 2, leaving 0 for normal print, which ESC
        // T restores.
        script_ = Flag(byte(2)) + 1;
        return true;
      case 'T':
        script_ = 0;
        return true;
      case 'w':
        if (!IsFlag(byte(2))) return false;
        doubleHeight_ = Flag(byte(2));
        return true;
      case 'x':
        if (!IsFlag(byte(2))) return false;
        letterQuality_ = Flag(byte(2));
        return true;
      case 'B':
        verticalStops_.clear();
        for (size_t i = 2; i < command.size() && byte(i) != 0; ++i) {
          verticalStops_.push_back(byte(i));
        }
        return true;
      default:
        // Everything else has a known length and nothing to show on paper:
        // speed, paper sensors, user-defined characters.
        return true;
    }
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
        // Only goes back to the margin: the paper stays, and one-line double width lasts until the
        // line is fed.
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
        // A step that would pass the left margin is not taken at all, rather than shortened.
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
      case 0x00:  // padding
      case 0x07:  // bell
      case 0x11:  // select
      case 0x13:  // deselect
      case 0x18:  // cancel line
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
  size_t at_ = 0;  // where the command being carried out begins
  int x_ = 0;
  int y_ = 0;
  int leftMargin_ = 0;
  int rightMargin_ = 0;
  int lineSpacing_ = defaultLineSpacing;
  int formLength_ = 0;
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
