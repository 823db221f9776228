// Where each benchmark belongs in the ratio tables printed after the runs: a table, a row and
// a column, and the input size whose memcpy is its baseline.
#pragma once

#include <benchmark/benchmark.h>
#include <stdint.h>

#include <functional>
#include <string>

namespace bench {

struct Placement {
  std::string table;   // "Kernels and peers", "Whole path"
  std::string row;     // "encode, one line, 64 KiB"
  std::string column;  // "avx2", "OpenSSL", "call"
  int64_t size = 0;    // input bytes; the memcpy of this many bytes is the baseline
  // For the whole path: the name of the kernel benchmark of the same work, to show what
  // the call costs beyond it. Empty when there is none.
  std::string kernelBenchmark;
  // The cell shows nanoseconds per call (`size` bytes a call) rather than a ratio.
  bool perCall = false;
  // When not zero, the cell shows GB/s, the ratio to memcpy and the core clock's cycles per
  // block of this many input bytes.
  int64_t blockBytes = 0;
};

using BenchmarkBody = std::function<void(benchmark::State &)>;

// Registers a benchmark under `name` and notes where its result goes; one with an empty
// table is only measured (as the kernel of another's cell).
void Register(const std::string &name, const Placement &placement, BenchmarkBody body);

// One more place in the tables for a benchmark registered already.
void PlaceAlso(const std::string &name, const Placement &placement);

// The core clock in cycles per second, for the cycles per block; 0 where it is not known.
void SetCoreClock(double hz);

// memcpy of `size` bytes; the best of its placements is the baseline of that size.
void RegisterBaseline(const std::string &name, int64_t size, BenchmarkBody body);

// Filled by the reporter as runs finish: input bytes per second of each benchmark.
void RecordRate(const std::string &name, double bytesPerSecond);

// The ratio tables, as Markdown, of whatever ran.
std::string RatioTables();

}  // namespace bench
