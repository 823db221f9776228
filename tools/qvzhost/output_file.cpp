#include "tools/qvzhost/output_file.h"

#include <fcntl.h>
#include <stdio.h>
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
constexpr uint32_t kNewFileMode = 0666;     // less the umask, as a shell's redirection makes

[[noreturn]] void FailOn(const std::string &what, const std::string &path, int error) {
  Fail("cannot " + what + " " + Quoted(path) + ": " + std::strerror(error));
}

std::string FolderOf(const std::string &path) {
  const size_t slash = path.find_last_of(
#ifdef _WIN32
      "/\\"
#else
      "/"
#endif
  );
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool SameFile(const struct stat &info, dev_t device, ino_t inode) {
  return info.st_dev == device && info.st_ino == inode;
}

// Removes `path` only while it is still the file with that device and inode: a file that
// another run put there meanwhile stays.
void RemoveIfSame(const std::string &path, dev_t device, ino_t inode) {
  struct stat now {};
  if (lstat(path.c_str(), &now) == 0 && SameFile(now, device, inode)) unlink(path.c_str());
}

// Puts `from` at `to` only if nothing stands there; false with errno set otherwise (EEXIST
// when something does). `from` is gone afterwards only on success.
bool PlaceWithoutReplacing(const std::string &from, const std::string &to) {
#if defined(_WIN32)
  return qvzhost_place_new(from.c_str(), to.c_str()) == 0;
#else
#if defined(__linux__) && defined(RENAME_NOREPLACE)
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  // Some file systems cannot rename without replacing; link() refuses an existing name too.
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
#endif
  if (link(from.c_str(), to.c_str()) != 0) return false;
  unlink(from.c_str());
  return true;
#endif
}

// The new file beside `path`, with the permission bits of `mode` less the umask.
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
  if (fstat(fd, &opened) != 0 || !SameFile(opened, seen.st_dev, seen.st_ino) ||
      S_ISREG(opened.st_mode)) {
    close(fd);
    Fail(Quoted(path) + " changed while it was opened; nothing written");
  }
  return fd;
}

}  // namespace

mode_t CurrentUmask() {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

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

NewFile::NewFile(const std::string &path, std::optional<uint32_t> mode, bool force, bool typed)
    : path_(path) {
  struct stat seen {};
  if (lstat(path.c_str(), &seen) != 0) {
    if (errno != ENOENT) FailOn("examine", path, errno);
    kind_ = Kind::kCreated;
    fd_ = OpenBeside(path, mode.value_or(kNewFileMode), &temporary_);
  } else {
    struct stat target {};
    if (typed && stat(path.c_str(), &target) == 0 && IsDeviceOrFifo(target.st_mode)) {
      kind_ = Kind::kThrough;
      fd_ = OpenThrough(path, target, S_ISLNK(seen.st_mode));
      return;
    }
    if (S_ISLNK(seen.st_mode)) {
      Fail(Quoted(path) + " is a symbolic link; it is never followed or replaced");
    }
    if (S_ISDIR(seen.st_mode)) Fail(Quoted(path) + " is a folder");
    if (!force) Fail(Quoted(path) + " exists; use --force to replace it");
    if (!S_ISREG(seen.st_mode)) {
      kind_ = Kind::kThrough;
      fd_ = OpenThrough(path, seen, false);
      return;
    }
    // Replacing a file is writing it: one the user may not write stays, as sharutils leaves it.
    if (access(path.c_str(), W_OK) != 0) FailOn("replace", path, errno);
    kind_ = Kind::kReplacing;
    examinedDevice_ = seen.st_dev;
    examinedInode_ = seen.st_ino;
    fd_ = OpenBeside(path, mode.value_or(seen.st_mode & kPermissionBits), &temporary_);
  }
  // Read as the cleanup will read it, by name (Windows gives a descriptor no inode). The
  // cleanup removes only the file it can tell is this run's: one that cannot be read so goes
  // at once.
  struct stat made {};
  if (lstat(temporary_.c_str(), &made) != 0) {
    const int error = errno;
    close(fd_);
    unlink(temporary_.c_str());
    FailOn("examine the temporary file beside", path, error);
  }
  temporaryDevice_ = made.st_dev;
  temporaryInode_ = made.st_ino;
}

NewFile::~NewFile() {
  if (fd_ >= 0) close(fd_);
  if (!finished_ && kind_ != Kind::kThrough)
    RemoveIfSame(temporary_, temporaryDevice_, temporaryInode_);
}

bool NewFile::IsTerminal() const { return fd_ >= 0 && isatty(fd_) == 1; }

void NewFile::Append(const char *bytes, size_t length) {
  const uint64_t before = written_;
  const int error = WriteEvery(fd_, bytes, length, true, &written_);
  if (kind_ == Kind::kThrough) CountKeptBytes(written_ - before);
  if (error == EINTR && Interrupted()) FailInterrupted();
  if (error != 0) FailOn("write", path_, error);
}

void NewFile::PlaceNew() {
  if (PlaceWithoutReplacing(temporary_, path_)) return;
  if (errno == EEXIST) {
    Fail(Quoted(path_) +
         " appeared while this run wrote it; it stays as it is and nothing was written");
  }
  FailOn("create", path_, errno);
}

// Renames over the file that was examined at the start, and over nothing else.
void NewFile::ReplaceExamined() {
  struct stat now {};
  if (lstat(path_.c_str(), &now) != 0) {
    if (errno != ENOENT) FailOn("examine", path_, errno);
    PlaceNew();  // it went away meanwhile: the file is new after all
    return;
  }
  if (!SameFile(now, examinedDevice_, examinedInode_) || !S_ISREG(now.st_mode)) {
    Fail(Quoted(path_) +
         " was replaced by another file during the run; it stays as it is and nothing was "
         "written");
  }
  if (rename(temporary_.c_str(), path_.c_str()) != 0) FailOn("replace", path_, errno);
}

void NewFile::Finish() {
  if (kind_ != Kind::kThrough && fsync(fd_) != 0) FailOn("write", path_, errno);
  const int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0) FailOn("write", path_, errno);
  if (Interrupted()) FailInterrupted();
  if (kind_ == Kind::kCreated) PlaceNew();
  if (kind_ == Kind::kReplacing) ReplaceExamined();
  finished_ = true;
}

Output::Output() { RequireStandardStream(STDOUT_FILENO); }

Output::Output(const std::string &path, std::optional<uint32_t> mode, bool force, bool typed)
    : file_(std::make_unique<NewFile>(path, mode, force, typed)) {}

bool Output::IsTerminal() const { return file_ ? file_->IsTerminal() : isatty(STDOUT_FILENO) == 1; }

void Output::Write(ProgressBar &bar, const std::string &bytes) {
  if (file_) {
    file_->Append(bytes);
  } else {
    WriteStdoutBeside(bar, bytes);
  }
}

void Output::Finish() {
  if (file_) file_->Finish();
}

Output CodecOutput(const std::string &path, bool force) {
  if (path.empty() || IsStandardOutputPath(path)) return Output();
  return Output(path, std::nullopt, force, true);
}

}  // namespace qvzhost
