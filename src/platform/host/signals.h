// The signals that reach the program on the host. The handlers only set
// flags; the signals are held back except inside the waits (Poll, Pause),
// so one that comes just before a wait cannot be missed by it, and Handle
// acts on them in the program's own flow. One HostSignals at a time.
#pragma once

#include <poll.h>
#include <signal.h>
#include <termios.h>

#include <functional>
#include <string_view>

namespace vantrel {

// What the terminal does around a stop and after a resume or a resize;
// empty hooks do nothing.
struct SignalHooks {
  std::function<void()> beforeStop;   // give the terminal back to the shell
  std::function<void()> afterResume;  // take it again and draw it all
  std::function<void()> afterResize;  // draw it all at the new size
};

class HostSignals {
 public:
  // Takes SIGINT, SIGTERM, SIGHUP, SIGQUIT and the other signals that would
  // end the program (one ignored by whoever started us stays ignored),
  // Ctrl-Z, SIGCONT, SIGWINCH and the crash signals. A printer file that
  // reaches a size limit fails its write instead of ending the program,
  // and a printer command's end must be seen: SIGXFSZ is ignored and
  // SIGCHLD has its default. Taking::Later leaves them as they were until
  // Take, so that an end signal ends at once a program that has done
  // nothing yet (reading a list that is still being typed, say).
  enum class Taking { Now, Later };
  explicit HostSignals(Taking taking = Taking::Now);
  ~HostSignals();
  HostSignals(const HostSignals&) = delete;
  HostSignals& operator=(const HostSignals&) = delete;

  // Takes them now, when Taking::Later was given. Idempotent.
  void Take();

  void SetHooks(SignalHooks hooks) { hooks_ = std::move(hooks); }

  // What a crash puts back before the program dies: the terminal modes and
  // the bytes that bring back the normal screen and cursor. Off again at
  // Disarm, when the terminal has been given back.
  void ArmCrashRestore(const termios& modes, std::string_view bytes);
  void DisarmCrashRestore();

  // ppoll with the signals let in: -1 with EINTR when one came. Handle
  // afterwards acts on it.
  int Poll(pollfd* fds, nfds_t count, int timeoutMs) const;
  // Waits timeoutMs with the signals let in, then Handle.
  void Pause(int timeoutMs);
  // Lets the signals that came meanwhile in, then Handle: for waits that
  // do not go through Poll.
  void Check();
  // An end signal throws ProgramEnd{128 + signal}, once; Ctrl-Z stops the
  // program between the hooks; a continue or a resize calls its hook.
  void Handle();

  // Back to the handlers and the mask of before. Idempotent.
  void PutBack();

 private:
  void Stop();
  bool Holding() const { return taken_ && !putBack_; }

  SignalHooks hooks_;
  sigset_t programMask_{};  // the mask of before, given back at PutBack
  sigset_t waitMask_{};     // the mask inside a wait
  bool taken_ = false;
  bool putBack_ = false;
};

// Puts back what ArmCrashRestore was given. For crash and terminate
// handlers: async-signal-safe, and does nothing when nothing is armed.
void RestoreTerminalAfterCrash() noexcept;

}  // namespace vantrel
