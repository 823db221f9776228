#include "tools/qvzhost/interrupt.h"

#include <signal.h>
#include <unistd.h>

#include "tools/qvzhost/io.h"
#include "tools/qvzhost/qvzhost.h"

namespace qvzhost {
namespace {

volatile sig_atomic_t gInterrupted = 0;
bool gStderrTerminal = false;

void OnInterrupt(int) { gInterrupted = 1; }

}  // namespace

void CatchInterrupt() {
  gStderrTerminal = isatty(OriginalStderr()) == 1;
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART; a second Ctrl-C ends the process the default way.
  action.sa_flags = SA_RESETHAND;
  sigaction(SIGINT, &action, nullptr);
}

bool Interrupted() { return gInterrupted != 0; }

bool InterruptMessageNeedsFreshLine() {
  return StderrLineOpen() || (gStderrTerminal && !StderrLineEnded());
}

}  // namespace qvzhost
