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

struct BareString {
  int64_t holds;
  uint32_t encoding;
  int64_t length;
  unsigned char *bytes;  // followed by a zero byte
  bool pooled;
  unsigned char room[kPooledBytes + 1];
};

std::vector<BareString *> &Pool() {
  static std::vector<BareString *> pool;
  return pool;
}

BareString *Of(REALstring s) { return reinterpret_cast<BareString *>(s); }

REALstring NewString(const void *bytes, int64_t length, uint32_t encoding) {
  BareString *s = nullptr;
  if (length <= kPooledBytes && !Pool().empty()) {
    s = Pool().back();
    Pool().pop_back();
  } else {
    s = new BareString;
    s->pooled = length <= kPooledBytes;
  }
  s->bytes = s->pooled ? s->room : static_cast<unsigned char *>(malloc(length + 1));
  memcpy(s->bytes, bytes, static_cast<size_t>(length));
  s->bytes[length] = 0;
  s->holds = 1;
  s->length = length;
  s->encoding = encoding;
  return reinterpret_cast<REALstring>(s);
}

void Lock(REALstring s) {
  if (s) ++Of(s)->holds;
}

void Unlock(REALstring s) {
  if (!s || --Of(s)->holds > 0) return;
  BareString *b = Of(s);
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
REALstring BuildString(const void *bytes, int32_t length) { return NewString(bytes, length, 0); }
REALstring BuildStringWithEncoding(const void *bytes, int32_t length, uint32_t encoding) {
  return NewString(bytes, length, encoding);
}
void SetEncoding(REALstring s, uint32_t encoding) {
  if (s) Of(s)->encoding = encoding;
}
double Version() { return 2020.02; }
void RegisterVersion(int32_t) {}
bool InRuntime() { return true; }
void RegisterClass(REALclassDefinition *) {}
void RegisterMethod(REALmethodDefinition *) {}

std::vector<REALmethodDefinition> &Functions() {
  static std::vector<REALmethodDefinition> functions;
  return functions;
}

void RegisterModule(REALmoduleDefinition *module) {
  for (int64_t i = 0; i < module->methodCount; ++i) Functions().push_back(module->methods[i]);
}

void *Resolve(const char *name) {
  static const struct {
    const char *name;
    void *entry;
  } kEntries[] = {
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
      {"REALSetStringEncoding", reinterpret_cast<void *>(SetEncoding)},
  };
  for (const auto &entry : kEntries)
    if (strcmp(entry.name, name) == 0) return entry.entry;
  return nullptr;
}

// A private copy of the module, so that its cached entry points are this host's.
void LoadOnce() {
  static bool loaded = [] {
    for (int i = 0; i < 64; ++i) Pool().push_back(new BareString{0, 0, 0, nullptr, true, {}});
    std::string copy = "/tmp/Base64QVZ-bare-XXXXXX.so";
    const int fd = mkstemps(copy.data(), 3);
    if (fd < 0) throw std::runtime_error("cannot copy the plug-in");
    FILE *from = fopen(QVZ_PLUGIN_PATH, "rb");
    if (!from) throw std::runtime_error("cannot read the plug-in");
    char block[65536];
    for (size_t n; (n = fread(block, 1, sizeof block, from)) > 0;) {
      if (write(fd, block, n) != static_cast<ssize_t>(n)) throw std::runtime_error("short write");
    }
    fclose(from);
    close(fd);
    void *library = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
    unlink(copy.c_str());
    if (!library) throw std::runtime_error(dlerror());
    auto main = reinterpret_cast<void (*)(REALResolver)>(dlsym(library, "REALPluginMain"));
    if (!main) throw std::runtime_error("no REALPluginMain");
    main(Resolve);
    return true;
  }();
  (void)loaded;
}

}  // namespace

REALproc BareHostFunction(const std::string &name) {
  LoadOnce();
  for (const REALmethodDefinition &m : Functions())
    if (m.declaration && std::string(m.declaration).rfind(name + "(", 0) == 0) return m.function;
  return nullptr;
}

REALstring BareHostString(const std::string &bytes, uint32_t encoding) {
  LoadOnce();
  BareString *s = new BareString;
  s->pooled = false;
  s->bytes = static_cast<unsigned char *>(malloc(bytes.size() + 1));
  memcpy(s->bytes, bytes.data(), bytes.size());
  s->bytes[bytes.size()] = 0;
  s->holds = 1;
  s->length = static_cast<int64_t>(bytes.size());
  s->encoding = encoding;
  return reinterpret_cast<REALstring>(s);
}

void BareHostRelease(REALstring s) { Unlock(s); }

std::string BareHostBytes(REALstring s) {
  return s ? std::string(reinterpret_cast<const char *>(Of(s)->bytes),
                         static_cast<size_t>(Of(s)->length))
           : std::string();
}

}  // namespace bench
