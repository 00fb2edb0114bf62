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

// Puts back the terminal modes of program start, the normal screen and a
// visible cursor. For crash and terminate handlers: async-signal-safe, and
// does nothing before a HostTerminal exists or after it was restored.
void RestoreTerminalAfterCrash() noexcept;

class HostTerminal : public Terminal {
 public:
  // Takes over the terminal on standard input and output; throws
  // std::runtime_error when that is not possible. SIGINT, SIGTERM, SIGHUP
  // and SIGQUIT, and a terminal that goes away, end the run with
  // ProgramEnd{128 + signal} at the next key read or wait.
  HostTerminal();
  ~HostTerminal() override;
  HostTerminal(const HostTerminal&) = delete;
  HostTerminal& operator=(const HostTerminal&) = delete;

  void Present(const Console& console) override;
  KeyValue PollKey() override;
  void WaitForInput(const Console& console) override;
  int VideoMode() const override { return colour_ ? 3 : 7; }

  // Gives the terminal back with its modes of program start, the last
  // screen left standing and the cursor on the line below it. Idempotent.
  void Restore();

 private:
  void ReadInput(int timeoutMs);
  void HandleSignals();
  void Resize();
  [[noreturn]] void Lost();
  int PairFor(int cursesForeground, int cursesBackground);
  void DrawCell(int row, int column, Cell cell);
  void ShowCursor(const Console& console);
  void ReprintScreen() const;

  ::screen* screen_ = nullptr;
  int inFd_ = 0;
  int outFd_ = 1;
  bool colour_ = false;
  bool brightColours_ = false;  // 16 colours, else bold for the bright ones
  bool alternateScreen_ = false;
  bool restored_ = false;
  bool lost_ = false;
  bool fullRedraw_ = true;
  int cursorMode_ = -1;  // last curs_set value
  unsigned beepsSounded_ = 0;
  std::array<Cell, screenRows * screenCols> shown_{};
  std::array<wchar_t, 256> glyphs_{};
  std::array<short, 128> pairs_{};  // 0: not made yet
  int nextPair_ = 1;
  KeyDecoder decoder_;
  sigset_t waitMask_{};  // the mask while blocked in a wait
  sigset_t programMask_{};
};

}  // namespace vantrel
