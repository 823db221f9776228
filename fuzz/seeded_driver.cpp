// Runs a fuzz target's LLVMFuzzerTestOneInput on seeded random inputs for a given time, where
// libFuzzer cannot be had (a cross build run under emulation). The same seed gives the same
// inputs, so a finding can be replayed; the target aborts on any difference it finds.
//
//   seeded_TARGET SECONDS [SEED]
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <chrono>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

// Mostly short inputs, where the edge cases of blocks and lines are; now and then a long one.
size_t NextSize(std::mt19937_64 &random) {
  const uint64_t r = random();
  if (r % 8 == 0) return static_cast<size_t>((r >> 8) % 16384);
  return static_cast<size_t>((r >> 8) % 512);
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s SECONDS [SEED]\n", argv[0]);
    return 2;
  }
  const double seconds = atof(argv[1]);
  const uint64_t seed = argc > 2 ? strtoull(argv[2], nullptr, 0) : 1;
  std::mt19937_64 random(seed);
  std::vector<uint8_t> input;
  const auto start = std::chrono::steady_clock::now();
  uint64_t cases = 0;
  for (;;) {
    input.resize(NextSize(random));
    for (uint8_t &byte : input) byte = static_cast<uint8_t>(random());
    LLVMFuzzerTestOneInput(input.data(), input.size());
    ++cases;
    if (cases % 256 != 0) continue;
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    if (elapsed.count() >= seconds) break;
  }
  printf("%s: %llu cases in %.0f s from seed %llu, no finding\n", QVZ_SEEDED_TARGET,
         static_cast<unsigned long long>(cases), seconds, static_cast<unsigned long long>(seed));
  return 0;
}
