// The real terminal: the console shown through ncurses on standard output,
// keys read as raw bytes from standard input and decoded by KeyDecoder.
// Output goes out only at Present; ncurses sends only what changed.
#pragma once

#include <termios.h>

#include <array>
#include <cstdint>
#include <string>

#include "platform/console.h"
#include "platform/host/cell_look.h"
#include "platform/host/key_decoder.h"
#include "platform/host/signals.h"
#include "platform/host/terminal_size.h"
#include "platform/terminal.h"

struct screen;  // ncurses' SCREEN

namespace vantrel {

class HostTerminal : public Terminal {
 public:
  // Takes over the terminal on standard input and output; throws
  // std::runtime_error when that is not possible, a terminal type that
  // cannot place the cursor included. A terminal type missing from the
  // terminfo database is driven as an xterm. The signals end the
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

  // Sounds every beep asked for since the last one, one for each.
  void Present(const Console& console) override;
  // An Esc that has come is settled here, waiting out what is left of its
  // time-out (at most KeyDecoder::escapeTimeoutMs) for the rest of a key's
  // sequence: an Esc typed while the program was busy is seen at once.
  KeyValue PollKey() override;
  void WaitForInput(const Console& console) override;
  int VideoMode() const override {
    return palette_ == Palette::Monochrome ? 7 : 3;
  }
  // Accented letters typed come as the keys of their plain spelling.
  void SpellPlainLetters(bool on) { decoder_.SpellPlainLetters(on); }

  // Gives the terminal back with its modes of program start, the last
  // screen left standing and the cursor on the line below it. Idempotent.
  void Restore();

 private:
  // What the last Present asked for, drawn again after a resize or a
  // suspension even where no console is at hand.
  struct ScreenImage {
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
  std::string StyleBytes(const CellLook& style) const;
  void ReprintScreen() const;

  HostSignals& signals_;
  termios shellModes_{};  // the modes of program start
  ::screen* screen_ = nullptr;
  int inFd_ = 0;
  int outFd_ = 1;
  Palette palette_ = Palette::Monochrome;
  bool unicode_ = false;  // the locale's characters are UTF-8
  bool alternateScreen_ = false;
  bool restored_ = false;
  bool lost_ = false;
  bool tooSmall_ = false;
  bool noticeShown_ = false;
  TerminalSize size_{};
  int cursorMode_ = -1;  // last curs_set value
  unsigned beepsSounded_ = 0;
  ScreenImage wanted_;
  bool drawn_ = false;                        // wanted_ is on the terminal
  std::array<wchar_t, 256> wideGlyphs_{};     // in a UTF-8 locale
  std::array<unsigned, 256> narrowGlyphs_{};  // elsewhere: ASCII or lines
  // By curses foreground and background, -1 the terminal's own; 0: not
  // made yet.
  std::array<short, 17 * 9> pairs_{};
  bool defaultColours_ = false;  // the terminal's own colours can be used
  int nextPair_ = 1;
  KeyDecoder decoder_;
};

}  // namespace vantrel
