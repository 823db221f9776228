// Captures what in-process code writes to standard error while the capture is open, so that
// tests can read back the plug-in's log lines exactly as the platform log wrote them: file
// descriptor 2 on POSIX systems, the standard error handle on Windows.
#pragma once

#include <stdio.h>
#ifdef _WIN32
#include <io.h>
#include <windows.h>
#undef FormatMessage  // the log's formatter (process_state/format.h), not the Windows one
#else
#include <unistd.h>
#endif

#include <string>
#include <vector>

class StderrCapture {
 public:
  StderrCapture() {
    fflush(stderr);
    file_ = tmpfile();
#ifdef _WIN32
    if (file_ == nullptr) return;
    savedHandle_ = GetStdHandle(STD_ERROR_HANDLE);
    if (SetStdHandle(STD_ERROR_HANDLE, reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file_)))))
      saved_ = 0;
#else
    saved_ = dup(STDERR_FILENO);
    if (file_ != nullptr && saved_ >= 0) dup2(fileno(file_), STDERR_FILENO);
#endif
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
#ifdef _WIN32
    SetStdHandle(STD_ERROR_HANDLE, savedHandle_);
#else
    dup2(saved_, STDERR_FILENO);
    close(saved_);
#endif
    saved_ = -1;
  }

  FILE *file_ = nullptr;
  int saved_ = -1;  // on Windows 0 while the handle is swapped
#ifdef _WIN32
  HANDLE savedHandle_ = nullptr;
#endif
};
