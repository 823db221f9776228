// Runs the benchmarks and then prints every result as a ratio to memcpy of the same size,
// all from this one run. Extra arguments go to Google Benchmark (--benchmark_filter=...,
// --benchmark_repetitions=...); the best repetition of each benchmark counts.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <map>

#include "bench/catalog.h"
#include "bench/core_clock.h"
#include "bench/registrations.h"
#include "entry/kernel_choice.h"

namespace {

// The console output as usual, and the rate of every finished run noted for the tables.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run> &runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run &run : runs) {
      if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
      const auto counter = run.counters.find("bytes_per_second");
      if (counter == run.counters.end()) continue;
      double &best = best_[run.run_name.function_name];
      best = std::max(best, static_cast<double>(counter->second));
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const auto &[name, rate] : best_) bench::RecordRate(name, rate);
  }

 private:
  std::map<std::string, double> best_;
};

// A long-running host reuses the memory it freed. glibc instead gives memory of freed large
// blocks back to the system, so that every call of a whole-path benchmark would pay for
// fresh zeroed pages in its copies; keep it in the process unless QVZ_BENCH_FRESH_PAGES is
// set.
void KeepFreedMemory() {
  if (getenv("QVZ_BENCH_FRESH_PAGES")) return;
  constexpr int kLarge = 1 << 30;
  mallopt(M_TRIM_THRESHOLD, kLarge);
  mallopt(M_MMAP_THRESHOLD, kLarge);
}

}  // namespace

int main(int argc, char **argv) {
  KeepFreedMemory();
  // The same kernel in process as in every module the benchmarks load: QVZ_KERNEL's, or the
  // best, so that "of kernel" compares a call with the kernel it codes with.
  ChooseKernelAtLoad();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  bench::RegisterBaselines();
  bench::RegisterKernels();
  bench::RegisterPeers();
  bench::RegisterWholePath();
  bench::RegisterInProcess();
  bench::RegisterSmallCalls();
  bench::RegisterThreadedCalls();
  RatioReporter reporter;
  // Measured on both sides of the runs, the faster counting: a clock that slowed for a while
  // would otherwise flatter every cycle count.
  const double clockBefore = bench::MeasureCoreClockHz();
  benchmark::RunSpecifiedBenchmarks(&reporter);
  bench::SetCoreClock(std::max(clockBefore, bench::MeasureCoreClockHz()));
  benchmark::Shutdown();
  printf("\n%s", bench::RatioTables().c_str());
  return 0;
}
