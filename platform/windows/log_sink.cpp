// The diagnostics log on Windows: each line goes to the process's standard error handle in
// one WriteFile, with nothing in front of it. The handle is asked for at every line, not
// through a C runtime's descriptor 2, so the line reaches whatever the host has made its
// standard error, whichever C runtime the host itself uses.
#include "platform/log_sink.h"

#include <windows.h>

#include "platform/log_line.h"

void PlatformLogLine(const char *text) {
  LogLine line;
  MakeLogLine(text, &line);
  const HANDLE stderrHandle = GetStdHandle(STD_ERROR_HANDLE);
  // A process without a console and without redirection has no standard error at all.
  if (stderrHandle == nullptr || stderrHandle == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(stderrHandle, line.bytes, static_cast<DWORD>(line.length), &written, nullptr);
}
