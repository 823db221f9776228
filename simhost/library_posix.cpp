// The plug-in on POSIX systems, through dlopen: in place for the first host that loads a file,
// a private copy in $TMPDIR for the later ones (dlopen of a file already loaded would answer
// the module loaded before, with its state).
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>

#include "simhost/library.h"

#if defined(__APPLE__)
#include <mach-o/dyld.h>
#endif

namespace simhost::detail {
namespace {

std::mutex gLoadedMutex;
// Files loaded in place, by device and inode and by name: dlopen answers a module already
// loaded under the same name even when another file stands at that name now.
std::set<std::pair<dev_t, ino_t>> gFilesInPlace;
std::set<std::string> gNamesInPlace;

[[noreturn]] void FailWith(const std::string &what, int error) {
  throw std::runtime_error(what + ": " + std::strerror(error));
}

// Whether this is the first load of the file at `path` in the process (and marks it loaded).
bool FirstLoad(const std::string &path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) FailWith("cannot read the plug-in at " + path, errno);
  std::lock_guard<std::mutex> lock(gLoadedMutex);
  const bool newFile = gFilesInPlace.insert({info.st_dev, info.st_ino}).second;
  const bool newName = gNamesInPlace.insert(path).second;
  return newFile && newName;
}

// Copies the file to `to`; 0 or the errno of the failure.
int CopyFile(const std::string &from, int to) {
  const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return errno;
  char chunk[65536];
  int error = 0;
  for (;;) {
    const ssize_t n = read(in, chunk, sizeof chunk);
    if (n == 0) break;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || write(to, chunk, static_cast<size_t>(n)) != n) {
      error = errno != 0 ? errno : EIO;
      break;
    }
  }
  close(in);
  return error;
}

void *Open(const std::string &path) {
  void *library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) throw std::runtime_error(std::string("dlopen failed: ") + dlerror());
  return library;
}

// The running program's own file, its links resolved; empty when the system does not say.
std::string ProgramFile() {
#if defined(__APPLE__)
  uint32_t size = 0;
  _NSGetExecutablePath(nullptr, &size);
  std::string named(size, '\0');
  if (_NSGetExecutablePath(named.data(), &size) != 0) return {};
  char resolved[PATH_MAX];
  return realpath(named.c_str(), resolved) != nullptr ? resolved : "";
#elif defined(__linux__)
  // readlink does not say whether it cut the name short: a name that fills the buffer is
  // taken as cut.
  std::string named(PATH_MAX, '\0');
  const ssize_t n = readlink("/proc/self/exe", named.data(), named.size());
  if (n <= 0 || static_cast<size_t>(n) >= named.size()) return {};
  named.resize(static_cast<size_t>(n));
  return named;
#else
  return {};
#endif
}

// The copy is unlinked at once: the mapping keeps it alive.
void *OpenCopy(const std::string &path) {
  const char *dir = getenv("TMPDIR");
  std::string copy = std::string(dir && *dir ? dir : "/tmp") + "/Base64QVZ-XXXXXX.so";
  const int fd = mkstemps(copy.data(), 3);
  if (fd < 0) FailWith("cannot make a private copy of the plug-in at " + copy, errno);
  const int error = CopyFile(path, fd);
  close(fd);
  if (error != 0) {
    unlink(copy.c_str());
    FailWith("cannot copy the plug-in at " + path + " to " + copy, error);
  }
  try {
    void *library = Open(copy);
    unlink(copy.c_str());
    return library;
  } catch (...) {
    unlink(copy.c_str());
    throw;
  }
}

}  // namespace

void *OpenPlugin(const std::string &path) { return FirstLoad(path) ? Open(path) : OpenCopy(path); }

void *LibraryEntry(void *library, const char *name) { return dlsym(library, name); }

std::string PluginBesideProgram() {
#if defined(__APPLE__)
  constexpr const char *kPluginFile = "Base64QVZ.dylib";
#else
  constexpr const char *kPluginFile = "Base64QVZ.so";
#endif
  const std::string program = ProgramFile();
  const size_t slash = program.rfind('/');
  if (slash == std::string::npos) return {};
  return program.substr(0, slash + 1) + kPluginFile;
}

bool IsFile(const std::string &path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The mapping stays: a copy's file is already gone, the module loaded in place is never
// loaded again, and nothing is gained by unmapping either.
void ClosePlugin(void *) {}

}  // namespace simhost::detail
