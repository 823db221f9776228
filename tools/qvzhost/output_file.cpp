#include "tools/qvzhost/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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

// Writes and closes fd; on failure removes `created` and fails with errno's message.
void FillAndClose(int fd, const std::string &bytes, const std::string &created,
                  const std::string &shownPath) {
  if (!WriteAll(fd, bytes) || fsync(fd) != 0) {
    const int error = errno;
    close(fd);
    unlink(created.c_str());
    FailOn("write", shownPath, error);
  }
  if (close(fd) != 0) {
    const int error = errno;
    unlink(created.c_str());
    FailOn("write", shownPath, error);
  }
}

void WriteExclusive(const std::string &path, const std::string &bytes, uint32_t mode) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      static_cast<mode_t>(mode & kPermissionBits));
  if (fd < 0 && errno == EEXIST)
    Fail("uudecode: " + Quoted(path) + " exists; use --force to replace it");
  if (fd < 0) FailOn("create", path, errno);
  FillAndClose(fd, bytes, path, path);
}

void WriteReplacing(const std::string &path, const std::string &bytes, uint32_t mode) {
  std::string temporary = FolderOf(path) + "/.qvzhost-XXXXXX";
  const int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) FailOn("create a temporary file beside", path, errno);
  if (fchmod(fd, static_cast<mode_t>(mode & kPermissionBits) & ~CurrentUmask()) != 0) {
    const int error = errno;
    close(fd);
    unlink(temporary.c_str());
    FailOn("set the mode of", path, error);
  }
  FillAndClose(fd, bytes, temporary, path);
  if (rename(temporary.c_str(), path.c_str()) != 0) {
    const int error = errno;
    unlink(temporary.c_str());
    FailOn("replace", path, error);
  }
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

void WriteNewFile(const std::string &path, const std::string &bytes, uint32_t mode, bool force) {
  if (force) {
    WriteReplacing(path, bytes, mode);
  } else {
    WriteExclusive(path, bytes, mode);
  }
}

}  // namespace qvzhost
