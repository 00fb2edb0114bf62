// A signal's way: its handler sets one flag of signalState (the end
// signal's number, resized, suspend, continued). The signals are held back
// outside Poll and Pause, so a flag changes only inside a wait, and Handle
// acts on it in the program's own flow: an end signal throws ProgramEnd,
// Ctrl-Z stops between the hooks, a continue or a resize calls its hook. A
// crash signal is the exception: its handler itself puts the terminal back
// from what ArmCrashRestore left (armed, shellModes, restoreBytes) and
// ends with the signal's default.
#include "platform/host/signals.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <iterator>
#include <stdexcept>

#include "platform/host/files.h"
#include "platform/machine.h"

namespace vantrel {
namespace {

// Every signal whose default would end the program with the terminal left
// raw: the first ones end the run in order, the others are crashes.
constexpr int endSignals[] = {SIGINT,  SIGTERM, SIGHUP,    SIGQUIT, SIGALRM,
                              SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF};
constexpr int crashSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE,
                                SIGILL,  SIGXCPU, SIGSYS, SIGTRAP};

// Signal handlers can reach nothing but file-scope data, so what they need
// lives here, in this one record, and nowhere else.
struct SignalState {
  volatile std::sig_atomic_t endSignal = 0;  // the signal that ends the run
  volatile std::sig_atomic_t resized = 0;
  volatile std::sig_atomic_t suspend = 0;    // Ctrl-Z
  volatile std::sig_atomic_t continued = 0;  // back from a stop
  volatile std::sig_atomic_t armed = 0;      // a crash restore is wanted
  bool taken = false;                        // a HostSignals holds the handlers
  termios shellModes{};
  char restoreBytes[256] = {};  // normal attributes, cursor, normal screen
  size_t restoreLength = 0;
  struct sigaction oldEnd[std::size(endSignals)] = {};
  struct sigaction oldCrash[std::size(crashSignals)] = {};
  struct sigaction oldResize = {};
  struct sigaction oldSuspend = {};
  struct sigaction oldContinue = {};
  struct sigaction oldFileSize = {};
  struct sigaction oldChild = {};
};
SignalState signalState;

extern "C" void OnEndSignal(int signalNumber) {
  signalState.endSignal = signalNumber;
}

extern "C" void OnResize(int) { signalState.resized = 1; }

extern "C" void OnSuspend(int) { signalState.suspend = 1; }

extern "C" void OnContinue(int) { signalState.continued = 1; }

extern "C" void OnCrash(int signalNumber) {
  RestoreTerminalAfterCrash();
  RemovePendingFilesNow();
  for (size_t i = 0; i < std::size(crashSignals); ++i) {
    if (crashSignals[i] == signalNumber) {
      sigaction(signalNumber, &signalState.oldCrash[i], nullptr);
    }
  }
  raise(signalNumber);
}

}  // namespace

