// Ctrl-C. The handler records the request; every loop of the tool (reading, coding piece by
// piece, writing) looks at it between steps that each take far less than a fifth of a second,
// a blocked read or write returns at once, and a --progress run's Working event answers true.
#pragma once

namespace qvzhost {

// Installs the SIGINT handler (without SA_RESTART, so a blocked read or write returns).
void CatchInterrupt();
bool Interrupted();

// The message of an interrupted run starts on a line of its own: after an open progress
// bar, or after the "^C" that a terminal shows.
bool InterruptMessageNeedsFreshLine();

}  // namespace qvzhost
