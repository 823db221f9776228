#include "bench/bare_host.h"

#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <stdexcept>
#include <vector>

#ifndef QVZ_PLUGIN_PATH
#define QVZ_PLUGIN_PATH ""
#endif

namespace bench {

namespace {

// Room for the results of small calls; a larger result is allocated.
constexpr int64_t kPooledBytes = 4096;
constexpr int kPoolRecords = 64;

struct BareString {
  int64_t holds;
  int64_t length;
  unsigned char *bytes;  // followed by a zero byte
  uint32_t encoding;
  bool pooled;  // goes back to the pool, its room of kPooledBytes kept, at its last release
  bool shared;  // threads may hold it at once: its holds change atomically
};

BareString *Of(REALstring s) { return reinterpret_cast<BareString *>(s); }

std::vector<BareString *> &Pool() {
  static std::vector<BareString *> pool;
  return pool;
}

BareString *NewRecord(int64_t room, bool pooled, bool shared) {
  auto *s = new BareString{0, 0, static_cast<unsigned char *>(malloc(room + 1)), 0, pooled, shared};
  if (s->bytes == nullptr) throw std::bad_alloc();
  return s;
}

// A string with one hold. The pooled host's small strings reuse the pool's records; every
// other string is allocated for its bytes.
REALstring NewString(const void *bytes, int64_t length, uint32_t encoding, BareHost host) {
  const bool pooled = host == BareHost::kPooled && length <= kPooledBytes;
  BareString *s = nullptr;
  if (pooled && !Pool().empty()) {
    s = Pool().back();
    Pool().pop_back();
  } else {
    s = NewRecord(pooled ? kPooledBytes : length, pooled, host != BareHost::kPooled);
  }
  memcpy(s->bytes, bytes, static_cast<size_t>(length));
  s->bytes[length] = 0;
  s->holds = 1;
  s->length = length;
  s->encoding = encoding;
  return reinterpret_cast<REALstring>(s);
}

// The compiler's atomic builtins on a plain count: a string of the one-thread host pays no
// atomic instruction for its holds.
void Lock(REALstring s) {
  if (!s) return;
  BareString *b = Of(s);
  if (b->shared) {
    __atomic_fetch_add(&b->holds, 1, __ATOMIC_RELAXED);
  } else {
    ++b->holds;
  }
}

void Unlock(REALstring s) {
  if (!s) return;
  BareString *b = Of(s);
  const int64_t left = b->shared ? __atomic_sub_fetch(&b->holds, 1, __ATOMIC_ACQ_REL) : --b->holds;
  if (left > 0) return;
  if (b->pooled) {
    Pool().push_back(b);
  } else {
    free(b->bytes);
    delete b;
  }
}

const char *CString(REALstring s) { return s ? reinterpret_cast<const char *>(Of(s)->bytes) : ""; }
int64_t LenB(REALstring s) { return s ? Of(s)->length : 0; }
void *LoadGlobalMethod(const char *, const char *declaration) {
  return strncmp(declaration, "LenB(", 5) == 0 ? reinterpret_cast<void *>(LenB) : nullptr;
}
uint32_t Encoding(REALstring s) { return s ? Of(s)->encoding : 0; }
bool GetStringData(REALstring s, uint32_t, REALstringData *out) {
  *out = {};
  out->data = s ? Of(s)->bytes : nullptr;
  out->length = s ? Of(s)->length : 0;
  return true;
}
void DisposeStringData(REALstringData *) {}
void SetEncoding(REALstring s, uint32_t encoding) {
  if (s) Of(s)->encoding = encoding;
}
double Version() { return 2020.02; }
void RegisterVersion(int32_t) {}
bool InRuntime() { return true; }
void RegisterClass(REALclassDefinition *) {}
void RegisterMethod(REALmethodDefinition *) {}

// What differs from host to host: its strings, and the functions its copy registered.
template <BareHost kHost>
struct Host {
  static inline std::vector<REALmethodDefinition> functions;

  static REALstring BuildString(const void *bytes, int32_t length) {
    return NewString(bytes, length, 0, kHost);
  }
  static REALstring BuildStringWithEncoding(const void *bytes, int32_t length, uint32_t encoding) {
    return NewString(bytes, length, encoding, kHost);
  }
  static void RegisterModule(REALmoduleDefinition *module) {
    for (int64_t i = 0; i < module->methodCount; ++i) functions.push_back(module->methods[i]);
  }

