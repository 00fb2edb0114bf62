// The terminal is drawing (each Present brings it up to wanted_), too
// small (a notice stands in for the screen and key reads hold the program,
// taking the keys typed into the decoder, until a resize makes room),
// suspended (Ctrl-Z: the shell's modes until Resume draws everything
// again), lost (a hang-up or the end of input: nothing more is drawn and
// the run ends) or restored (given back for good). wanted_ keeps the last
// screen asked for, so a resize or a resume draws it without the console.
#include "platform/host/host_terminal.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <langinfo.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/host/files.h"
#include "platform/machine.h"

// Last: it names every terminal capability as a macro. Only the probe of
// the database needs it, and these two would stand for our own names.
#include <term.h>
#undef columns
#undef lines

namespace vantrel {
namespace {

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

// The terminal keys whose terminfo strings the decoder should know.
struct KeyCapability {
  const char* name;
  uint8_t scanCode;
};
constexpr KeyCapability keyCapabilities[] = {
    {"kcuu1", scan::up},    {"kcud1", scan::down},   {"kcub1", scan::left},
    {"kcuf1", scan::right}, {"khome", scan::home},   {"kend", scan::end},
    {"kpp", scan::pageUp},  {"knp", scan::pageDown}, {"kich1", scan::insert},
    {"kdch1", scan::del},   {"kf1", scan::f1},       {"kf2", scan::f2},
    {"kf3", scan::f3},      {"kf4", scan::f4},       {"kf5", scan::f5},
    {"kf6", scan::f6},      {"kf7", scan::f7},       {"kf8", scan::f8},
    {"kf9", scan::f9},      {"kf10", scan::f10},     {"kf11", scan::f11},
    {"kf12", scan::f12}};

// The terminal types tried, in turn, when the terminfo database does not
// know TERM: what most terminal programs emulate, and its ancestor.
constexpr const char* fallbackTypes[] = {"xterm-256color", "xterm", "vt100"};

enum class TerminalType { Unknown, CannotPlaceCursor, Usable };

// What the terminfo database says of type (nullptr: TERM). Asked without
// newterm, which keeps memory it took when it fails.
TerminalType ProbeTerminal(const char* type) {
  int error = 0;
  TERMINAL* before = cur_term;
  if (setupterm(type, STDOUT_FILENO, &error) != OK) {
    return TerminalType::Unknown;
  }
  const char* cursorAddress = tigetstr("cup");
  const bool placesCursor = cursorAddress != nullptr &&
                            cursorAddress != reinterpret_cast<const char*>(-1);
  del_curterm(set_curterm(before));
  return placesCursor ? TerminalType::Usable : TerminalType::CannotPlaceCursor;
}

// The terminal type to drive (nullptr: TERM's own); throws when there is
// none the screen can be drawn on.
const char* ChooseTerminalType() {
  const char* term = std::getenv("TERM");
  const std::string named =
      term == nullptr || *term == '\0' ? std::string() : std::string(term);
  switch (ProbeTerminal(nullptr)) {
    case TerminalType::Usable:
      return nullptr;
    case TerminalType::CannotPlaceCursor:
      // A garbled screen is worse than none: every cell has its place.
      throw std::runtime_error("the terminal type '" + named +
                               "' cannot place the cursor, which the screen "
                               "needs; set TERM=xterm-256color");
    case TerminalType::Unknown:
      break;
  }
  for (const char* type : fallbackTypes) {
    if (ProbeTerminal(type) == TerminalType::Usable) return type;
  }
  throw std::runtime_error((named.empty()
                                ? std::string("the terminal type is not set")
                                : "unknown terminal type '" + named + "'") +
                           "; set TERM=xterm-256color");
}

bool TooSmall(TerminalSize size) {
  // A terminal that does not tell its size is taken to be large enough.
  return size.rows > 0 && size.columns > 0 &&
         (size.rows < screenRows || size.columns < screenCols);
}

// The words of text in lines of at most width characters.
std::vector<std::string> Wrapped(std::string_view text, int width) {
  std::vector<std::string> lines;
  std::string line;
  for (size_t at = 0; at < text.size();) {
    const size_t space = text.find(' ', at);
    const std::string_view word =
        text.substr(at, space == std::string_view::npos ? std::string_view::npos
                                                        : space - at);
    at = space == std::string_view::npos ? text.size() : space + 1;
    if (!line.empty() &&
        static_cast<int>(line.size() + 1 + word.size()) > width) {
      lines.push_back(line);
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += word;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

chtype LineDrawing(LinePiece piece, char ascii) {
  // ncurses fills these from the terminal's acsc, with + - | where it has
  // none.
  switch (piece) {
    case LinePiece::Horizontal:
      return ACS_HLINE;
    case LinePiece::Vertical:
      return ACS_VLINE;
    case LinePiece::TopLeft:
      return ACS_ULCORNER;
    case LinePiece::TopRight:
      return ACS_URCORNER;
    case LinePiece::BottomLeft:
      return ACS_LLCORNER;
    case LinePiece::BottomRight:
      return ACS_LRCORNER;
    case LinePiece::TeeRight:
      return ACS_LTEE;
    case LinePiece::TeeLeft:
      return ACS_RTEE;
    case LinePiece::TeeDown:
      return ACS_TTEE;
    case LinePiece::TeeUp:
      return ACS_BTEE;
    case LinePiece::Cross:
      return ACS_PLUS;
    case LinePiece::None:
      break;
  }
  return static_cast<unsigned char>(ascii);
}

}  // namespace

HostTerminal::HostTerminal(HostSignals& signals) : signals_(signals) {
  if (tcgetattr(inFd_, &shellModes_) != 0) {
    throw std::runtime_error("needs a terminal");
  }
  screen_ = newterm(ChooseTerminalType(), stdout, stdin);
  if (screen_ == nullptr) {
    throw std::runtime_error("the terminal cannot be taken over");
  }
  set_term(screen_);
  // COLORS is set only by start_color, which a monochrome screen skips.
  palette_ = PaletteFor(has_colors(), std::max(tigetnum("colors"), 0),
                        std::getenv("NO_COLOR"));
  if (palette_ != Palette::Monochrome) {
    start_color();
    defaultColours_ = use_default_colors() == OK;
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
  // Refused, the keys above keep their line meanings; the screen still
  // works.
  tcsetattr(inFd_, TCSANOW, &modes);
  def_prog_mode();

  for (const KeyCapability& key : keyCapabilities) {
    decoder_.AddSequence(Capability(key.name), ExtendedKey(key.scanCode));
  }
  decoder_.AddSequence(Capability("kent"), KeyValue(1, keyEnter));

  unicode_ = std::string_view(nl_langinfo(CODESET)) == "UTF-8";
  for (int code = 0; code < 256; ++code) {
    const auto byte = static_cast<uint8_t>(code);
    const AsciiGlyph plain = Cp437ToAscii(byte);
    narrowGlyphs_[code] = LineDrawing(plain.piece, plain.ascii);
    wideGlyphs_[code] = WideGlyph(byte);
  }

  size_ = QueryTerminalSize(outFd_);
  tooSmall_ = TooSmall(size_);

  alternateScreen_ = !Capability("smcup").empty();
  const std::string restore =
      Capability("sgr0") + Capability("cnorm") + Capability("rmcup");
  signals_.ArmCrashRestore(shellModes_, restore);
  signals_.SetHooks({.beforeStop = [this] { Suspend(); },
                     .afterResume = [this] { Resume(); },
                     .afterResize = [this] { Resize(); }});
}

HostTerminal::~HostTerminal() { Restore(); }

int HostTerminal::PairFor(int cursesForeground, int cursesBackground) {
  if (cursesForeground == -1 && cursesBackground == -1) return 0;
  const int index = (cursesForeground + 1) * 9 + (cursesBackground + 1);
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
  // Normal text in the terminal's own colours where it has them: then a
  // typed character costs about a byte.
  const CellLook look = LookOf(cell.attr, palette_, defaultColours_);
  attr_t attributes = A_NORMAL;
  if (look.bold) attributes |= A_BOLD;
  if (look.blink) attributes |= A_BLINK;
  if (look.reverse) attributes |= A_REVERSE;
  const int pair = palette_ == Palette::Monochrome
                       ? 0
                       : PairFor(look.foreground, look.background);
  const uint8_t code = look.blank ? ' ' : cell.ch;
  // Not add_wch or addch: the bottom right cell must not scroll or wrap.
  if (unicode_) {
    const wchar_t text[2] = {wideGlyphs_[code], L'\0'};
    cchar_t shown;
    setcchar(&shown, text, attributes, static_cast<short>(pair), nullptr);
    mvwadd_wchnstr(stdscr, row, column, &shown, 1);
  } else {
    const chtype shown = narrowGlyphs_[code] | attributes | COLOR_PAIR(pair);
    mvwaddchnstr(stdscr, row, column, &shown, 1);
  }
}

void HostTerminal::Present(const Console& console) {
  if (restored_ || lost_) return;
  ScreenImage image;
  image.cells = console.Cells();
  image.cursorRow = std::clamp(console.CursorRow(), 1, screenRows);
  image.cursorColumn = std::clamp(console.CursorColumn(), 1, screenCols);
  // Scan lines 7-7 (or 6-7) look like an underline, 0-7 like a block.
  image.cursorMode = 0;
  if (console.CursorVisible()) {
    image.cursorMode =
        console.CursorStop() - console.CursorStart() >= 4 ? 2 : 1;
  }
  // The machine presents before every wait on the printer or a file: most
  // of those find the screen as it was, and cost no drawing at all.
  static_assert(sizeof(Cell) == 2, "cells compared as bytes");
  if (!drawn_ ||
      std::memcmp(image.cells.data(), wanted_.cells.data(),
                  sizeof image.cells) != 0 ||
      image.cursorRow != wanted_.cursorRow ||
      image.cursorColumn != wanted_.cursorColumn ||
      image.cursorMode != wanted_.cursorMode) {
    wanted_ = image;
    Draw();
  }
  // Keys that came together ask for their beeps at one Present.
  for (; beepsSounded_ != console.BeepCount(); ++beepsSounded_) beep();
}

// Brings the terminal up to wanted_ with one refresh: every cell goes to
// ncurses, which sends only the ones that changed.
void HostTerminal::Draw() {
  if (restored_ || lost_) return;
  if (tooSmall_) {
    if (!noticeShown_) ShowNotice();
    return;
  }
  for (int i = 0; i < screenRows * screenCols; ++i) {
    DrawCell(i / screenCols, i % screenCols, wanted_.cells[i]);
  }
  wmove(stdscr, wanted_.cursorRow - 1, wanted_.cursorColumn - 1);
  if (wanted_.cursorMode != cursorMode_) {
    // Terminals without a block cursor get the ordinary one.
    if (curs_set(wanted_.cursorMode) == ERR && wanted_.cursorMode == 2) {
      curs_set(1);
    }
    cursorMode_ = wanted_.cursorMode;
  }
  wrefresh(stdscr);
  drawn_ = true;
}

// In place of the screen while the terminal is too small for it.
void HostTerminal::ShowNotice() {
  const std::string text =
      "Vantrel needs a terminal of " + std::to_string(screenCols) + " x " +
      std::to_string(screenRows) + "; this one is " +
      std::to_string(size_.columns) + " x " + std::to_string(size_.rows) + ".";
  werase(stdscr);
  const std::vector<std::string> lines = Wrapped(text, size_.columns);
  for (size_t i = 0; i < lines.size() && static_cast<int>(i) < size_.rows;
       ++i) {
    mvwaddnstr(stdscr, static_cast<int>(i), 0, lines[i].c_str(), size_.columns);
  }
  curs_set(0);
  cursorMode_ = 0;
  wrefresh(stdscr);
  noticeShown_ = true;
}

KeyValue HostTerminal::PollKey() {
  HandleSignals();
  WaitWhileTooSmall();
  ReadInput(0);
  for (int64_t now = NowMs();
       !decoder_.Ready(now) && decoder_.TimeoutMs(now) > 0; now = NowMs()) {
    ReadInput(decoder_.TimeoutMs(now));
    HandleSignals();
  }
  return decoder_.Next(NowMs());
}

void HostTerminal::WaitForInput(const Console& console) {
  Present(console);
  for (;;) {
    HandleSignals();
    WaitWhileTooSmall();
    const int64_t now = NowMs();
    if (decoder_.Ready(now)) return;
    ReadInput(decoder_.TimeoutMs(now));
  }
}

// Holds the program while the notice stands, reading the keys typed
// meanwhile into the decoder so that none is lost and a hang-up is seen.
void HostTerminal::WaitWhileTooSmall() {
  while (tooSmall_) {
    if (!noticeShown_) ShowNotice();
    ReadInput(-1);
    HandleSignals();
  }
}

// Waits up to timeoutMs (-1: for ever, 0: not at all) for the terminal,
// with the signals let in, and feeds what it sends to the decoder.
void HostTerminal::ReadInput(int timeoutMs) {
  if (lost_) Lost();
  pollfd watch{inFd_, POLLIN, 0};
  const int ready = signals_.Poll(&watch, 1, timeoutMs);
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

void HostTerminal::HandleSignals() { signals_.Handle(); }

// A new size, or a screen that may have been drawn over: everything is
// drawn again, at the top left.
void HostTerminal::Resize() {
  if (restored_ || lost_) return;
  const TerminalSize size = QueryTerminalSize(outFd_);
  if (size.rows > 0 && size.columns > 0) {
    size_ = size;
    resizeterm(size.rows, size.columns);
  }
  tooSmall_ = TooSmall(size_);
  noticeShown_ = false;
  wclear(stdscr);  // and the whole terminal at the next refresh
  cursorMode_ = -1;
  Draw();
}

// Ctrl-Z: the terminal as the shell had it until the program is continued.
void HostTerminal::Suspend() {
  if (restored_ || lost_) return;
  curs_set(1);
  endwin();
  // On the way out to the shell: a terminal that refuses its own modes
  // back leaves us nothing better to try.
  tcsetattr(inFd_, TCSADRAIN, &shellModes_);
}

// Continued, after our own stop or one from outside: the shell has had the
// terminal meanwhile and put its own modes back; the whole screen comes
// back.
void HostTerminal::Resume() {
  if (restored_ || lost_) return;
  reset_prog_mode();
  Resize();
}

// The terminal is gone (hang-up, read error or end of input): nothing more
// is drawn, and the run ends as for SIGHUP.
void HostTerminal::Lost() {
  lost_ = true;
  throw ProgramEnd{128 + SIGHUP};
}

// The terminfo strings that give a later character style; empty where the
// terminal has no way to show a part of it.
std::string HostTerminal::StyleBytes(const CellLook& style) const {
  std::string out = Capability("sgr0");
  const auto colour = [&out](const char* name, short number) {
    const std::string set = Capability(name);
    if (number < 0 || set.empty()) return;
    if (const char* bytes = tiparm(set.c_str(), number)) out += bytes;
  };
  colour("setaf", style.foreground);
  colour("setab", style.background);
  if (style.bold) out += Capability("bold");
  if (style.reverse) out += Capability("rev");
  if (style.blink) out += Capability("blink");
  return out;
}

// On a terminal with an alternate screen the program's screen goes away at
// endwin; drawing it again on the normal screen leaves it standing above
// the shell's prompt. Looks as at the last refresh.
void HostTerminal::ReprintScreen() const {
  std::string out = "\r";
  std::mbstate_t state{};
  for (int row = 0; row < screenRows; ++row) {
    const Cell* cells = &wanted_.cells[row * screenCols];
    std::vector<CellLook> looks;
    for (int column = 0; column < screenCols; ++column) {
      looks.push_back(LookOf(cells[column].attr, palette_, defaultColours_));
    }
    int length = screenCols;
    while (length > 0 &&
           (looks[length - 1].blank || cells[length - 1].ch == ' ' ||
            cells[length - 1].ch == 0 || cells[length - 1].ch == 255) &&
           !looks[length - 1].reverse && looks[length - 1].background <= 0) {
      --length;
    }
    std::optional<CellLook> current;
    for (int column = 0; column < length; ++column) {
      const CellLook& look = looks[column];
      CellLook style = look;
      style.blank = false;
      if (style != current) {
        current = style;
        out += StyleBytes(style);
      }
      const uint8_t code = look.blank ? ' ' : cells[column].ch;
      if (!unicode_) {
        out += Cp437ToAscii(code).ascii;
        continue;
      }
      char bytes[MB_LEN_MAX];
      const size_t n = wcrtomb(bytes, wideGlyphs_[code], &state);
      if (n == static_cast<size_t>(-1)) {
        out += '?';
        state = {};
      } else {
        out.append(bytes, n);
      }
    }
    out += Capability("sgr0") + "\r\n";
  }
  // What the terminal does not take can be shown nowhere else.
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
  if (!lost_ && !tooSmall_) {
    if (alternateScreen_) {
      ReprintScreen();
    } else if (QueryTerminalSize(outFd_).rows > screenRows) {
      const std::string moveTo = Capability("cup");
      const char* moved =
          moveTo.empty() ? nullptr : tiparm(moveTo.c_str(), screenRows, 0);
      if (moved != nullptr) WriteAll(outFd_, moved);
    } else {
      WriteAll(outFd_, "\r\n");
    }
  }
  delscreen(screen_);
  screen_ = nullptr;
  // On the way out: nothing better to try if the terminal refuses.
  tcsetattr(inFd_, TCSADRAIN, &shellModes_);
  signals_.SetHooks({});
  signals_.DisarmCrashRestore();
}

}  // namespace vantrel
