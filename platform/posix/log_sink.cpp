// The diagnostics log on POSIX systems: each line goes to standard error in one write, with
// nothing in front of it, so that a host or a test can read the lines back exactly.
#include "platform/log_sink.h"

#include <errno.h>
#include <string.h>
#include <unistd.h>

namespace {
constexpr size_t kMaxLineText = 4096;
}

void PlatformLogLine(const char *text) {
  char line[kMaxLineText + 1];
  const size_t length = text ? strnlen(text, kMaxLineText) : 0;
  memcpy(line, text ? text : "", length);
  line[length] = '\n';
  // One write keeps the line whole even when other threads write to stderr too; a signal
  // that interrupts it before anything was written only means trying again.
  while (write(STDERR_FILENO, line, length + 1) < 0 && errno == EINTR) {
  }
}
