// memcpy of the sizes the codecs are measured at, between buffers at several relative
// placements; the best placement is the baseline, since 64 KiB between two page-aligned
// buffers runs at a fraction of the speed of other placements on some CPUs.
#include <string.h>

#include "bench/bench_data.h"
#include "bench/catalog.h"
#include "bench/registrations.h"

namespace bench {

void RegisterBaselines() {
  for (const int64_t size : KernelSizes()) {
    for (const int64_t offset : {int64_t{0}, int64_t{64}, kOutputOffset, int64_t{2080}}) {
      const std::string name =
          "memcpy/" + std::to_string(size) + "/offset:" + std::to_string(offset);
      RegisterBaseline(name, size, [size, offset](benchmark::State &state) {
        const Buffer from(RandomBytes(size), kInputOffset);
        Buffer to(size, offset);
        for (auto _ : state) {
          memcpy(to.data(), from.data(), static_cast<size_t>(size));
          benchmark::DoNotOptimize(to.data());
          benchmark::ClobberMemory();
        }
        state.SetBytesProcessed(state.iterations() * size);
      });
    }
  }
}

}  // namespace bench
