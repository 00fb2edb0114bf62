// The real terminal: the console shown through ncurses on standard output,
// keys read as raw bytes from standard input and decoded by KeyDecoder.
// Output goes out only at Present, and only the cells that changed.
#pragma once

#include <array>
#include <csignal>
#include <cstdint>

#include "platform/console.h"
#include "platform/host/key_decoder.h"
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

// Puts back the terminal modes of program start, the normal screen and a
// visible cursor. For crash and terminate handlers: async-signal-safe, and
// does nothing before a HostTerminal exists or after it was restored.
void RestoreTerminalAfterCrash() noexcept;

class HostTerminal : public Terminal {
 public:
  // Takes over the terminal on standard input and output; throws
  // std::runtime_error when that is not possible. A terminal type missing
  // from the terminfo database is driven as an xterm. SIGINT, SIGTERM,
  // SIGHUP and SIGQUIT, and a terminal that goes away, end the run with
  // ProgramEnd{128 + signal} at the next key read or wait; SIGTSTP gives
  // the terminal back until the program is continued.
  //
  // While the terminal is smaller than the screen, a notice stands in for
  // it and the key reads and waits do not return: the program stays where
  // it is. Keys typed meanwhile are kept for it.
  HostTerminal();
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

  // Lets a signal that came meanwhile act now, for waits outside the
  // terminal (a printer that takes no bytes): an end signal throws
  // ProgramEnd, Ctrl-Z suspends. Does nothing once restored.
  void CheckSignals();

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
  [[noreturn]] void Lost();
  void Draw();
  void ShowNotice();
  int PairFor(int cursesForeground, int cursesBackground);
  void DrawCell(int row, int column, Cell cell);
  void ReprintScreen() const;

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
  sigset_t waitMask_{};  // the mask while blocked in a wait
  sigset_t programMask_{};
};

}  // namespace vantrel
