/*
 * Implements POSIX-style calls for polling, terminal size, file metadata, temporary files, renames
 * and signals on top of Win32 and the C runtime. Descriptors are turned into Win32 handles with
 * _get_osfhandle where the runtime has no equivalent, and failures come back as -1, mostly with
 * errno chosen here. A global object switches the three standard streams to binary during static
 * initialization, before main runs. The name check at the end stands apart: it works on the string
 * alone and never touches the file system.
 */
#include "tools/qvzhost/windows/posix_compat.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace {

// Standard input, output and error carry bytes, not text with CR LF line ends.
struct BinaryStandardStreams {
  BinaryStandardStreams() {
    _setmode(0, _O_BINARY);
    _setmode(1, _O_BINARY);
    _setmode(2, _O_BINARY);
  }
} gBinaryStandardStreams;

bool IsDeviceName(const std::string &stem) {
  std::string upper;
  // toupper is undefined for negative values, so a plain char above 127 must pass through unsigned
  // char first.
  for (char c : stem) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  while (!upper.empty() && (upper.back() == ' ' || upper.back() == '.')) upper.pop_back();
  if (upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL" || upper == "CONIN$" ||
      upper == "CONOUT$")
    return true;
  // Exactly four characters with a final digit: "com1" matches, while "COM10" and "COMA" do not.
  return upper.size() == 4 && (upper.rfind("COM", 0) == 0 || upper.rfind("LPT", 0) == 0) &&
         upper[3] >= '0' && upper[3] <= '9';
}

// Whether `fd` has something to read now, or never will again (a read then answers at once).
bool ReadableNow(int fd) {
  const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  if (handle == INVALID_HANDLE_VALUE) return true;  // the read reports the error
  switch (GetFileType(handle)) {
    case FILE_TYPE_PIPE: {
      DWORD available = 0;
      // The peek fails once the writer has closed its end; that counts as readable so the caller's
      // read sees end of file instead of waiting forever.
      return !PeekNamedPipe(handle, nullptr, 0, nullptr, &available, nullptr) || available > 0;
    }
    case FILE_TYPE_CHAR: {
      DWORD consoleMode = 0;
      if (!GetConsoleMode(handle, &consoleMode)) return true;  // NUL and other devices
      return WaitForSingleObject(handle, 0) == WAIT_OBJECT_0;
    }
    default:
      return true;
  }
}

}  // namespace

// Returns the number of ready entries, or 0 on timeout. A negative timeoutMs waits without limit,
// 0 makes a single pass, and an entry with a negative fd is skipped with revents cleared.
int poll(struct pollfd *fds, unsigned long count, int timeoutMs) {
  const ULONGLONG start = GetTickCount64();
  for (;;) {
    int ready = 0;
    for (unsigned long i = 0; i < count; ++i) {
      fds[i].revents = 0;
      if (fds[i].fd < 0) continue;
      if (fds[i].events & POLLOUT) fds[i].revents |= POLLOUT;
      if ((fds[i].events & POLLIN) && ReadableNow(fds[i].fd)) fds[i].revents |= POLLIN;
      if (fds[i].revents) ++ready;
    }
    const ULONGLONG waited = GetTickCount64() - start;
    // Returning here once the time is up also keeps the unsigned subtraction below from wrapping.
    // With a timeout of 25 and 20 ms waited, 5 ms are left to sleep.
    if (ready > 0 || (timeoutMs >= 0 && waited >= static_cast<ULONGLONG>(timeoutMs))) return ready;
    // Pipes signal nothing to wait on; a short sleep keeps the loop cheap.
    const ULONGLONG left = timeoutMs < 0 ? 10 : static_cast<ULONGLONG>(timeoutMs) - waited;
    Sleep(static_cast<DWORD>(std::min<ULONGLONG>(left, 10)));
  }
}

int ioctl(int fd, unsigned long request, struct winsize *size) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (request != TIOCGWINSZ ||
      !GetConsoleScreenBufferInfo(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), &info)) {
    errno = ENOTTY;
    return -1;
  }
  *size = {};
  // The window's edges are inclusive, hence the + 1: Left 0 and Right 119 give 120 columns.
  size->ws_col = static_cast<unsigned short>(info.srWindow.Right - info.srWindow.Left + 1);
  size->ws_row = static_cast<unsigned short>(info.srWindow.Bottom - info.srWindow.Top + 1);
  return 0;
}

