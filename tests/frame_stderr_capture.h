// Captures what in-process code writes to file descriptor 2 while the capture is open, so
// that tests can read back the plug-in's log lines exactly as the platform log wrote them.
#pragma once

#include <stdio.h>
#include <unistd.h>

#include <string>
#include <vector>

class StderrCapture {
 public:
  StderrCapture() {
    fflush(stderr);
    file_ = tmpfile();
    saved_ = dup(STDERR_FILENO);
    if (file_ != nullptr && saved_ >= 0) dup2(fileno(file_), STDERR_FILENO);
  }
  ~StderrCapture() {
    Restore();
    if (file_ != nullptr) fclose(file_);
  }
  StderrCapture(const StderrCapture &) = delete;
  StderrCapture &operator=(const StderrCapture &) = delete;

  // Everything written since the capture opened; ends the capture.
  std::string Bytes() {
    Restore();
    std::string bytes;
    if (file_ == nullptr) return bytes;
    fseek(file_, 0, SEEK_SET);
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, file_)) > 0) bytes.append(chunk, n);
    return bytes;
  }

  // The lines written, each without its '\n'; ends the capture.
  std::vector<std::string> Lines() {
    const std::string bytes = Bytes();
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = bytes.find('\n', start)) != std::string::npos; start = end + 1) {
      lines.push_back(bytes.substr(start, end - start));
    }
    if (start < bytes.size()) lines.push_back(bytes.substr(start));
    return lines;
  }

 private:
  void Restore() {
    if (saved_ < 0) return;
    fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    saved_ = -1;
  }

  FILE *file_ = nullptr;
  int saved_ = -1;
};
