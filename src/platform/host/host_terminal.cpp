#include "platform/host/host_terminal.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <cwchar>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/host/cp437.h"
#include "platform/machine.h"

namespace vantrel {
namespace {

// Signal handlers can reach nothing but file-scope data, so what they need
// lives here, in this one record, and nowhere else.
struct SignalState {
  volatile std::sig_atomic_t endSignal = 0;  // the signal that ends the run
  volatile std::sig_atomic_t resized = 0;
  volatile std::sig_atomic_t armed = 0;  // a crash restore is wanted
  termios shellModes{};
  char restoreBytes[256] = {};  // normal attributes, cursor, normal screen
  size_t restoreLength = 0;
  struct sigaction oldEnd[4] = {};
  struct sigaction oldCrash[5] = {};
  struct sigaction oldResize = {};
};
SignalState signalState;

constexpr int endSignals[4] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int crashSignals[5] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};

extern "C" void OnEndSignal(int signalNumber) {
  signalState.endSignal = signalNumber;
}

extern "C" void OnResize(int) { signalState.resized = 1; }

extern "C" void OnCrash(int signalNumber) {
  RestoreTerminalAfterCrash();
  for (size_t i = 0; i < std::size(crashSignals); ++i) {
    if (crashSignals[i] == signalNumber) {
      sigaction(signalNumber, &signalState.oldCrash[i], nullptr);
    }
  }
  raise(signalNumber);
}

int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch())
      .count();
}

// A terminfo string without its padding marks ($<5>), or empty.
std::string Capability(const char* name) {
  const char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
  std::string out;
  for (std::string_view rest = value; !rest.empty();) {
    if (rest.starts_with("$<")) {
      const size_t close = rest.find('>');
      if (close != std::string_view::npos) {
        rest.remove_prefix(close + 1);
        continue;
      }
    }
    out += rest.front();
    rest.remove_prefix(1);
  }
  return out;
}

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

// PC colour number (blue 1, red 4) to curses colour number (red 1, blue 4).
constexpr short cursesColour[8] = {COLOR_BLACK,  COLOR_BLUE, COLOR_GREEN,
                                   COLOR_CYAN,   COLOR_RED,  COLOR_MAGENTA,
                                   COLOR_YELLOW, COLOR_WHITE};

// The terminal keys whose terminfo strings the decoder should know.
struct KeyCapability {
  const char* name;
  uint8_t scanCode;
};
constexpr KeyCapability keyCapabilities[] = {{"kcuu1", scan::up},
                                             {"kcud1", scan::down},
                                             {"kcub1", scan::left},
                                             {"kcuf1", scan::right},
                                             {"khome", scan::home},
                                             {"kend", scan::end},
                                             {"kpp", scan::pageUp},
                                             {"knp", scan::pageDown},
                                             {"kich1", scan::insert},
                                             {"kdch1", scan::del},
                                             {"kf1", 59},
                                             {"kf2", 60},
                                             {"kf3", 61},
                                             {"kf4", 62},
                                             {"kf5", 63},
                                             {"kf6", 64},
                                             {"kf7", 65},
                                             {"kf8", 66},
                                             {"kf9", 67},
                                             {"kf10", 68},
                                             {"kf11", scan::f11},
                                             {"kf12", scan::f12}};

// Back to the handlers and the signal mask of before the terminal was
// taken; the mask first, so a signal still pending only sets the flag.
void PutBackSignals(const sigset_t& mask) {
  sigprocmask(SIG_SETMASK, &mask, nullptr);
  for (size_t i = 0; i < std::size(endSignals); ++i) {
    sigaction(endSignals[i], &signalState.oldEnd[i], nullptr);
  }
  sigaction(SIGWINCH, &signalState.oldResize, nullptr);
  for (size_t i = 0; i < std::size(crashSignals); ++i) {
    sigaction(crashSignals[i], &signalState.oldCrash[i], nullptr);
  }
}

}  // namespace

TerminalSize QueryTerminalSize(int fd) {
  winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) != 0) return {};
  return {size.ws_row, size.ws_col};
}

