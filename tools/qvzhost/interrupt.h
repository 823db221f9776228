// Ctrl-C. The handler records the request; every loop of the tool (reading, coding piece by
// piece, writing) looks at it between steps that each take far less than a fifth of a second,
// a blocked read or write returns at once, and a --progress run's Working event answers true.
// Only across a call that cannot be asked to stop (a whole-text uu call) does the handler end
// the process itself, before anything of the run has been written.
#pragma once

namespace qvzhost {

// Installs the SIGINT handler (without SA_RESTART, so a blocked read or write returns).
void CatchInterrupt();
bool Interrupted();

// While one exists, Ctrl-C ends the process at once with the interrupted message.
class EndAtOnceOnInterrupt {
 public:
  EndAtOnceOnInterrupt();
  ~EndAtOnceOnInterrupt();
  EndAtOnceOnInterrupt(const EndAtOnceOnInterrupt &) = delete;
  EndAtOnceOnInterrupt &operator=(const EndAtOnceOnInterrupt &) = delete;
};

// The message of an interrupted run starts on a line of its own: after an open progress
// bar, or after the "^C" that a terminal shows.
bool InterruptMessageNeedsFreshLine();

}  // namespace qvzhost
