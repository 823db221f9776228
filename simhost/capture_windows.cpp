// The capture on Windows. The plug-in writes its log to the process's standard error handle,
// so the outermost capture swaps that handle for a temporary file's and puts it back at the
// end. The C runtime's descriptor 2 is left alone: replacing it would close the handle it
// holds, which may be standard output's too.
#include <windows.h>

#include <algorithm>
#include <string>

#include "simhost/capture.h"

namespace simhost::detail {
namespace {

// The capture file lives as long as the process, or until an outermost capture starts with
// much left in it: then a fresh one takes its place (a file open for appending only cannot
// be truncated).
constexpr int64_t kReplaceAbove = 1 << 20;

HANDLE gFile = INVALID_HANDLE_VALUE;  // appends only, reads at any offset; deleted on close
HANDLE gSavedStderr = nullptr;
int gDepth = 0;

int64_t FileSize() {
  LARGE_INTEGER size;
  return GetFileSizeEx(gFile, &size) ? static_cast<int64_t>(size.QuadPart) : 0;
}

bool OpenFile() {
  if (gFile != INVALID_HANDLE_VALUE) return true;
  wchar_t folder[MAX_PATH + 1];
  const DWORD n = GetTempPathW(MAX_PATH + 1, folder);
  if (n == 0 || n > MAX_PATH) return false;
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 100 && gFile == INVALID_HANDLE_VALUE; ++attempt) {
    const std::wstring path = std::wstring(folder) + L"simhost-log-" +
                              std::to_wstring(GetCurrentProcessId()) + L"-" +
                              std::to_wstring(counter++) + L".txt";
    gFile = CreateFileW(path.c_str(), GENERIC_READ | FILE_APPEND_DATA,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                        FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (gFile == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) return false;
  }
  return gFile != INVALID_HANDLE_VALUE;
}

std::string ReadFrom(int64_t start) {
  std::string bytes;
  const int64_t end = FileSize();
  if (end <= start) return bytes;
  bytes.resize(static_cast<size_t>(end - start));
  size_t got = 0;
  while (got < bytes.size()) {
    OVERLAPPED at = {};
    const uint64_t offset = static_cast<uint64_t>(start) + got;
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    const DWORD want = static_cast<DWORD>(std::min<size_t>(bytes.size() - got, 1u << 30));
    DWORD n = 0;
    if (!ReadFile(gFile, bytes.data() + got, want, &n, &at) || n == 0) break;
    got += n;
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
  if (gFile != INVALID_HANDLE_VALUE && FileSize() > kReplaceAbove) {
    CloseHandle(gFile);
    gFile = INVALID_HANDLE_VALUE;
  }
  if (!OpenFile()) return -1;
  const int64_t start = FileSize();
  gSavedStderr = GetStdHandle(STD_ERROR_HANDLE);
  // Without the redirection nothing would be captured, yet the frame would read an empty
  // slice as a call that wrote nothing.
  if (!SetStdHandle(STD_ERROR_HANDLE, gFile)) return -1;
  gDepth = 1;
  return start;
}

std::vector<std::string> EndCapture(int64_t start) {
  if (start < 0) return {};
  std::vector<std::string> lines = CapturedLines(ReadFrom(start));
  if (--gDepth == 0) {
    SetStdHandle(STD_ERROR_HANDLE, gSavedStderr);
    gSavedStderr = nullptr;
  }
  return lines;
}

}  // namespace simhost::detail
