// The real terminal: the console shown through ncurses on standard output,
// keys read as raw bytes from standard input and decoded by KeyDecoder.
// Output goes out only at Present, and only the cells that changed.
#pragma once

#include <termios.h>

#include <array>
#include <cstdint>

#include "platform/console.h"
#include "platform/host/key_decoder.h"
#include "platform/host/signals.h"
#include "platform/terminal.h"

struct screen;  // ncurses' SCREEN

namespace vantrel {

struct TerminalSize {
  int rows = 0;
  int columns = 0;
};

// The size of the terminal on fd; 0 x 0 when it cannot be told.
TerminalSize QueryTerminalSize(int fd);

// The colours a terminal shows: none (fewer than 8, or NO_COLOR set to
// anything but empty), 8 with bold for the bright ones, or 16.
enum class Palette { monochrome, eightColours, sixteenColours };
Palette PaletteFor(bool hasColours, int colours, const char* noColour);

// How one attribute byte is drawn. Colours are curses colour numbers (red 1,
// blue 4, bright ones 8 up); -1 is the terminal's own, as in monochrome,
// where the background shows as reverse video. A blank cell shows no glyph:
// its text would not be seen on the PC either.
struct CellLook {
  short foreground = -1;
  short background = -1;
  bool bold = false;
  bool blink = false;
  bool reverse = false;
  bool blank = false;
  bool operator==(const CellLook&) const = default;
};
CellLook LookOf(uint8_t attribute, Palette palette);

class HostTerminal : public Terminal {
 public:
  // Takes over the terminal on standard input and output; throws
  // std::runtime_error when that is not possible. A terminal type missing
  // from the terminfo database is driven as an xterm. The signals end the
  // run or stop it at the next key read or wait (see HostSignals), and a
  // terminal that goes away ends it with ProgramEnd{128 + SIGHUP}; at a stop
  // the terminal is given back until the program is continued.
  //
  // While the terminal is smaller than the screen, a notice stands in for
  // it and the key reads and waits do not return: the program stays where
  // it is. Keys typed meanwhile are kept for it.
  explicit HostTerminal(HostSignals& signals);
  ~HostTerminal() override;
  HostTerminal(const HostTerminal&) = delete;
  HostTerminal& operator=(const HostTerminal&) = delete;

  void Present(const Console& console) override;
  KeyValue PollKey() override;
  void WaitForInput(const Console& console) override;
  int VideoMode() const override {
    return palette_ == Palette::monochrome ? 7 : 3;
  }

  // Gives the terminal back with its modes of program start, the last
  // screen left standing and the cursor on the line below it. Idempotent.
  void Restore();

 private:
  // What the last Present asked for, drawn again after a resize or a
  // suspension even where no console is at hand.
  struct Picture {
    std::array<Cell, screenRows * screenCols> cells{};
    int cursorRow = 1;
    int cursorColumn = 1;
    int cursorMode = 1;  // as curs_set takes it
  };

  void ReadInput(int timeoutMs);
  void HandleSignals();
  void WaitWhileTooSmall();
  void Resize();
  void Suspend();
  void Resume();
  [[noreturn]] void Lost();
  void Draw();
  void ShowNotice();
  int PairFor(int cursesForeground, int cursesBackground);
  void DrawCell(int row, int column, Cell cell);
  void ReprintScreen() const;

  HostSignals& signals_;
  termios shellModes_{};  // the modes of program start
  ::screen* screen_ = nullptr;
  int inFd_ = 0;
  int outFd_ = 1;
  Palette palette_ = Palette::monochrome;
  bool unicode_ = false;  // the locale's characters are UTF-8
  bool alternateScreen_ = false;
  bool restored_ = false;
  bool lost_ = false;
  bool fullRedraw_ = true;
  bool tooSmall_ = false;
  bool noticeShown_ = false;
  TerminalSize size_{};
  int cursorMode_ = -1;  // last curs_set value
  unsigned beepsSounded_ = 0;
  Picture wanted_;
  std::array<Cell, screenRows * screenCols> shown_{};
  std::array<wchar_t, 256> glyphs_{};   // in a UTF-8 locale
  std::array<unsigned, 256> narrow_{};  // elsewhere: ASCII or line drawing
  // By curses foreground and background, -1 the terminal's own; 0: not
  // made yet.
  std::array<short, 17 * 9> pairs_{};
  bool defaultColours_ = false;  // the terminal's own colours can be used
  int nextPair_ = 1;
  KeyDecoder decoder_;
};

}  // namespace vantrel
