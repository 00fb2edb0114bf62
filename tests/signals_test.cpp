// The signals on the host: held back outside the waits, acted on in the
// program's own flow, and the handlers of before given back.
#include "platform/host/signals.h"

#include <gtest/gtest.h>
#include <signal.h>

#include "platform/machine.h"

namespace vantrel {
namespace {

extern "C" void NoteSignal(int) {}

TEST(HostSignalsTest, EndSignalIsHeldUntilLetInThenEndsTheRun) {
  {
    HostSignals signals;
    raise(SIGTERM);  // held back: the program is not in a wait
    sigset_t pending;
    sigpending(&pending);
    EXPECT_EQ(sigismember(&pending, SIGTERM), 1);
    try {
      signals.Check();
      ADD_FAILURE() << "the run went on";
    } catch (const ProgramEnd& end) {
      EXPECT_EQ(end.exitCode, 128 + SIGTERM);
    }
  }
  // A wait lets it in as well.
  HostSignals signals;
  raise(SIGINT);
  EXPECT_THROW(signals.Pause(0), ProgramEnd);
}

// A mailing stopped by a signal still waits for the printer to take what
// was sent; only a second signal cuts that wait short.
TEST(HostSignalsTest, AnEndSignalEndsTheRunOnceAndASecondOneEndsItsEnd) {
  HostSignals signals;
  raise(SIGTERM);
  EXPECT_THROW(signals.Check(), ProgramEnd);
  EXPECT_NO_THROW(signals.Pause(0));
  EXPECT_NO_THROW(signals.Handle());
  raise(SIGINT);
  try {
    signals.Pause(0);
    ADD_FAILURE() << "the wait went on";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.exitCode, 128 + SIGINT);
  }
}

TEST(HostSignalsTest, ResizeAndContinueCallTheTerminalsHooks) {
  HostSignals signals;
  int resized = 0, resumed = 0, stopped = 0;
  signals.SetHooks({.beforeStop = [&] { ++stopped; },
                    .afterResume = [&] { ++resumed; },
                    .afterResize = [&] { ++resized; }});
  raise(SIGWINCH);
  signals.Check();
  EXPECT_EQ(resized, 1);
  signals.Check();
  EXPECT_EQ(resized, 1);  // once for each signal
  // Continued from outside: the terminal is taken again and drawn, which
  // stands for the resize too.
  raise(SIGCONT);
  raise(SIGWINCH);
  signals.Check();
  EXPECT_EQ(resumed, 1);
  EXPECT_EQ(resized, 1);
  EXPECT_EQ(stopped, 0);
}

TEST(HostSignalsTest, HandlersAndMaskOfBeforeComeBack) {
  struct sigaction note {};
  note.sa_handler = NoteSignal;
  sigemptyset(&note.sa_mask);
  struct sigaction savedUsr2 {
  }, savedHup{};
  sigaction(SIGUSR2, &note, &savedUsr2);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGHUP, &ignore, &savedHup);
  sigset_t maskBefore;
  sigprocmask(SIG_SETMASK, nullptr, &maskBefore);
  {
    HostSignals signals;
    struct sigaction now {};
    sigaction(SIGHUP, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_IGN);  // as nohup left it
    sigaction(SIGUSR2, nullptr, &now);
    EXPECT_NE(now.sa_handler, NoteSignal);
    sigaction(SIGXFSZ, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_IGN);  // a full printer file is an error
  }
  struct sigaction after {};
  sigaction(SIGUSR2, nullptr, &after);
  EXPECT_EQ(after.sa_handler, NoteSignal);
  sigaction(SIGXFSZ, nullptr, &after);
  EXPECT_EQ(after.sa_handler, SIG_DFL);
  sigset_t maskAfter;
  sigprocmask(SIG_SETMASK, nullptr, &maskAfter);
  for (const int s : {SIGINT, SIGTERM, SIGWINCH, SIGTSTP}) {
    EXPECT_EQ(sigismember(&maskAfter, s), sigismember(&maskBefore, s)) << s;
  }
  sigaction(SIGUSR2, &savedUsr2, nullptr);
  sigaction(SIGHUP, &savedHup, nullptr);
}

}  // namespace
}  // namespace vantrel