void RestoreTerminalAfterCrash() noexcept {
  if (!signalState.armed) return;
  signalState.armed = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &signalState.shellModes);
  size_t done = 0;
  while (done < signalState.restoreLength) {
    const ssize_t n = write(STDOUT_FILENO, signalState.restoreBytes + done,
                            signalState.restoreLength - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
}

HostTerminal::HostTerminal() {
  if (tcgetattr(inFd_, &signalState.shellModes) != 0) {
    throw std::runtime_error("needs a terminal");
  }

  // The ending signals are blocked except inside the waits, so one that
  // comes just before a wait cannot be missed by it.
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = OnEndSignal;
  for (size_t i = 0; i < std::size(endSignals); ++i) {
    sigaction(endSignals[i], nullptr, &signalState.oldEnd[i]);
    // One ignored by whoever started us (nohup, say) stays ignored.
    if (signalState.oldEnd[i].sa_handler != SIG_IGN) {
      sigaction(endSignals[i], &action, nullptr);
    }
  }
  action.sa_handler = OnResize;
  sigaction(SIGWINCH, &action, &signalState.oldResize);
  action.sa_handler = OnCrash;
  for (size_t i = 0; i < std::size(crashSignals); ++i) {
    sigaction(crashSignals[i], &action, &signalState.oldCrash[i]);
  }
  sigset_t blocked;
  sigemptyset(&blocked);
  for (int s : endSignals) sigaddset(&blocked, s);
  sigaddset(&blocked, SIGWINCH);
  sigprocmask(SIG_BLOCK, &blocked, &programMask_);
  waitMask_ = programMask_;
  for (int s : endSignals) sigdelset(&waitMask_, s);
  sigdelset(&waitMask_, SIGWINCH);

  screen_ = newterm(nullptr, stdout, stdin);
  if (screen_ == nullptr) {
    PutBackSignals(programMask_);
    throw std::runtime_error("cannot drive this terminal type (check TERM)");
  }
  set_term(screen_);
  colour_ = has_colors();
  if (colour_) {
    start_color();
    brightColours_ = COLORS >= 16;
  }
  cbreak();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  leaveok(stdscr, FALSE);
  // Beyond cbreak: Ctrl-S, Ctrl-Q, Ctrl-V and Ctrl-O are keys too, and CR
  // stays CR. The signal keys keep signalling.
  termios modes{};
  tcgetattr(inFd_, &modes);
  modes.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | ICRNL | INLCR | IGNCR);
  modes.c_lflag &= ~static_cast<tcflag_t>(IEXTEN);
  modes.c_lflag |= ISIG;
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  tcsetattr(inFd_, TCSANOW, &modes);
  def_prog_mode();

  for (const KeyCapability& key : keyCapabilities) {
    decoder_.AddSequence(Capability(key.name), ExtendedKey(key.scanCode));
  }
  decoder_.AddSequence(Capability("kent"), KeyValue(1, keyEnter));

  // A glyph the locale cannot show one column wide would shift the row.
  for (int code = 0; code < 256; ++code) {
    const auto glyph =
        static_cast<wchar_t>(Cp437ToUnicode(static_cast<uint8_t>(code)));
    glyphs_[code] = wcwidth(glyph) == 1 ? glyph : L'?';
  }

  alternateScreen_ = !Capability("smcup").empty();
  const std::string restore =
      Capability("sgr0") + Capability("cnorm") + Capability("rmcup");
  signalState.restoreLength =
      std::min(restore.size(), sizeof signalState.restoreBytes);
  std::memcpy(signalState.restoreBytes, restore.data(),
              signalState.restoreLength);
  signalState.armed = 1;
}

HostTerminal::~HostTerminal() { Restore(); }

int HostTerminal::PairFor(int cursesForeground, int cursesBackground) {
  const int index = cursesForeground * 8 + cursesBackground;
  if (pairs_[index] == 0) {
    if (nextPair_ >= COLOR_PAIRS) return 0;
    init_pair(static_cast<short>(nextPair_),
              static_cast<short>(cursesForeground),
              static_cast<short>(cursesBackground));
    pairs_[index] = static_cast<short>(nextPair_++);
  }
  return pairs_[index];
}

