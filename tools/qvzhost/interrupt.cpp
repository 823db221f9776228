#include "tools/qvzhost/interrupt.h"

#include <signal.h>
#include <unistd.h>

#include <cstdlib>

#include "tools/qvzhost/io.h"
#include "tools/qvzhost/qvzhost.h"

namespace qvzhost {
namespace {

volatile sig_atomic_t gSignal = 0;
bool gStderrTerminal = false;
bool gPipeEndsProcess = false;

void OnStoppingSignal(int signal) {
  if (gSignal == 0) gSignal = signal;
}

const int kStoppingSignals[] = {
    SIGINT,
    SIGTERM,
#ifdef SIGHUP
    SIGHUP,
#endif
};

}  // namespace

void CatchInterrupt() {
  gStderrTerminal = isatty(OriginalStderr()) == 1;
  struct sigaction action {};
  action.sa_handler = OnStoppingSignal;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART; a second signal of the same kind ends the process the default way.
  action.sa_flags = SA_RESETHAND;
  for (int signal : kStoppingSignals) sigaction(signal, &action, nullptr);
#ifdef SIGPIPE
  // A write then fails with EPIPE: the run cleans up and ends the bar's line before it ends
  // itself by SIGPIPE. Where the caller ignores SIGPIPE, it stays ignored and the write error
  // is reported, as GNU tools do.
  struct sigaction previous {};
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  if (sigaction(SIGPIPE, &ignore, &previous) == 0)
    gPipeEndsProcess = previous.sa_handler != SIG_IGN;
#endif
}

bool Interrupted() { return gSignal != 0; }
int InterruptSignal() { return gSignal; }

void FailInterrupted() {
  const int signal = gSignal != 0 ? gSignal : SIGINT;
  throw Failure(kExitSignalBase + signal, "interrupted", Failure::Kind::Interrupted);
}

bool InterruptMessageNeedsFreshLine() {
  // Only Ctrl-C makes a terminal show "^C".
  return StderrLineOpen() || (gSignal == SIGINT && gStderrTerminal && !StderrLineEnded());
}

bool BrokenPipeEndsProcess() { return gPipeEndsProcess; }

void EndByBrokenPipe() {
#ifdef SIGPIPE
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  sigaction(SIGPIPE, &standard, nullptr);
  raise(SIGPIPE);
#endif
  std::_Exit(kExitFailure);
}

}  // namespace qvzhost
