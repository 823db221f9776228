#include "tools/qvzhost/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tools/qvzhost/interrupt.h"
#include "tools/qvzhost/io.h"
#include "tools/qvzhost/qvzhost.h"

namespace qvzhost {
namespace {

constexpr uint32_t kPermissionBits = 0777;  // never setuid, setgid or sticky

[[noreturn]] void FailOn(const std::string &what, const std::string &path, int error) {
  Fail("cannot " + what + " " + Quoted(path) + ": " + std::strerror(error));
}

mode_t CurrentUmask() {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

std::string FolderOf(const std::string &path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Writes every byte; false with errno set on failure, EINTR when Ctrl-C came.
bool WriteBytes(int fd, const std::string &bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
    if (put < 0 && errno == EINTR && !Interrupted()) continue;
    if (put < 0) return false;
    done += static_cast<size_t>(put);
    if (Interrupted()) {
      errno = EINTR;
      return false;
    }
  }
  return true;
}

[[noreturn]] void FailWrite(const std::string &path, int error) {
  if (error == EINTR && Interrupted()) FailInterrupted();
  FailOn("write", path, error);
}

int OpenExclusive(const std::string &path, uint32_t mode) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      static_cast<mode_t>(mode & kPermissionBits));
  if (fd < 0 && errno == EEXIST) Fail(Quoted(path) + " exists; use --force to replace it");
  if (fd < 0) FailOn("create", path, errno);
  return fd;
}

int OpenBeside(const std::string &path, uint32_t mode, std::string *temporary) {
  *temporary = FolderOf(path) + "/.qvzhost-XXXXXX";
  const int fd = mkostemp(temporary->data(), O_CLOEXEC);
  if (fd < 0) FailOn("create a temporary file beside", path, errno);
  if (fchmod(fd, static_cast<mode_t>(mode & kPermissionBits) & ~CurrentUmask()) != 0) {
    const int error = errno;
    close(fd);
    unlink(temporary->c_str());
    FailOn("set the mode of", path, error);
  }
  return fd;
}

bool IsDeviceOrFifo(mode_t mode) {
#ifdef S_ISFIFO
  if (S_ISFIFO(mode)) return true;
#endif
  return S_ISCHR(mode);
}

// A device or FIFO: opened without following a link unless `follow`, and only if it is still
// the very file that was examined.
int OpenThrough(const std::string &path, const struct stat &seen, bool follow) {
  int fd = -1;
  for (;;) {
    fd = open(path.c_str(), O_WRONLY | (follow ? 0 : O_NOFOLLOW) | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0 || errno != EINTR) break;
    if (Interrupted()) FailInterrupted();  // a FIFO blocks until a reader opens it
  }
  if (fd < 0) FailOn("open", path, errno);
  struct stat opened {};
  if (fstat(fd, &opened) != 0 || opened.st_dev != seen.st_dev || opened.st_ino != seen.st_ino ||
      S_ISREG(opened.st_mode)) {
    close(fd);
    Fail(Quoted(path) + " changed while it was opened; nothing written");
  }
  return fd;
}

}  // namespace

std::string UnsafeNameReason(const std::string &name) {
  if (name.empty()) return "the begin line names no file";
  if (name.find_first_of("/\\") != std::string::npos) return "it holds a path separator";
  if (name == "." || name == "..") return "it names a folder";
#ifdef _WIN32
  return WindowsUnsafeNameReason(name);
#else
  return "";
#endif
}

NewFile::NewFile(const std::string &path, uint32_t mode, bool force, bool typed) : path_(path) {
  struct stat seen {};
  if (lstat(path.c_str(), &seen) != 0) {
    if (errno != ENOENT) FailOn("examine", path, errno);
    fd_ = OpenExclusive(path, mode);
    kind_ = Kind::kCreated;
    return;
  }
  struct stat target {};
  if (typed && stat(path.c_str(), &target) == 0 && IsDeviceOrFifo(target.st_mode)) {
    fd_ = OpenThrough(path, target, S_ISLNK(seen.st_mode));
    kind_ = Kind::kThrough;
    return;
  }
  if (S_ISLNK(seen.st_mode)) {
    Fail(Quoted(path) + " is a symbolic link; it is never followed or replaced");
  }
  if (S_ISDIR(seen.st_mode)) Fail(Quoted(path) + " is a folder");
  if (!force) Fail(Quoted(path) + " exists; use --force to replace it");
  if (S_ISREG(seen.st_mode)) {
    fd_ = OpenBeside(path, mode, &temporary_);
    kind_ = Kind::kReplacing;
  } else {
    fd_ = OpenThrough(path, seen, false);
    kind_ = Kind::kThrough;
  }
}

NewFile::~NewFile() {
  if (fd_ >= 0) close(fd_);
  if (finished_) return;
  if (kind_ == Kind::kCreated) unlink(path_.c_str());
  if (kind_ == Kind::kReplacing) unlink(temporary_.c_str());
}

bool NewFile::IsTerminal() const { return fd_ >= 0 && isatty(fd_) == 1; }

void NewFile::Append(const std::string &bytes) {
  if (!WriteBytes(fd_, bytes)) FailWrite(path_, errno);
}

void NewFile::Finish() {
  if (kind_ != Kind::kThrough && fsync(fd_) != 0) FailWrite(path_, errno);
  const int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0) FailWrite(path_, errno);
  if (kind_ == Kind::kReplacing) {
    // The check before was on a regular file; what stands at the path now is renamed over
    // only if it still is one (or is gone).
    struct stat now {};
    if (lstat(path_.c_str(), &now) == 0 && !S_ISREG(now.st_mode)) {
      Fail(Quoted(path_) + " changed into something other than a regular file; nothing written");
    }
    if (rename(temporary_.c_str(), path_.c_str()) != 0) FailOn("replace", path_, errno);
  }
  finished_ = true;
}

}  // namespace qvzhost
