// The ESC/P interpreter of a 9-pin printer. It performs nothing: it turns
// the bytes into text at a place, bit-image columns and paper motion, and
// hands them to a PrintSink, which records them. Every command has a known,
// bounded length; one that is not known is skipped and counted.
#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::render {

// Places on the paper: across in 1/1440 inch, down in 1/216 inch, so every
// step the printer takes is a whole number of units.
constexpr int unitsAcrossPerInch = 1440;
constexpr int unitsDownPerInch = 216;
constexpr int pinPitch = 3;           // 1/72 inch between pins
constexpr int emphasisShift = 12;     // the second strike, 1/120 inch right
constexpr int doubleStrikeShift = 1;  // the second pass, 1/216 inch lower
// Double height stands on the baseline: its top pin is seven above the
// line's.
constexpr int doubleHeightRise = 7 * pinPitch;
// Where the paper stops moving on: about 100,000 feet, so that no stream,
// however it feeds, can count past what a position holds.
constexpr int paperLimit = 1 << 28;

struct TextStyle {
  int columnPitch = 12;      // between the font's columns
  bool doubleWidth = false;  // each column struck twice, side by side
  bool emphasized = false;
  bool doubleStrike = false;
  bool underline = false;
  bool italic = false;
  int script = 0;              // 1 superscript, 2 subscript: script glyphs
  bool doubleHeight = false;   // each pin row twice, one below; see TextRun
  bool letterQuality = false;  // the second, finer pass of ESC x 1
  // Not 0: a letter of our own, printed as a bit image and known by its
  // dots; its columns are columnPitch apart, emphasis drawn in.
  char32_t drawnLetter = 0;
  bool drawnEmphasized = false;
  auto operator<=>(const TextStyle&) const = default;
};

// Characters printed one after another on one line; x and y are the first
// character's cell, y at its top pin: the line's, or doubleHeightRise above
// it in double height. chars holds glyph codes of the font
// (code page 437), the character table and national set already applied.
struct TextRun {
  int x = 0;
  int y = 0;
  int advance = 0;  // from one character to the next
  TextStyle style;
  std::string chars;
};

// Bit-image columns from x to the right, y at the top pin.
struct ImageRun {
  int x = 0;
  int y = 0;
  int columnPitch = 0;
  std::vector<uint16_t> columns;  // pin masks, bit 0 the top pin
};

class PrintSink {
 public:
  virtual ~PrintSink() = default;
  virtual void Text(TextRun&& run) = 0;
  virtual void Image(ImageRun&& run) = 0;
  // The paper has moved on to y; the paper used reaches at least there.
  virtual void PaperAt(int y) = 0;
  // A form feed: a new page begins at y.
  virtual void FormFeed(int y) = 0;
  // The stream set its forms: the top of one at top, each length long.
  virtual void FormSet(int /*top*/, int /*length*/) {}
};

// What could not be rendered as it was meant, said once at the end.
struct StreamReport {
  int unknownCount = 0;
  size_t firstUnknownAt = 0;
  std::string firstUnknown;  // "ESC x", "ESC 0x9B", "byte 0x05"
  bool cutOff = false;
  size_t cutOffAt = 0;  // where the unfinished command starts
  std::string cutOffCommand;
  size_t cutOffHave = 0;    // its bytes in the stream
  size_t cutOffNeed = 0;    // its whole length
  bool paperEnded = false;  // the paper was moved past its farthest place
  size_t paperEndedAt = 0;  // by the command here, the first to try
  // One line for each kind of trouble; none when all was understood.
  std::vector<std::string> Messages() const;
};

// The national character sets of ESC R, 0 (USA) to 12 (Latin America),
// by the names the command lines take.
constexpr int countryCount = 13;
constexpr std::array<std::string_view, countryCount> countryNames = {
    "usa",      "france", "germany",      "uk",    "denmark1",
    "sweden",   "italy",  "spain1",       "japan", "norway",
    "denmark2", "spain2", "latin-america"};

// The characters at power-on and after ESC @, as the printer's switches
// set them: the table of bytes 128 to 255 (the graphics characters of code
// page 437, or italics) and the national set.
struct CharacterSet {
  bool graphicsTable = true;
  int country = 0;
  auto operator<=>(const CharacterSet&) const = default;
};

struct PrinterSetup {
  int formLength = 11 * unitsDownPerInch;    // where a form feed goes
  int rightMargin = 8 * unitsAcrossPerInch;  // text wraps, images clip
  size_t offset = 0;  // of the first byte in its file, for the report
  CharacterSet characters;
};
// The glyph a byte below 128 prints in a national set.
uint8_t NationalGlyph(int country, uint8_t byte);

// Cuts a stream that comes in pieces into commands. A command cut off at
// the end of a piece is kept until the rest of it comes, so at most one
// command (196,613 bytes at the longest) is held.
class CommandCutter {
 public:
  // Calls each(command, offset in the stream, its whole length, known) for
  // every command complete in what has come; with end, also for one cut
  // off by the end of the stream, with the bytes it has.
  template <class Each>
  void Feed(std::string_view bytes, bool end, Each each);
  size_t offset() const { return offset_; }  // where the held bytes start

 private:
  std::string carry_;
  size_t offset_ = 0;
};

// Interprets a stream from the printer's power-on state as it comes, in
// pieces of any size; the printer's state is kept from one to the next.
class StreamInterpreter {
 public:
  StreamInterpreter(const PrinterSetup& setup, PrintSink& sink);
  ~StreamInterpreter();
  StreamInterpreter(const StreamInterpreter&) = delete;
  StreamInterpreter& operator=(const StreamInterpreter&) = delete;
  void Feed(std::string_view bytes);
  // The end of the stream: a command cut off does what its bytes allow.
  StreamReport Finish();

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

// Calls each(command) for every command of bytes, in order; one cut off
// by the end comes with the bytes it has.
void EachCommand(std::string_view bytes,
                 const std::function<void(std::string_view)>& each);

// Interprets a whole stream.
StreamReport Interpret(std::string_view bytes, const PrinterSetup& setup,
                       PrintSink& sink);

// The runs in a printer file: each begins at an ESC @ found where a command
// begins; bytes before the first ESC @ are a run of their own.
struct JobSpan {
  size_t begin = 0;
  size_t end = 0;
};
std::vector<JobSpan> SplitJobs(std::string_view bytes);

// The same, as the stream comes: Feed adds the offsets where a job begins
// (the first job, at 0, is not told).
class JobFinder {
 public:
  void Feed(std::string_view bytes, std::vector<size_t>& starts);
  size_t jobs() const { return jobs_; }  // begun so far, the first included
  // Where the bytes held back begin: every job start before it is told.
  size_t settled() const { return cutter_.offset(); }

 private:
  CommandCutter cutter_;
  size_t begin_ = 0;
  size_t jobs_ = 1;
};

}  // namespace vantrel::render
