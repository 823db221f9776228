#include "tools/qvzhost/io.h"

#include <fcntl.h>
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

constexpr size_t kReadChunk = size_t{1} << 20;

std::string InputName(const std::string &path) {
  return path.empty() || path == "-" ? std::string("standard input") : Quoted(path);
}

[[noreturn]] void TooLarge(const std::string &name, uint64_t limit) {
  Fail(name + " is larger than " + std::to_string(limit) + " bytes; a host string cannot hold it");
}

// Reads until end of file. A regular file's size is known up front, so the buffer is sized
// once; pipes grow it chunk by chunk.
std::string ReadAllFrom(int fd, const std::string &name, uint64_t limit) {
  std::string bytes;
  struct stat info {};
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    if (static_cast<uint64_t>(info.st_size) > limit) TooLarge(name, limit);
    bytes.reserve(static_cast<size_t>(info.st_size) + kReadChunk);  // room to see the end
  }
  size_t used = 0;
  for (;;) {
    if (bytes.size() - used < kReadChunk) bytes.resize(used + kReadChunk);
    ssize_t got = read(fd, bytes.data() + used, bytes.size() - used);
    if (got < 0 && errno == EINTR) {
      if (Interrupted()) FailInterrupted();
      continue;
    }
    if (got < 0) Fail("cannot read " + name + ": " + std::strerror(errno));
    if (got == 0) break;
    used += static_cast<size_t>(got);
    if (used > limit) TooLarge(name, limit);
  }
  bytes.resize(used);
  return bytes;
}

}  // namespace

std::string ReadInput(const std::string &path, uint64_t limit) {
  const std::string name = InputName(path);
  if (path.empty() || path == "-") return ReadAllFrom(STDIN_FILENO, name, limit);
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) Fail("cannot open " + name + ": " + std::strerror(errno));
  try {
    std::string bytes = ReadAllFrom(fd, name, limit);
    close(fd);
    return bytes;
  } catch (...) {
    close(fd);
    throw;
  }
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

void WriteStdout(const std::string &bytes) {
  if (!WriteAll(STDOUT_FILENO, bytes)) {
    Fail(std::string("cannot write standard output: ") + std::strerror(errno));
  }
}

void KeepOriginalStderr() {
  int copy = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  if (copy >= 0) gOriginalStderr = copy;
}

int OriginalStderr() { return gOriginalStderr; }

void Note(const std::string &line) { WriteAll(gOriginalStderr, "qvzhost: " + line + "\n"); }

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
