// The plug-in's private copy on POSIX systems, through dlopen.
#include <dlfcn.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

#include "simhost/library.h"

namespace simhost::detail {
namespace {

bool CopyFile(const std::string &from, int to) {
  const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  char chunk[65536];
  bool ok = true;
  for (;;) {
    const ssize_t n = read(in, chunk, sizeof chunk);
    if (n == 0) break;
    if (n < 0 || write(to, chunk, static_cast<size_t>(n)) != n) {
      ok = false;
      break;
    }
  }
  close(in);
  return ok;
}

}  // namespace

// The copy is unlinked at once: the mapping keeps it alive.
void *OpenPrivateCopy(const std::string &path) {
  const char *dir = getenv("TMPDIR");
  std::string copy = std::string(dir && *dir ? dir : "/tmp") + "/Base64QVZ-XXXXXX.so";
  const int fd = mkstemps(copy.data(), 3);
  if (fd < 0) throw std::runtime_error("cannot make a temporary copy of the plug-in");
  const bool copied = CopyFile(path, fd);
  close(fd);
  if (!copied) {
    unlink(copy.c_str());
    throw std::runtime_error("cannot read the plug-in at " + path);
  }
  void *library = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
  unlink(copy.c_str());
  if (library == nullptr) throw std::runtime_error(std::string("dlopen failed: ") + dlerror());
  return library;
}

void *LibraryEntry(void *library, const char *name) { return dlsym(library, name); }

// The mapping stays: its file is already gone, and nothing is gained by unmapping it.
void ClosePrivateCopy(void *) {}

}  // namespace simhost::detail
