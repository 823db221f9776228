// Stopping signals: Ctrl-C (SIGINT), SIGTERM and SIGHUP alike. The handler records the
// signal; every loop of the tool (reading, coding piece by piece, writing) looks at it between
// steps that each take far less than a fifth of a second, a blocked read or write returns at
// once, and a --progress run's Working event answers true. The run then cleans up, says so on
// a line of its own and exits with 128 + the signal.
#pragma once

namespace qvzhost {

// Installs the handlers (without SA_RESTART, so a blocked read or write returns), and makes a
// write to a reader that went away fail with EPIPE instead of ending the process at once.
void CatchInterrupt();
bool Interrupted();
int InterruptSignal();  // the signal that came; 0 when none did

// The message of an interrupted run starts on a line of its own: after an open progress
// bar, or after the "^C" that a terminal shows.
bool InterruptMessageNeedsFreshLine();

// Whether SIGPIPE ends the process (it was not ignored when qvzhost started), and ending it so.
bool BrokenPipeEndsProcess();
[[noreturn]] void EndByBrokenPipe();

}  // namespace qvzhost
