// The diagnostics log: one formatted line per call, handed to the platform's log. It keeps
// no state and allocates nothing itself, so it may be called at any time and from any thread.
#include "process_state/log.h"

#include <stdarg.h>

#include "platform/log_sink.h"
#include "process_state/format.h"

namespace {
constexpr size_t kLogBufferSize = 4096;
}

void LogMessageX(const char *format, ...) {
  char buffer[kLogBufferSize] = {};
  va_list args;
  va_start(args, format);
  FormatMessage(buffer, sizeof buffer, format, args);
  va_end(args);
  PlatformLogLine(buffer);
}
