#include "tools/qvzhost/io.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tools/qvzhost/interrupt.h"
#include "tools/qvzhost/qvzhost.h"

namespace qvzhost {
namespace {

int gOriginalStderr = STDERR_FILENO;
bool gStderrLineOpen = false;
bool gStderrLineEnded = false;
uint64_t gStdoutBytes = 0;
std::string gMessagePrefix = "qvzhost: ";

void CheckInterrupt() {
  if (Interrupted()) FailInterrupted();
}

// Waits until fd can be read or written. A Ctrl-C that comes just before a blocking call
// would not interrupt it, so the wait wakes every tenth of a second to look.
void WaitReady(int fd, short events) {
  for (;;) {
    CheckInterrupt();
    pollfd watched{fd, events, 0};
    const int ready = poll(&watched, 1, 100);
    if (ready > 0 || (ready < 0 && errno != EINTR)) return;  // errors show in the read or write
  }
}

}  // namespace

InputFile::InputFile(const std::string &path) {
  if (path.empty() || path == "-") {
    name_ = "standard input";
  } else {
    name_ = Quoted(path);
    for (;;) {
      fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd_ >= 0 || errno != EINTR) break;
      CheckInterrupt();  // a FIFO blocks until a writer opens it
    }
    if (fd_ < 0) Fail("cannot open " + name_ + ": " + std::strerror(errno));
  }
  struct stat info {};
  if (fstat(fd_, &info) == 0 && S_ISREG(info.st_mode)) {
    const off_t at = lseek(fd_, 0, SEEK_CUR);
    const uint64_t start = at > 0 && at <= info.st_size ? static_cast<uint64_t>(at) : 0;
    size_ = static_cast<uint64_t>(info.st_size) - start;
    posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
  }
}

InputFile::~InputFile() {
  if (fd_ != 0) close(fd_);
}

size_t InputFile::Fill(unsigned char *buffer, size_t used, size_t capacity) {
  while (used < capacity && !ended_) {
    WaitReady(fd_, POLLIN);
    const ssize_t got = read(fd_, buffer + used, capacity - used);
    if (got < 0 && errno == EINTR) {
      CheckInterrupt();
      continue;
    }
    if (got < 0) Fail("cannot read " + name_ + ": " + std::strerror(errno));
    if (got == 0) ended_ = true;
    used += static_cast<size_t>(got);
    CheckInterrupt();
  }
  return used;
}

bool WriteAll(int fd, const std::string &bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return false;
    done += static_cast<size_t>(put);
  }
  return true;
}

void WriteStdout(const char *bytes, size_t length) {
  size_t done = 0;
  while (done < length) {
    WaitReady(STDOUT_FILENO, POLLOUT);
    const ssize_t put = write(STDOUT_FILENO, bytes + done, length - done);
    if (put < 0 && errno == EINTR) {
      CheckInterrupt();
      continue;
    }
    if (put < 0) Fail(std::string("cannot write standard output: ") + std::strerror(errno));
    done += static_cast<size_t>(put);
    gStdoutBytes += static_cast<uint64_t>(put);
  }
}

uint64_t StdoutBytes() { return gStdoutBytes; }

void KeepOriginalStderr() {
  int copy = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  if (copy >= 0) gOriginalStderr = copy;
}

int OriginalStderr() { return gOriginalStderr; }

void Note(const std::string &line) {
  const bool freshLine = gStderrLineOpen;
  SetStderrLineOpen(false);
  WriteAll(gOriginalStderr, (freshLine ? "\n" : "") + gMessagePrefix + line + "\n");
}

void SetMessageCommand(const std::string &command) {
  gMessagePrefix = "qvzhost: " + command + ": ";
}

void SetStderrLineOpen(bool open) {
  gStderrLineEnded = gStderrLineOpen && !open;
  gStderrLineOpen = open;
}
bool StderrLineEnded() { return gStderrLineEnded; }
bool StderrLineOpen() { return gStderrLineOpen; }

std::string Printable(const std::string &text) {
  std::string shown;
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7F || c == '\\') {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      shown += escaped;
    } else {
      shown += static_cast<char>(c);
    }
  }
  return shown;
}

std::string Quoted(const std::string &text) { return "'" + Printable(text) + "'"; }

}  // namespace qvzhost