void HostTerminal::DrawCell(int row, int column, Cell cell) {
  const int foreground = cell.attr & 0x0F;
  const int background = (cell.attr >> 4) & 0x07;
  attr_t attributes = (cell.attr & 0x80) ? A_BLINK : A_NORMAL;
  int pair = 0;
  if (colour_) {
    int fg = cursesColour[foreground & 7];
    if (foreground & 8) {
      if (brightColours_) {
        fg += 8;
      } else {
        attributes |= A_BOLD;
      }
    }
    pair = PairFor(fg, cursesColour[background]);
  } else {
    if (background != 0) attributes |= A_REVERSE;
    if (foreground & 8) attributes |= A_BOLD;
    if (foreground == 0 && background == 0) attributes |= A_INVIS;
  }
  const wchar_t text[2] = {glyphs_[cell.ch], L'\0'};
  cchar_t shown;
  setcchar(&shown, text, attributes, static_cast<short>(pair), nullptr);
  // Not add_wch: the bottom right cell must not scroll or wrap.
  mvwadd_wchnstr(stdscr, row, column, &shown, 1);
}

void HostTerminal::ShowCursor(const Console& console) {
  // Scan lines 7-7 (or 6-7) look like an underline, 0-7 like a block.
  int mode = 0;
  if (console.CursorVisible()) {
    mode = console.CursorStop() - console.CursorStart() >= 4 ? 2 : 1;
  }
  const int row = std::clamp(console.CursorRow(), 1, screenRows) - 1;
  const int column = std::clamp(console.CursorColumn(), 1, screenCols) - 1;
  wmove(stdscr, row, column);
  if (mode != cursorMode_) {
    // Terminals without a block cursor get the ordinary one.
    if (curs_set(mode) == ERR && mode == 2) curs_set(1);
    cursorMode_ = mode;
  }
}

void HostTerminal::Present(const Console& console) {
  if (restored_ || lost_) return;
  bool changed = fullRedraw_;
  for (int row = 1; row <= screenRows; ++row) {
    for (int column = 1; column <= screenCols; ++column) {
      const Cell& cell = console.At(row, column);
      Cell& shown = shown_[(row - 1) * screenCols + (column - 1)];
      if (fullRedraw_ || cell != shown) {
        DrawCell(row - 1, column - 1, cell);
        shown = cell;
        changed = true;
      }
    }
  }
  fullRedraw_ = false;
  const int cursorBefore = cursorMode_;
  const int rowBefore = getcury(stdscr);
  const int columnBefore = getcurx(stdscr);
  ShowCursor(console);
  if (changed || cursorBefore != cursorMode_ || rowBefore != getcury(stdscr) ||
      columnBefore != getcurx(stdscr)) {
    wrefresh(stdscr);
  }
  if (console.BeepCount() != beepsSounded_) {
    beepsSounded_ = console.BeepCount();
    beep();
  }
}

KeyValue HostTerminal::PollKey() {
  HandleSignals();
  ReadInput(0);
  return decoder_.Next(NowMs());
}

void HostTerminal::WaitForInput(const Console& console) {
  Present(console);
  for (;;) {
    HandleSignals();
    if (fullRedraw_) Present(console);
    const int64_t now = NowMs();
    if (decoder_.Ready(now)) return;
    ReadInput(decoder_.TimeoutMs(now));
  }
}

