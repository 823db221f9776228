// The diagnostics log on macOS: NSLog, which puts its own time stamp and process name in
// front of the line. The module links only libSystem, so NSLog and the CoreFoundation call
// that makes its format string are looked up in the process once, on first use: the host
// application has Foundation loaded. In a process without them (a command-line host) each
// line goes to standard error instead, as on other POSIX systems.
#include "platform/log_sink.h"

#include <dlfcn.h>
#include <errno.h>
#include <stdint.h>
#include <unistd.h>

#include "platform/log_line.h"

namespace {

// CoreFoundation's string handle, which NSLog takes as its format (an NSString is one).
using CFStringRef = const void *;
using CFStringCreateWithCStringFunction = CFStringRef (*)(const void *allocator, const char *text,
                                                          uint32_t encoding);
using NSLogFunction = void (*)(CFStringRef format, ...);
constexpr uint32_t kCFStringEncodingUTF8 = 0x08000100;

struct SystemLog {
  NSLogFunction log;
  CFStringRef lineFormat;  // "%s\n", made once and kept for the life of the process
};

SystemLog FindSystemLog() {
  const auto log = reinterpret_cast<NSLogFunction>(dlsym(RTLD_DEFAULT, "NSLog"));
  const auto makeString = reinterpret_cast<CFStringCreateWithCStringFunction>(
      dlsym(RTLD_DEFAULT, "CFStringCreateWithCString"));
  if (log == nullptr || makeString == nullptr) return {nullptr, nullptr};
  const CFStringRef format = makeString(nullptr, "%s\n", kCFStringEncodingUTF8);
  if (format == nullptr) return {nullptr, nullptr};
  return {log, format};
}

const SystemLog &TheSystemLog() {
  static const SystemLog found = FindSystemLog();
  return found;
}

void WriteLineToStandardError(const char *text) {
  LogLine line;
  MakeLogLine(text, &line);
  while (write(STDERR_FILENO, line.bytes, line.length) < 0 && errno == EINTR) {
  }
}

}  // namespace

void PlatformLogLine(const char *text) {
  const SystemLog &system = TheSystemLog();
  if (system.log == nullptr) {
    WriteLineToStandardError(text);
    return;
  }
  system.log(system.lineFormat, text ? text : "");
}