int lstat(const char *path, struct stat *info) {
  const DWORD attributes = GetFileAttributesA(path);
  const bool link =
      attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
  const int result = stat(path, info);
  if (!link) return result;
  if (result != 0) *info = {};  // a link whose target is gone is still a link
  // Swaps only the file type bits; the other fields still describe the target, or are zero when it
  // is gone.
  info->st_mode = static_cast<decltype(info->st_mode)>((info->st_mode & ~S_IFMT) | S_IFLNK);
  return 0;
}

int fcntl(int fd, int command, int) {
  if (command != F_DUPFD_CLOEXEC) {
    errno = EINVAL;
    return -1;
  }
  const int copy = _dup(fd);
  if (copy >= 0)
    SetHandleInformation(reinterpret_cast<HANDLE>(_get_osfhandle(copy)), HANDLE_FLAG_INHERIT, 0);
  return copy;
}

int fchmod(int fd, mode_t mode) {
  FILE_BASIC_INFO info = {};
  const HANDLE file = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  if (!GetFileInformationByHandleEx(file, FileBasicInfo, &info, sizeof info)) {
    errno = EBADF;
    return -1;
  }
  if (mode & _S_IWRITE) {
    info.FileAttributes &= ~DWORD{FILE_ATTRIBUTE_READONLY};
  } else {
    info.FileAttributes |= FILE_ATTRIBUTE_READONLY;
  }
  // Zero attributes tell Windows to leave them unchanged, so clearing a lone read-only bit (0x1 to
  // 0) would have no effect without this.
  if (info.FileAttributes == 0) info.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  if (!SetFileInformationByHandle(file, FileBasicInfo, &info, sizeof info)) {
    errno = EACCES;
    return -1;
  }
  return 0;
}

int mkostemp(char *pattern, int flags) {
  const size_t length = std::strlen(pattern);
  if (length < 6 || std::strcmp(pattern + length - 6, "XXXXXX") != 0) {
    errno = EINVAL;
    return -1;
  }
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  // Mixing in the process id gives processes that start in the same tick different name sequences.
  unsigned long long seed = GetTickCount64() ^ (GetCurrentProcessId() * 0x9E3779B97F4A7C15ull);
  for (int attempt = 0; attempt < 1000; ++attempt) {
    for (size_t i = length - 6; i < length; ++i) {
      seed = seed * 6364136223846793005ull + 1442695040888963407ull;
      // The low bits of this generator repeat quickly, so the higher ones pick the letter; the - 1
      // leaves out the terminating NUL.
      pattern[i] = kLetters[(seed >> 33) % (sizeof kLetters - 1)];
    }
    const int fd =
        _open(pattern, _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY | flags, _S_IREAD | _S_IWRITE);
    // _O_EXCL makes the existence check and creation one step. Only a name collision is worth
    // another try; other errors return at once with errno from _open.
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

int qvzhost_place_new(const char *from, const char *to) {
  // Without MOVEFILE_REPLACE_EXISTING the move itself refuses an existing target, so no separate
  // check can race with it.
  if (MoveFileExA(from, to, MOVEFILE_WRITE_THROUGH)) return 0;
  const DWORD error = GetLastError();
  errno = error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? EEXIST : EACCES;
  return -1;
}

int qvzhost_rename_replacing(const char *from, const char *to) {
  if (MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return 0;
  errno = GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO;
  return -1;
}

int sigaction(int signal, const struct sigaction *action, struct sigaction *) {
  return std::signal(signal, action->sa_handler) == SIG_ERR ? -1 : 0;
}

namespace qvzhost {

std::string WindowsUnsafeNameReason(const std::string &name) {
  if (name.find(':') != std::string::npos) return "it holds a drive or stream separator";
  // Only the part before the first dot counts: "aux.tar.gz" is tested as "aux", and a name without
  // a dot is tested whole.
  if (IsDeviceName(name.substr(0, name.find('.')))) return "it names a device";
  return "";
}

}  // namespace qvzhost
