#include "tools/qvzhost/interrupt.h"

#include <signal.h>
#include <unistd.h>

#include "tools/qvzhost/io.h"
#include "tools/qvzhost/qvzhost.h"

namespace qvzhost {
namespace {

volatile sig_atomic_t gInterrupted = 0;
volatile sig_atomic_t gEndAtOnce = 0;
int gMessageFd = STDERR_FILENO;
bool gStderrTerminal = false;

constexpr char kMessage[] = "qvzhost: interrupted; nothing written\n";

void OnInterrupt(int) {
  gInterrupted = 1;
  if (gEndAtOnce) {
    if (gStderrTerminal) (void)!write(gMessageFd, "\n", 1);
    (void)!write(gMessageFd, kMessage, sizeof kMessage - 1);
    _exit(kExitInterrupted);
  }
}

}  // namespace

void CatchInterrupt() {
  gMessageFd = OriginalStderr();
  gStderrTerminal = isatty(gMessageFd) == 1;
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART; a second Ctrl-C ends the process the default way.
  action.sa_flags = SA_RESETHAND;
  sigaction(SIGINT, &action, nullptr);
}

bool Interrupted() { return gInterrupted != 0; }

EndAtOnceOnInterrupt::EndAtOnceOnInterrupt() {
  gEndAtOnce = 1;
  if (gInterrupted) OnInterrupt(SIGINT);
}

EndAtOnceOnInterrupt::~EndAtOnceOnInterrupt() { gEndAtOnce = 0; }

bool InterruptMessageNeedsFreshLine() {
  return StderrLineOpen() || (gStderrTerminal && !StderrLineEnded());
}

}  // namespace qvzhost
