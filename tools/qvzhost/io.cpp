/*
 * Moves bytes between descriptors and the tool, and puts messages on the standard error the
 * process began with. Fill and the interruptible form of WriteEvery wait in WaitReady before each
 * system call, where a stopping signal is noticed; WriteAll goes without that wait, so messages
 * still get out after a signal. The stream state is shared by the whole process and has no lock.
 * SecureStandardStreams has to run before KeepOriginalStderr and before files are opened, because
 * it fills the free numbers 0 to 2.
 */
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

#ifdef _WIN32
constexpr const char *kNullDevice = "NUL";
#else
constexpr const char *kNullDevice = "/dev/null";
#endif
bool gClosedAtStart[3] = {false, false, false};
void (*gWhileInputWaits)() = nullptr;

// Waits until fd can be read or written. A signal that comes just before a blocking call
// would not interrupt it, so the wait wakes every tenth of a second to look; it returns
// early when one came, and `failOnInterrupt` then fails the run.
void WaitReady(int fd, short events, bool failOnInterrupt = true) {
  for (;;) {
    if (Interrupted()) {
      if (failOnInterrupt) FailInterrupted();
      return;
    }
    pollfd watched{fd, events, 0};
    const int ready = poll(&watched, 1, 100);
    if (ready > 0 || (ready < 0 && errno != EINTR)) return;  // errors show in the read or write
    // Only a wait for input runs the hook, and only after a full 100 ms without data.
    if (ready == 0 && events == POLLIN && gWhileInputWaits != nullptr) gWhileInputWaits();
  }
}

}  // namespace

InputFile::InputFile(const std::string &path) {
  if (path.empty() || path == "-") {
    name_ = "standard input";
    RequireStandardStream(STDIN_FILENO);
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
    // Standard input may arrive partly read: at position 100 of a 1000-byte file, 900 bytes are
    // left to count.
    const uint64_t start = at > 0 && at <= info.st_size ? static_cast<uint64_t>(at) : 0;
    size_ = static_cast<uint64_t>(info.st_size) - start;
#if defined(POSIX_FADV_SEQUENTIAL)  // macOS reads ahead without being asked
    posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
  }
}

InputFile::~InputFile() {
  // Descriptor 0 is standard input, which this object did not open and must leave open.
  if (fd_ != 0) close(fd_);
}

// Whether a read now would find bytes (or the end) rather than wait for them.
bool InputFile::ReadWouldReturn() const {
  if (size_) return true;  // a regular file never waits
  pollfd watched{fd_, POLLIN, 0};
  // A zero timeout asks without waiting. Errors and hang-ups count as ready too, so that the read
  // itself reports them.
  return poll(&watched, 1, 0) != 0;
}

size_t InputFile::Fill(unsigned char *buffer, size_t used, size_t capacity, size_t enough) {
  while (used < capacity && !ended_) {
    // With enough = 4096 and 4096 bytes held, an idle pipe ends the loop here. The default
    // SIZE_MAX is never reached while there is room, so Fill then goes on to capacity or the end.
    if (used >= enough && !ReadWouldReturn()) break;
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

int WriteEvery(int fd, const char *bytes, size_t length, bool interruptible, uint64_t *written) {
  size_t done = 0;
  while (done < length) {
    if (interruptible) {
      WaitReady(fd, POLLOUT, false);
      if (Interrupted()) return EINTR;
    }
    const ssize_t put = write(fd, bytes + done, length - done);
    // No byte of this write went out, so it is simply tried again; an interruptible call sees the
    // signal at the top of the loop.
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return errno;
    // After a short write of 5000 out of 8192 bytes, the next one starts at 5000 with 3192 to go.
    done += static_cast<size_t>(put);
    if (written != nullptr) *written += static_cast<uint64_t>(put);
  }
  return 0;
}

void SetWhileInputWaits(void (*hook)()) { gWhileInputWaits = hook; }

bool WriteAll(int fd, const std::string &bytes) {
  const int error = WriteEvery(fd, bytes.data(), bytes.size(), false);
  errno = error;
  return error == 0;
}

void WriteStdout(const char *bytes, size_t length) {
  RequireStandardStream(STDOUT_FILENO);
  // The count grows with each partial write, so it is right for the interrupted message even when
  // this call fails midway.
  const int error = WriteEvery(STDOUT_FILENO, bytes, length, true, &gStdoutBytes);
  if (error == EINTR) FailInterrupted();
#ifdef EPIPE
  if (error == EPIPE && BrokenPipeEndsProcess()) FailBrokenPipe();
#endif
  if (error != 0) Fail(std::string("cannot write standard output: ") + std::strerror(error));
}

void SecureStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    struct stat info {};
    // Only EBADF means that the stream is closed. Going up from 0 fills each gap before the next
    // number is tested.
    if (fstat(fd, &info) == 0 || errno != EBADF) continue;
    // The lowest free number is this one.
    const int placeholder = open(kNullDevice, O_RDWR);
    if (placeholder == fd) gClosedAtStart[fd] = true;
    if (placeholder >= 0 && placeholder != fd) close(placeholder);
  }
}

void RequireStandardStream(int fd) {
  if (fd < 0 || fd > 2 || !gClosedAtStart[fd]) return;
  const char *names[] = {"read standard input", "write standard output", "write standard error"};
  Fail(std::string("cannot ") + names[fd] + ": " + std::strerror(EBADF));
}

uint64_t StdoutBytes() { return gStdoutBytes; }
void CountKeptBytes(uint64_t bytes) { gStdoutBytes += bytes; }

void KeepOriginalStderr() {
  // The 3 keeps the copy clear of the standard numbers. If copying fails, messages go on using
  // descriptor 2.
  int copy = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  if (copy >= 0) gOriginalStderr = copy;
}

int OriginalStderr() { return gOriginalStderr; }

void Note(const std::string &line) {
  // Read before the next line clears it; otherwise the message would run on behind the open bar.
  const bool freshLine = gStderrLineOpen;
  SetStderrLineOpen(false);
  WriteAll(gOriginalStderr, (freshLine ? "\n" : "") + gMessagePrefix + line + "\n");
}

void SetMessageCommand(const std::string &command) {
  gMessagePrefix = "qvzhost: " + command + ": ";
}

void SetStderrLineOpen(bool open) {
  // Needs the old open state, so it comes before the assignment below. Closing a line that was not
  // open sets this to false.
  gStderrLineEnded = gStderrLineOpen && !open;
  gStderrLineOpen = open;
}
bool StderrLineEnded() { return gStderrLineEnded; }
bool StderrLineOpen() { return gStderrLineOpen; }

std::string Printable(const std::string &text) {
  std::string shown;
  for (unsigned char c : text) {
    // Escaping the backslash as well keeps the result unambiguous: a line feed becomes \x0A, while
    // a typed \x0A becomes \x5Cx0A. Bytes from 0x80 up pass unchanged, so UTF-8 names stay
    // readable.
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
