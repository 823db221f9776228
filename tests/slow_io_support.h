// What the tests of runs in progress need (POSIX): a FIFO that the test feeds a piece at a time,
// a reader of a FIFO that the tool writes through, and a wait for something to happen.
#pragma once

#ifndef _WIN32

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

namespace slow_io {

// Waits until `done` answers true, looking every few milliseconds; false after `seconds`.
inline bool WaitFor(const std::function<bool()> &done, int seconds = 60) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// A FIFO the tool reads as its input. The test holds it open for writing (and reading, so that
// opening never waits), feeds it, and ends the input by closing it.
struct SlowInput {
  std::string path;
  int fd = -1;
  explicit SlowInput(std::string at) : path(std::move(at)) {
    if (mkfifo(path.c_str(), 0600) == 0) fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  }
  ~SlowInput() { End(); }
  bool ok() const { return fd >= 0; }
  void Feed(const std::string &bytes) const {
    if (write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) return;
  }
  void End() {
    if (fd >= 0) close(fd);
    fd = -1;
  }
};

// The reading end of a FIFO the tool writes through, opened first so that the tool's open
// does not wait; Take() gathers what has come.
struct FifoReader {
  std::string path, got;
  int fd = -1;
  explicit FifoReader(std::string at) : path(std::move(at)) {
    if (mkfifo(path.c_str(), 0600) == 0) fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  }
  ~FifoReader() {
    if (fd >= 0) close(fd);
  }
  bool ok() const { return fd >= 0; }
  const std::string &Take() {
    char chunk[4096];
    ssize_t n = 0;
    while ((n = read(fd, chunk, sizeof chunk)) > 0) got.append(chunk, static_cast<size_t>(n));
    return got;
  }
  // Waits until at least `length` bytes have come.
  bool WaitForBytes(size_t length) {
    return WaitFor([&] { return Take().size() >= length; });
  }
};

// Whether `folder` holds a temporary file of the tool with at least one byte in it.
inline bool HoldsWrittenTemporary(const std::filesystem::path &folder) {
  std::error_code ignored;
  for (const auto &entry : std::filesystem::directory_iterator(folder, ignored)) {
    if (entry.path().filename().string().rfind(".qvzhost-", 0) == 0 && entry.file_size(ignored) > 0)
      return true;
  }
  return false;
}

}  // namespace slow_io

#endif  // _WIN32
