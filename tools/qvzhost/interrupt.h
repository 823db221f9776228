// Ctrl-C during a progress run: the handler only records the request; the next Working event
// answers true, so the plug-in stops at its next progress point and nothing is written.
#pragma once

namespace qvzhost {

// Installs the SIGINT handler. A second Ctrl-C ends the process the default way, for a run
// that reaches no further progress point.
void CatchInterrupt();
bool Interrupted();

}  // namespace qvzhost
