// The few POSIX calls qvzhost makes that the Windows C runtime lacks or names differently,
// given here so that the tool's sources build for Windows unchanged. The build includes this
// header ahead of every qvzhost source on Windows, and windows/include/ stands in for the
// POSIX headers mingw-w64 lacks (poll.h, sys/ioctl.h).
#pragma once

#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <string>

// Descriptors the tool opens are neither inherited by children nor translated: every file is
// read and written byte for byte, as on POSIX.
#define O_CLOEXEC (_O_NOINHERIT | _O_BINARY)
// Windows opens no symbolic link by accident here: O_EXCL already refuses any existing name.
#define O_NOFOLLOW 0
// Windows gives no process a controlling terminal to acquire.
#define O_NOCTTY 0

#define F_DUPFD_CLOEXEC 1030
// Only the call qvzhost makes: a copy of `fd` that children do not inherit.
int fcntl(int fd, int command, int lowest);

inline int fsync(int fd) { return _commit(fd); }

// A hint only; Windows reads ahead on its own.
#define POSIX_FADV_SEQUENTIAL 2
inline int posix_fadvise(int, off_t, off_t, int) { return 0; }

// stat() that does not follow a symbolic link or junction: the C runtime's stat() follows
// them, so a reparse point at `path` shows as a link of its own.
#define S_IFLNK 0xA000
#define S_ISLNK(mode) (((mode)&S_IFMT) == S_IFLNK)
int lstat(const char *path, struct stat *info);

// Of the permission bits, Windows files keep only whether the owner may write: a mode
// without that bit makes the file read-only, as _open does with such a mode.
int fchmod(int fd, mode_t mode);

// Makes and opens a new file from a name ending in "XXXXXX", as POSIX does.
int mkostemp(char *pattern, int flags);

// rename() on Windows refuses an existing target; POSIX replaces it, which --force relies on.
int qvzhost_rename_replacing(const char *from, const char *to);
#define rename(from, to) qvzhost_rename_replacing(from, to)
// Puts `from` at `to` only if nothing is there (EEXIST otherwise), as link() and
// renameat2(RENAME_NOREPLACE) do on POSIX.
int qvzhost_place_new(const char *from, const char *to);

// Ctrl-C through the C runtime's signal(): it runs the handler on a thread of its own and
// puts the default back first, as SA_RESETHAND asks.
#define SA_RESETHAND 0x80000000u
typedef int sigset_t;
struct sigaction {
  void (*sa_handler)(int);
  sigset_t sa_mask;
  unsigned sa_flags;
};
inline int sigemptyset(sigset_t *set) { return *set = 0; }
int sigaction(int signal, const struct sigaction *action, struct sigaction *previous);

// poll() for what qvzhost waits on: a pipe is readable once it holds bytes or its writer has
// gone, a console once it has input; a file, and every descriptor waited on for writing, is
// always ready, since Windows writes to pipes only blocking.
#define POLLIN 0x001
#define POLLOUT 0x004
#define POLLERR 0x008
#define POLLHUP 0x010
struct pollfd {
  int fd;
  short events;
  short revents;
};
int poll(struct pollfd *fds, unsigned long count, int timeoutMs);

// The terminal's width, from the console's window when `fd` is a console.
#define TIOCGWINSZ 0x5413
struct winsize {
  unsigned short ws_row, ws_col, ws_xpixel, ws_ypixel;
};
int ioctl(int fd, unsigned long request, struct winsize *size);

namespace qvzhost {
// Why a name from a begin line is no plain file name on Windows: a drive or stream separator,
// or a device name such as "CON" or "NUL", with or without an extension. Empty when it is.
std::string WindowsUnsafeNameReason(const std::string &name);
}  // namespace qvzhost
