// Small calls from many threads at once into one copy of the plug-in, on a host that has every
// entry point the call uses and on one that lacks "REALSetStringEncoding". The plug-in asks
// for a missing entry point again at every use but stores nothing then, so the threads share
// no cache line that they write: both hosts should scale alike with the number of threads.
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/catalog.h"
#include "bench/registrations.h"
#include "interface/REALplugin.h"

#ifndef QVZ_PLUGIN_PATH
#define QVZ_PLUGIN_PATH ""
#endif

namespace bench {

namespace {

constexpr int64_t kInputBytes = 16;

// A host string with a hold count that threads may change at once.
struct SharedString {
  std::atomic<int64_t> holds{1};
  uint32_t encoding = 0;
  int64_t length = 0;
  unsigned char *bytes = nullptr;  // followed by a zero byte
};

SharedString *Of(REALstring s) { return reinterpret_cast<SharedString *>(s); }

REALstring NewString(const void *bytes, int64_t length, uint32_t encoding) {
  auto *s = new SharedString;
  s->bytes = new unsigned char[static_cast<size_t>(length) + 1];
  memcpy(s->bytes, bytes, static_cast<size_t>(length));
  s->bytes[length] = 0;
  s->length = length;
  s->encoding = encoding;
  return reinterpret_cast<REALstring>(s);
}

void Lock(REALstring s) {
  if (s) Of(s)->holds.fetch_add(1, std::memory_order_relaxed);
}

void Unlock(REALstring s) {
  if (!s || Of(s)->holds.fetch_sub(1, std::memory_order_acq_rel) > 1) return;
  delete[] Of(s)->bytes;
  delete Of(s);
}

const char *CString(REALstring s) { return s ? reinterpret_cast<const char *>(Of(s)->bytes) : ""; }
int64_t LenB(REALstring s) { return s ? Of(s)->length : 0; }
void *LoadGlobalMethod(const char *, const char *declaration) {
  return strncmp(declaration, "LenB(", 5) == 0 ? reinterpret_cast<void *>(LenB) : nullptr;
}
REALstring BuildString(const void *bytes, int32_t length) { return NewString(bytes, length, 0); }
void SetEncoding(REALstring s, uint32_t encoding) {
  if (s) Of(s)->encoding = encoding;
}
double Version() { return 2020.02; }
void Ignore(void *) {}

// One copy of the module per host, each with the functions its host saw registered.
template <bool kLacksTagging>
struct Copy {
  static inline EncodeFunctionProc encode = nullptr;

  static void RegisterModule(REALmoduleDefinition *module) {
    for (int64_t i = 0; i < module->methodCount; ++i) {
      const char *declaration = module->methods[i].declaration;
      if (declaration && strncmp(declaration, "EncodeBase64QVZ(", 16) == 0)
        encode = reinterpret_cast<EncodeFunctionProc>(module->methods[i].function);
    }
  }

  static void *Resolve(const char *name) {
    const struct {
      const char *name;
      void *entry;
    } kEntries[] = {
        {"REALGetRBVersion", reinterpret_cast<void *>(Version)},
        {"PluginRegisterModule", reinterpret_cast<void *>(RegisterModule)},
        {"PluginRegisterClass", reinterpret_cast<void *>(Ignore)},
        {"REALLockString", reinterpret_cast<void *>(Lock)},
        {"REALUnlockString", reinterpret_cast<void *>(Unlock)},
        {"StringGetCString", reinterpret_cast<void *>(CString)},
        {"REALLoadGlobalMethod", reinterpret_cast<void *>(LoadGlobalMethod)},
        {"REALBuildString", reinterpret_cast<void *>(BuildString)},
        {"REALSetStringEncoding", kLacksTagging ? nullptr : reinterpret_cast<void *>(SetEncoding)},
    };
    for (const auto &entry : kEntries)
      if (strcmp(entry.name, name) == 0) return entry.entry;
    return nullptr;
  }

  // Loaded once, before the threads of the first benchmark start.
  static EncodeFunctionProc Load() {
    static const EncodeFunctionProc loaded = [] {
      std::string path = "/tmp/Base64QVZ-threads-XXXXXX.so";
      const int fd = mkstemps(path.data(), 3);
      FILE *from = fopen(QVZ_PLUGIN_PATH, "rb");
      if (fd < 0 || !from) throw std::runtime_error("cannot copy the plug-in");
      char block[65536];
      for (size_t n; (n = fread(block, 1, sizeof block, from)) > 0;)
        if (write(fd, block, n) != static_cast<ssize_t>(n)) throw std::runtime_error("short write");
      fclose(from);
      close(fd);
      void *library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
      unlink(path.c_str());
      if (!library) throw std::runtime_error(dlerror());
      auto main = reinterpret_cast<void (*)(REALResolver)>(dlsym(library, "REALPluginMain"));
      if (!main) throw std::runtime_error("no REALPluginMain");
      main(Resolve);
      return encode;
    }();
    return loaded;
  }
};

template <bool kLacksTagging>
void EncodeFromThreads(benchmark::State &state) {
  const EncodeFunctionProc encode = Copy<kLacksTagging>::Load();
  const std::string bytes(kInputBytes, 'q');
  REALstring input = NewString(bytes.data(), kInputBytes, 0);
  REALstring first = encode(input, 0, nullptr);
  const bool right = first && std::string(CString(first)) == "cXFxcXFxcXFxcXFxcXFxcQ==";
  Unlock(first);
  if (!right) state.SkipWithError("the call's result is not the expected one");
  for (auto _ : state) {
    REALstring result = encode(input, 0, nullptr);
    benchmark::DoNotOptimize(result);
    Unlock(result);
  }
  Unlock(input);
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

// Google Benchmark starts the threads at once; items per second count the calls of all.
void RegisterThreadedCalls() {
  Copy<false>::Load();
  Copy<true>::Load();
  for (int threads : {1, 15}) {
    benchmark::RegisterBenchmark("threads/encode16/entry_present", EncodeFromThreads<false>)
        ->Threads(threads)
        ->UseRealTime();
    benchmark::RegisterBenchmark("threads/encode16/entry_missing", EncodeFromThreads<true>)
        ->Threads(threads)
        ->UseRealTime();
  }
}

}  // namespace bench
