// Shared by the Base64 kernel tests: random data, heap blocks that end exactly where their
// data ends (so that AddressSanitizer sees any read past it), and the name of each kernel for
// the test instances.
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

inline std::string KernelName(const testing::TestParamInfo<int> &info) {
  return Base64KernelAt(info.param).name;
}

}  // namespace kernel_support
