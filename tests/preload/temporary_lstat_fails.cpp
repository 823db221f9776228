// Preloaded into qvzhost by a test: lstat() of the temporary files qvzhost writes beside its
// output (".qvzhost-XXXXXX") fails with EIO, as on a failing file system; every other path is
// examined by the C library's lstat().
#include <dlfcn.h>
#include <errno.h>
#include <string.h>
#include <sys/stat.h>

extern "C" int lstat(const char *path, struct stat *info) {
  using Lstat = int (*)(const char *, struct stat *);
  static const auto real = reinterpret_cast<Lstat>(dlsym(RTLD_NEXT, "lstat"));
  if (strstr(path, "/.qvzhost-") != nullptr) {
    errno = EIO;
    return -1;
  }
  return real(path, info);
}
