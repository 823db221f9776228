// The diagnostics log on POSIX systems: each line goes to standard error in one write, with
// nothing in front of it, so that a host or a test can read the lines back exactly.
#include "platform/log_sink.h"

#include <errno.h>
#include <unistd.h>

#include "platform/log_line.h"

void PlatformLogLine(const char *text) {
  LogLine line;
  MakeLogLine(text, &line);
  // One write keeps the line whole even when other threads write to stderr too; a signal
  // that interrupts it before anything was written only means trying again.
  while (write(STDERR_FILENO, line.bytes, line.length) < 0 && errno == EINTR) {
  }
}