  static void *Resolve(const char *name) {
    static const struct {
      const char *name;
      void *entry;
    } kEntries[] = {
        // First: the one name a host without it is asked for at every use.
        {"REALSetStringEncoding", kHost == BareHost::kSharedWithoutTagging
                                      ? nullptr
                                      : reinterpret_cast<void *>(SetEncoding)},
        {"REALGetRBVersion", reinterpret_cast<void *>(Version)},
        {"RegisterPluginVersion", reinterpret_cast<void *>(RegisterVersion)},
        {"REALinRuntime", reinterpret_cast<void *>(InRuntime)},
        {"PluginRegisterClass", reinterpret_cast<void *>(RegisterClass)},
        {"PluginRegisterModule", reinterpret_cast<void *>(RegisterModule)},
        {"PluginRegisterMethod", reinterpret_cast<void *>(RegisterMethod)},
        {"REALLockString", reinterpret_cast<void *>(Lock)},
        {"REALUnlockString", reinterpret_cast<void *>(Unlock)},
        {"StringGetCString", reinterpret_cast<void *>(CString)},
        {"REALLoadGlobalMethod", reinterpret_cast<void *>(LoadGlobalMethod)},
        {"REALGetStringEncoding", reinterpret_cast<void *>(Encoding)},
        {"PluginGetStringData", reinterpret_cast<void *>(GetStringData)},
        {"PluginDisposeStringData", reinterpret_cast<void *>(DisposeStringData)},
        {"REALBuildString", reinterpret_cast<void *>(BuildString)},
        {"REALBuildStringWithEncoding", reinterpret_cast<void *>(BuildStringWithEncoding)},
    };
    for (const auto &entry : kEntries)
      if (strcmp(entry.name, name) == 0) return entry.entry;
    return nullptr;
  }
};

// Copies the plug-in's file into `fd`; false when a read or a write fails.
bool CopyPlugin(int fd) {
  FILE *from = fopen(QVZ_PLUGIN_PATH, "rb");
  if (!from) return false;
  char block[65536];
  bool copied = true;
  for (size_t n; copied && (n = fread(block, 1, sizeof block, from)) > 0;)
    copied = write(fd, block, n) == static_cast<ssize_t>(n);
  copied = copied && !ferror(from);
  fclose(from);
  return copied;
}

// A private copy of the module, loaded and started with `resolver`, so that the entry points
// it caches are that host's. The copy's file is gone again on every path.
void LoadPrivateCopy(REALResolver resolver) {
  std::string path = "/tmp/Base64QVZ-bare-XXXXXX.so";
  const int fd = mkstemps(path.data(), 3);
  if (fd < 0) throw std::runtime_error("cannot make a file for the plug-in's copy");
  const bool copied = CopyPlugin(fd);
  const bool closed = close(fd) == 0;
  void *library = copied && closed ? dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL) : nullptr;
  unlink(path.c_str());
  if (!copied || !closed) throw std::runtime_error("cannot copy the plug-in " QVZ_PLUGIN_PATH);
  if (!library) throw std::runtime_error(dlerror());
  auto main = reinterpret_cast<void (*)(REALResolver)>(dlsym(library, "REALPluginMain"));
  if (!main) {
    dlclose(library);
    throw std::runtime_error("no REALPluginMain");
  }
  main(resolver);
}

template <BareHost kHost>
const std::vector<REALmethodDefinition> &Functions() {
  static const bool loaded = [] {
    if (kHost == BareHost::kPooled) {
      for (int i = 0; i < kPoolRecords; ++i) Pool().push_back(NewRecord(kPooledBytes, true, false));
    }
    LoadPrivateCopy(Host<kHost>::Resolve);
    return true;
  }();
  (void)loaded;
  return Host<kHost>::functions;
}

const std::vector<REALmethodDefinition> &FunctionsOf(BareHost host) {
  switch (host) {
    case BareHost::kPooled:
      return Functions<BareHost::kPooled>();
    case BareHost::kShared:
      return Functions<BareHost::kShared>();
    case BareHost::kSharedWithoutTagging:
      return Functions<BareHost::kSharedWithoutTagging>();
  }
  throw std::invalid_argument("no such bare host");
}

}  // namespace

REALproc BareHostFunction(const std::string &name, BareHost host) {
  for (const REALmethodDefinition &m : FunctionsOf(host))
    if (m.declaration && std::string(m.declaration).rfind(name + "(", 0) == 0) return m.function;
  return nullptr;
}

REALstring BareHostString(const std::string &bytes, uint32_t encoding, BareHost host) {
  return NewString(bytes.data(), static_cast<int64_t>(bytes.size()), encoding, host);
}

void BareHostRelease(REALstring s) { Unlock(s); }

std::string BareHostBytes(REALstring s) {
  return s ? std::string(reinterpret_cast<const char *>(Of(s)->bytes),
                         static_cast<size_t>(Of(s)->length))
           : std::string();
}

}  // namespace bench
