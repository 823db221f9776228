// Shared by the Base64 kernel tests: random data, heap blocks that end exactly where their
// data ends (so that AddressSanitizer sees any read past it), and a fixture that runs its
// tests once per kernel built in, named after the kernel.
#pragma once

#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <ostream>
#include <random>
#include <string>

#include "codecs/base64_block.h"
#include "codecs/base64_kernels.h"

namespace kernel_support {

inline std::string RandomBytes(std::mt19937 *rng, size_t n) {
  std::string bytes(n, '\0');
  for (char &c : bytes) c = static_cast<char>((*rng)() & 0xFF);
  return bytes;
}

// The reference encoder's text of `data`, with a line end after every `breakposition`
// characters (none for 0).
inline std::string ReferenceText(const std::string &data, int64_t breakposition = 0,
                                 const std::string &lineEnd = "") {
  const int64_t size = Base64EncodedLength(static_cast<int64_t>(data.size()), breakposition,
                                           static_cast<int64_t>(lineEnd.size()));
  std::string text(static_cast<size_t>(size), '\0');
  Base64EncodeState state;
  encode64_slice_reference(reinterpret_cast<const unsigned char *>(data.data()),
                           reinterpret_cast<unsigned char *>(text.data()),
                           static_cast<int64_t>(data.size()), breakposition,
                           reinterpret_cast<const unsigned char *>(lineEnd.data()),
                           static_cast<int64_t>(lineEnd.size()), &state);
  return text;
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

// What a resumable decoder left: its bytes and its cursor.
struct Decoded {
  std::string bytes;
  Base64DecodeCursor cursor;
  bool operator==(const Decoded &o) const {
    return bytes == o.bytes && cursor.position == o.cursor.position &&
           cursor.written == o.cursor.written && cursor.ended == o.cursor.ended;
  }
};

inline std::ostream &operator<<(std::ostream &os, const Decoded &d) {
  return os << "{position " << d.cursor.position << ", written " << d.cursor.written << ", ended "
            << d.cursor.ended << "}";
}

// A byte that no coder writes by chance where a test looks for writes past a count.
constexpr unsigned char kUntouched = 0xA5;

// From `cursor` into a block of exactly ceil(3n / 4) bytes, after `before`; a write past the
// count fails the test.
inline Decoded Decode(DecodeUntilFunction decode, const Placed &in, int64_t length, int64_t limit,
                      Base64DecodeCursor cursor = {}, const std::string &before = "") {
  const size_t size = length > 0 ? (3 * static_cast<size_t>(length) + 3) / 4 : 0;
  auto out = std::make_unique<unsigned char[]>(size + 1);
  memset(out.get(), kUntouched, size + 1);
  memcpy(out.get(), before.data(), before.size());
  decode(in.data, out.get(), length, limit, &cursor);
  for (size_t i = static_cast<size_t>(cursor.written); i <= size; ++i) {
    if (out[i] != kUntouched) {
      ADD_FAILURE() << "wrote at " << i << " past its count " << cursor.written;
      break;
    }
  }
  return {std::string(reinterpret_cast<char *>(out.get()), cursor.written), cursor};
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
