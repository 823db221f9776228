// Small calls from many threads at once into one copy of the plug-in, on a host that has every
// entry point the call uses and on one that lacks "REALSetStringEncoding". The plug-in asks
// for a missing entry point again at every use but stores nothing then, so the threads share
// no cache line that they write: both hosts should scale alike with the number of threads.
#include <string>

#include "bench/bare_host.h"
#include "bench/catalog.h"
#include "bench/registrations.h"
#include "interface/REALplugin.h"

namespace bench {

namespace {

constexpr size_t kInputBytes = 16;

EncodeFunctionProc EncodeOn(BareHost host) {
  return reinterpret_cast<EncodeFunctionProc>(BareHostFunction("EncodeBase64QVZ", host));
}

template <BareHost kHost>
void EncodeFromThreads(benchmark::State &state) {
  const EncodeFunctionProc encode = EncodeOn(kHost);
  REALstring input = BareHostString(std::string(kInputBytes, 'q'), kREALEncodingNone, kHost);
  REALstring first = encode ? encode(input, 0, nullptr) : nullptr;
  const bool right = BareHostBytes(first) == "cXFxcXFxcXFxcXFxcXFxcQ==";
  BareHostRelease(first);
  if (!right) state.SkipWithError("the call's result is not the expected one");
  for (auto _ : state) {
    REALstring result = encode(input, 0, nullptr);
    benchmark::DoNotOptimize(result);
    BareHostRelease(result);
  }
  BareHostRelease(input);
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

// Google Benchmark starts the threads at once; items per second count the calls of all. Both
// copies are loaded before the threads of the first benchmark start.
void RegisterThreadedCalls() {
  EncodeOn(BareHost::kShared);
  EncodeOn(BareHost::kSharedWithoutTagging);
  for (int threads : {1, 15}) {
    benchmark::RegisterBenchmark("threads/encode16/entry_present",
                                 EncodeFromThreads<BareHost::kShared>)
        ->Threads(threads)
        ->UseRealTime();
    benchmark::RegisterBenchmark("threads/encode16/entry_missing",
                                 EncodeFromThreads<BareHost::kSharedWithoutTagging>)
        ->Threads(threads)
        ->UseRealTime();
  }
}

}  // namespace bench