// Waits up to timeoutMs (-1: for ever, 0: not at all) for the terminal,
// with the ending signals let in, and feeds what it sends to the decoder.
void HostTerminal::ReadInput(int timeoutMs) {
  if (lost_) Lost();
  pollfd watch{inFd_, POLLIN, 0};
  timespec wait{timeoutMs / 1000, (timeoutMs % 1000) * 1000000L};
  const int ready =
      ppoll(&watch, 1, timeoutMs < 0 ? nullptr : &wait, &waitMask_);
  if (ready < 0) {
    if (errno != EINTR) Lost();
    HandleSignals();
    return;
  }
  if (ready == 0) return;
  if (watch.revents & POLLIN) {
    char bytes[512];
    const ssize_t n = read(inFd_, bytes, sizeof bytes);
    if (n > 0) {
      decoder_.Feed(std::string_view(bytes, static_cast<size_t>(n)), NowMs());
      return;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    Lost();
  }
  if (watch.revents & (POLLHUP | POLLERR | POLLNVAL)) Lost();
}

void HostTerminal::HandleSignals() {
  if (signalState.endSignal != 0) {
    throw ProgramEnd{128 + signalState.endSignal};
  }
  if (signalState.resized) {
    signalState.resized = 0;
    Resize();
  }
}

void HostTerminal::Resize() {
  const TerminalSize size = QueryTerminalSize(outFd_);
  if (size.rows <= 0 || size.columns <= 0) return;
  resize_term(size.rows, size.columns);
  wclear(stdscr);
  clearok(curscr, TRUE);
  fullRedraw_ = true;
}

// The terminal is gone (hang-up, read error or end of input): nothing more
// is drawn, and the run ends as for SIGHUP.
void HostTerminal::Lost() {
  lost_ = true;
  throw ProgramEnd{128 + SIGHUP};
}

// On a terminal with an alternate screen the program's screen goes away at
// endwin; drawing it again on the normal screen leaves it standing above
// the shell's prompt.
void HostTerminal::ReprintScreen() const {
  static constexpr int ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  std::string out = "\r";
  std::mbstate_t state{};
  for (int row = 0; row < screenRows; ++row) {
    const Cell* cells = &shown_[row * screenCols];
    int length = screenCols;
    while (length > 0 &&
           (cells[length - 1].ch == ' ' || cells[length - 1].ch == 0 ||
            cells[length - 1].ch == 255) &&
           (cells[length - 1].attr & 0xF0) == 0) {
      --length;
    }
    int attribute = -1;
    for (int column = 0; column < length; ++column) {
      const uint8_t attr = cells[column].attr;
      if (attr != attribute) {
        attribute = attr;
        const int fg = attr & 0x0F;
        const int bg = (attr >> 4) & 0x07;
        out += "\x1b[0";
        if (colour_) {
          if ((fg & 8) && brightColours_) {
            out += ";" + std::to_string(90 + ansi[fg & 7]);
          } else {
            out += ";" + std::to_string(30 + ansi[fg & 7]);
            if (fg & 8) out += ";1";
          }
          out += ";" + std::to_string(40 + ansi[bg]);
        } else {
          if (bg != 0) out += ";7";
          if (fg & 8) out += ";1";
          if (fg == 0 && bg == 0) out += ";8";
        }
        if (attr & 0x80) out += ";5";
        out += 'm';
      }
      char bytes[MB_LEN_MAX];
      const size_t n = wcrtomb(bytes, glyphs_[cells[column].ch], &state);
      if (n == static_cast<size_t>(-1)) {
        out += '?';
        state = {};
      } else {
        out.append(bytes, n);
      }
    }
    out += "\x1b[0m\r\n";
  }
  WriteAll(outFd_, out);
}

void HostTerminal::Restore() {
  if (restored_) return;
  restored_ = true;
  if (!lost_) {
    curs_set(1);
    wrefresh(stdscr);
  }
  endwin();
  if (!lost_) {
    if (alternateScreen_) {
      ReprintScreen();
    } else if (QueryTerminalSize(outFd_).rows > screenRows) {
      const std::string moveTo = Capability("cup");
      if (!moveTo.empty()) {
        WriteAll(outFd_, tiparm(moveTo.c_str(), screenRows, 0));
      }
    } else {
      WriteAll(outFd_, "\r\n");
    }
  }
  delscreen(screen_);
  screen_ = nullptr;
  tcsetattr(inFd_, TCSADRAIN, &signalState.shellModes);
  signalState.armed = 0;
  PutBackSignals(programMask_);
}

}  // namespace vantrel
