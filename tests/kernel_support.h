// Shared by the Base64 kernel tests: random data, heap blocks that end exactly where their
// data ends (so that AddressSanitizer sees any read past it), and a fixture that runs its
// tests once per kernel built in, named after the kernel.
#pragma once

#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <random>
#include <string>

#include "codecs/base64_kernels.h"

namespace kernel_support {

inline std::string RandomBytes(std::mt19937 *rng, size_t n) {
  std::string bytes(n, '\0');
  for (char &c : bytes) c = static_cast<char>((*rng)() & 0xFF);
  return bytes;
}

struct Placed {
  std::unique_ptr<unsigned char[]> block;
  const unsigned char *data;
};

// `bytes` placed `offset` bytes into a heap block that ends right after them; the bytes
// before them are `fill`.
inline Placed Place(const std::string &bytes, size_t offset = 0, unsigned char fill = 0) {
  Placed placed{std::make_unique<unsigned char[]>(offset + bytes.size() + (bytes.empty() ? 1 : 0)),
                nullptr};
  memset(placed.block.get(), fill, offset);
  memcpy(placed.block.get() + offset, bytes.data(), bytes.size());
  placed.data = placed.block.get() + offset;
  return placed;
}

// A test instance per kernel built in. One this machine cannot run is skipped by name, so
// that a run on an older CPU shows what it left out.
class EveryKernelTest : public testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    const Base64BuiltKernel built = Base64BuiltKernelAt(GetParam());
    if (!built.runnable)
      GTEST_SKIP() << "this CPU cannot run the " << built.kernel->name << " kernel";
  }
  const Base64Kernel &kernel() const { return *Base64BuiltKernelAt(GetParam()).kernel; }
};

inline auto EveryKernel() { return testing::Range(0, Base64BuiltKernelCount()); }

inline std::string KernelName(const testing::TestParamInfo<int> &info) {
  return Base64BuiltKernelAt(info.param).kernel->name;
}

}  // namespace kernel_support