void RestoreTerminalAfterCrash() noexcept {
  if (!signalState.armed) return;
  signalState.armed = 0;
  // In a crash, with nobody to tell: each step is tried once.
  tcsetattr(STDIN_FILENO, TCSANOW, &signalState.shellModes);
  size_t done = 0;
  while (done < signalState.restoreLength) {
    const ssize_t n = write(STDOUT_FILENO, signalState.restoreBytes + done,
                            signalState.restoreLength - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
}

HostSignals::HostSignals(Taking taking) {
  if (taking == Taking::Now) Take();
}

void HostSignals::Take() {
  if (taken_ || putBack_) return;
  // A second one would take our own handlers for the ones to give back.
  if (signalState.taken) throw std::logic_error("the signals are taken");
  signalState.taken = true;
  taken_ = true;
  signalState.endSignal = 0;
  signalState.resized = 0;
  signalState.suspend = 0;
  signalState.continued = 0;
  // Restarted calls keep ncurses' writes whole.
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  const auto take = [&action](int number, void (*handler)(int),
                              struct sigaction& old) {
    sigaction(number, nullptr, &old);
    // One ignored by whoever started us (nohup, say) stays ignored.
    if (old.sa_handler != SIG_IGN) {
      action.sa_handler = handler;
      sigaction(number, &action, nullptr);
    }
  };
  for (size_t i = 0; i < std::size(endSignals); ++i) {
    take(endSignals[i], OnEndSignal, signalState.oldEnd[i]);
  }
  take(SIGTSTP, OnSuspend, signalState.oldSuspend);
  take(SIGCONT, OnContinue, signalState.oldContinue);
  action.sa_handler = OnResize;
  sigaction(SIGWINCH, &action, &signalState.oldResize);
  action.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &action, &signalState.oldFileSize);
  action.sa_handler = SIG_DFL;
  sigaction(SIGCHLD, &action, &signalState.oldChild);
  action.sa_handler = OnCrash;
  action.sa_flags = 0;
  for (size_t i = 0; i < std::size(crashSignals); ++i) {
    sigaction(crashSignals[i], &action, &signalState.oldCrash[i]);
  }
  sigset_t blocked;
  sigemptyset(&blocked);
  for (int s : endSignals) sigaddset(&blocked, s);
  sigaddset(&blocked, SIGWINCH);
  sigaddset(&blocked, SIGTSTP);
  sigprocmask(SIG_BLOCK, &blocked, &programMask_);
  waitMask_ = programMask_;
  for (int s : endSignals) sigdelset(&waitMask_, s);
  sigdelset(&waitMask_, SIGWINCH);
  sigdelset(&waitMask_, SIGTSTP);
}

HostSignals::~HostSignals() { PutBack(); }

void HostSignals::ArmCrashRestore(const termios& modes,
                                  std::string_view bytes) {
  signalState.shellModes = modes;
  signalState.restoreLength =
      std::min(bytes.size(), sizeof signalState.restoreBytes);
  std::memcpy(signalState.restoreBytes, bytes.data(),
              signalState.restoreLength);
  signalState.armed = 1;
}

void HostSignals::DisarmCrashRestore() { signalState.armed = 0; }

int HostSignals::Poll(pollfd* fds, nfds_t count, int timeoutMs) const {
  timespec wait{timeoutMs / 1000, (timeoutMs % 1000) * 1000000L};
  return ppoll(fds, count, timeoutMs < 0 ? nullptr : &wait,
               Holding() ? &waitMask_ : nullptr);
}

void HostSignals::Pause(int timeoutMs) {
  Poll(nullptr, 0, timeoutMs);
  Handle();
}

void HostSignals::Check() {
  if (!Holding()) return;
  // A moment with the wait's mask lets the pending ones reach their
  // handlers.
  sigset_t held;
  sigprocmask(SIG_SETMASK, &waitMask_, &held);
  sigprocmask(SIG_SETMASK, &held, nullptr);
  Handle();
}

void HostSignals::Handle() {
  if (!Holding()) return;
  if (const int endSignal = signalState.endSignal; endSignal != 0) {
    // Taken, so that the end of the run can still wait for the printer
    // and a second signal is what cuts that short.
    signalState.endSignal = 0;
    throw ProgramEnd{128 + endSignal};
  }
  if (signalState.suspend) {
    signalState.suspend = 0;
    Stop();
  }
  if (signalState.continued) {
    // Stopped from outside and continued: the shell has had the terminal
    // meanwhile and put its own modes back.
    signalState.continued = 0;
    signalState.resized = 0;
    if (hooks_.afterResume) hooks_.afterResume();
  }
  if (signalState.resized) {
    signalState.resized = 0;
    if (hooks_.afterResize) hooks_.afterResize();
  }
}

// Ctrl-Z: stopped for real, with the default action, between the hooks.
void HostSignals::Stop() {
  if (hooks_.beforeStop) hooks_.beforeStop();
  struct sigaction stop {};
  sigemptyset(&stop.sa_mask);
  stop.sa_handler = SIG_DFL;
  struct sigaction mine {};
  sigaction(SIGTSTP, &stop, &mine);
  sigset_t suspendOnly;
  sigemptyset(&suspendOnly);
  sigaddset(&suspendOnly, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &suspendOnly, nullptr);
  raise(SIGTSTP);
  // Continued.
  sigprocmask(SIG_BLOCK, &suspendOnly, nullptr);
  sigaction(SIGTSTP, &mine, nullptr);
  signalState.continued = 0;
  signalState.resized = 0;
  // Continued in the background (bg), this stops again until fg.
  if (hooks_.afterResume) hooks_.afterResume();
}

// The mask first, so a signal still pending only sets the flag.
void HostSignals::PutBack() {
  if (putBack_) return;
  putBack_ = true;
  if (!taken_) return;
  signalState.taken = false;
  hooks_ = {};
  signalState.armed = 0;
  // sigaction and sigprocmask fail only on a bad signal number or mask.
  sigprocmask(SIG_SETMASK, &programMask_, nullptr);
  for (size_t i = 0; i < std::size(endSignals); ++i) {
    sigaction(endSignals[i], &signalState.oldEnd[i], nullptr);
  }
  sigaction(SIGWINCH, &signalState.oldResize, nullptr);
  sigaction(SIGTSTP, &signalState.oldSuspend, nullptr);
  sigaction(SIGCONT, &signalState.oldContinue, nullptr);
  sigaction(SIGXFSZ, &signalState.oldFileSize, nullptr);
  sigaction(SIGCHLD, &signalState.oldChild, nullptr);
  for (size_t i = 0; i < std::size(crashSignals); ++i) {
    sigaction(crashSignals[i], &signalState.oldCrash[i], nullptr);
  }
}

}  // namespace vantrel
