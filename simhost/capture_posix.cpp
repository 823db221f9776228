// The capture on POSIX systems: descriptor 2 is pointed at an unlinked file with dup2.
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "simhost/capture.h"

#if !defined(__APPLE__)
extern "C" void __sanitizer_set_death_callback(void (*callback)(void)) __attribute__((weak));
#endif

namespace simhost::detail {
namespace {

using DeathCallbackSetter = void (*)(void (*callback)(void));

// The sanitizer runtime's hook, where one is linked in. Mach-O has no weak reference to a
// symbol that no library defines, so there the process is asked at run time.
DeathCallbackSetter SanitizerDeathCallbackSetter() {
#if defined(__APPLE__)
  return reinterpret_cast<DeathCallbackSetter>(
      dlsym(RTLD_DEFAULT, "__sanitizer_set_death_callback"));
#else
  return __sanitizer_set_death_callback;
#endif
}

// The capture file is made once per process and reused; it is truncated whenever an
// outermost capture starts with much left in it.
constexpr off_t kTruncateAbove = 1 << 20;

int gFile = -1;
int gSavedStderr = -1;
int gDepth = 0;

int64_t FileSize() {
  struct stat st;
  return fstat(gFile, &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
}

void CopyCaptureTo(int fd) {
  char chunk[4096];
  off_t at = 0;
  for (;;) {
    const ssize_t n = pread(gFile, chunk, sizeof chunk, at);
    if (n <= 0) return;
    if (write(fd, chunk, static_cast<size_t>(n)) < 0) return;
    at += n;
  }
}

// A sanitizer report written during a call would otherwise end in the capture file.
void RestoreStderrOnDeath() {
  if (gDepth == 0 || gSavedStderr < 0) return;
  dup2(gSavedStderr, STDERR_FILENO);
  CopyCaptureTo(STDERR_FILENO);
}

bool OpenFile() {
  if (gFile >= 0) return true;
  const char *dir = getenv("TMPDIR");
  std::string path = std::string(dir && *dir ? dir : "/tmp") + "/simhost-log-XXXXXX";
  gFile = mkostemp(path.data(), O_APPEND | O_CLOEXEC);
  if (gFile < 0) return false;
  unlink(path.c_str());
  // With a standard stream closed, the file would take its number and receive what the
  // process writes there.
  if (gFile <= STDERR_FILENO) {
    const int above = fcntl(gFile, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    close(gFile);
    gFile = above;
    if (gFile < 0) return false;
  }
  if (const DeathCallbackSetter setDeathCallback = SanitizerDeathCallbackSetter())
    setDeathCallback(RestoreStderrOnDeath);
  return true;
}

std::string ReadFrom(int64_t start) {
  std::string bytes;
  const int64_t end = FileSize();
  if (end <= start) return bytes;
  bytes.resize(static_cast<size_t>(end - start));
  size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = pread(gFile, bytes.data() + got, bytes.size() - got,
                            static_cast<off_t>(start) + static_cast<off_t>(got));
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  bytes.resize(got);
  return bytes;
}

}  // namespace

int64_t BeginCapture() {
  if (gDepth > 0) {
    ++gDepth;
    return FileSize();
  }
  if (!OpenFile()) return -1;
  fflush(stderr);
  int64_t start = FileSize();
  if (start > kTruncateAbove) {
    if (ftruncate(gFile, 0) != 0) return -1;
    start = 0;
  }
  gSavedStderr = dup(STDERR_FILENO);
  if (gSavedStderr < 0) return -1;
  // Without the redirection nothing would be captured, yet the frame would read an empty
  // slice as a call that wrote nothing.
  if (dup2(gFile, STDERR_FILENO) < 0) {
    close(gSavedStderr);
    gSavedStderr = -1;
    return -1;
  }
  gDepth = 1;
  return start;
}

std::vector<std::string> EndCapture(int64_t start) {
  if (start < 0) return {};
  std::vector<std::string> lines = CapturedLines(ReadFrom(start));
  if (--gDepth == 0) {
    fflush(stderr);
    dup2(gSavedStderr, STDERR_FILENO);
    close(gSavedStderr);
    gSavedStderr = -1;
  }
  return lines;
}

}  // namespace simhost::detail
