/*
 * Estimates the core's clock by timing additions that each need the previous result, so they
 * cannot overlap, and counting one cycle for each. The assembly exists for x86-64 and AArch64;
 * elsewhere the answer is 0.
 */
#include "bench/core_clock.h"

#include <stdint.h>

#include <algorithm>
#include <chrono>

namespace bench {

namespace {

constexpr uint64_t kAddsPerRound = 16;

#define QVZ_BENCH_ADD4(add) add add add add
#define QVZ_BENCH_ADD16(add) \
  QVZ_BENCH_ADD4(add) QVZ_BENCH_ADD4(add) QVZ_BENCH_ADD4(add) QVZ_BENCH_ADD4(add)

// kAddsPerRound additions, each waiting for the one before, per round; the loop's own count
// and branch run beside them.
uint64_t AddChain(uint64_t rounds) {
  uint64_t value = 0;
#if defined(__x86_64__)
  // volatile keeps the loop although its caller drops the result. `rounds` must not be 0: it is
  // decremented before the test and would wrap around.
  __asm__ volatile("1:\n\t" QVZ_BENCH_ADD16("add $1, %0\n\t") "dec %1\n\t"
                   "jnz 1b\n\t"
                   : "+r"(value), "+r"(rounds)
                   :
                   : "cc");
#elif defined(__aarch64__)
  __asm__ volatile("1:\n\t" QVZ_BENCH_ADD16("add %0, %0, #1\n\t") "subs %1, %1, #1\n\t"
                   "b.ne 1b\n\t"
                   : "+r"(value), "+r"(rounds)
                   :
                   : "cc");
#else
  (void)rounds;
#endif
  return value;
}

}  // namespace

double MeasureCoreClockHz() {
#if defined(__x86_64__) || defined(__aarch64__)
  constexpr uint64_t kRounds = 20'000'000;
  double best = 0;
  for (int attempt = 0; attempt < 5; ++attempt) {
    const auto start = std::chrono::steady_clock::now();
    AddChain(kRounds);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    // Interruptions only lengthen a run, so the highest rate is kept: 320 million additions in 0.1
    // s give 3.2 GHz.
    best = std::max(best, static_cast<double>(kRounds * kAddsPerRound) / took.count());
  }
  return best;
#else
  return 0;
#endif
}

}  // namespace bench
