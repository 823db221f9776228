// Every Base64 kernel encodes exactly as the reference: every length up to a few hundred at
// every start offset, every break position up to 80 with break strings of one to five bytes,
// and in slices that carry the line state. Inputs and outputs are heap blocks of exactly the
// size the encoder may touch, so that AddressSanitizer sees any access past them.
#include <gtest/gtest.h>
#include <stdint.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "codecs/base64_block.h"
#include "codecs/base64_kernels.h"
#include "tests/kernel_support.h"

namespace {

using Bytes = std::string;

using kernel_support::KernelName;
using kernel_support::Placed;
using kernel_support::RandomBytes;

Placed Place(const Bytes &bytes, size_t offset) {
  return kernel_support::Place(bytes, offset, 0x5A);
}

struct Encoded {
  Bytes text;
  int64_t lineChars;
};

// One slice through `kernel` into an output block of `size` bytes.
Encoded EncodeSliceInto(const Base64Kernel &kernel, const unsigned char *in, int64_t length,
                        int64_t breakposition, const Bytes &brk, int64_t lineChars, int64_t size) {
  auto brkCopy = Place(brk, 0);
  auto out = std::make_unique<unsigned char[]>(size > 0 ? size : 1);
  Base64EncodeState state;
  state.lineChars = lineChars;
  const int64_t written = kernel.encodeSlice(in, out.get(), length, breakposition, brkCopy.data,
                                             static_cast<int64_t>(brk.size()), &state);
  EXPECT_LE(written, size);
  return {Bytes(reinterpret_cast<char *>(out.get()), written > 0 ? written : 0), state.lineChars};
}

// Reference first, to learn the exact output size; then the kernel into a block of that size.
void ExpectSameSlice(const Base64Kernel &kernel, const unsigned char *in, int64_t length,
                     int64_t breakposition, const Bytes &brk, int64_t lineChars,
                     const std::string &what) {
  const int64_t bound = 4 * (length / 3 + 2) + static_cast<int64_t>(brk.size()) * (length / 3 + 2);
  const Encoded expected =
      EncodeSliceInto(kReferenceBase64Kernel, in, length, breakposition, brk, lineChars, bound);
  const Encoded actual = EncodeSliceInto(kernel, in, length, breakposition, brk, lineChars,
                                         static_cast<int64_t>(expected.text.size()));
  ASSERT_EQ(actual.text, expected.text) << what;
  if (lineChars == 0) {
    ASSERT_EQ(Base64EncodedLength(length, breakposition, static_cast<int64_t>(brk.size())),
              static_cast<int64_t>(expected.text.size()))
        << what;
  }
  ASSERT_EQ(actual.lineChars, expected.lineChars) << what;
}

class KernelEncodeTest : public kernel_support::EveryKernelTest {};

TEST_P(KernelEncodeTest, EveryLengthAtEveryOffsetOnOneLine) {
  std::mt19937 rng(1);
  for (size_t length = 0; length <= 300; ++length) {
    const Bytes bytes = RandomBytes(&rng, length);
    for (size_t offset = 0; offset < 32; ++offset) {
      const Placed in = Place(bytes, offset);
      ExpectSameSlice(kernel(), in.data, static_cast<int64_t>(length), 0, "", 0,
                      "length " + std::to_string(length) + " offset " + std::to_string(offset));
    }
  }
}

// Break positions 1 to 80 (lines of 4 to 80 characters, the last partial or full), break
// strings of one to five bytes, lengths around several lines.
TEST_P(KernelEncodeTest, EveryBreakPositionAndBreakLength) {
  std::mt19937 rng(2);
  const Bytes breaks[] = {"\n", "\r\n", "\r\n\t", "-=-=", Bytes("\x80\r\n\xFF\x00", 5)};
  for (int64_t breakposition = 1; breakposition <= 80; ++breakposition) {
    for (const Bytes &brk : breaks) {
      for (size_t length : {1, 2, 3, 20, 57, 58, 59, 60, 100, 171, 240, 241, 242, 243, 400}) {
        const Bytes bytes = RandomBytes(&rng, length);
        const Placed in = Place(bytes, length % 7);
        ExpectSameSlice(kernel(), in.data, static_cast<int64_t>(length), breakposition, brk, 0,
                        "breakposition " + std::to_string(breakposition) + " break length " +
                            std::to_string(brk.size()) + " length " + std::to_string(length));
      }
    }
  }
}

// The five-byte break string above includes a zero byte and bytes of 128 or more, copied as
// they are; break strings longer than a vector store take the other path.
TEST_P(KernelEncodeTest, LongBreakStringsAndNoBreaking) {
  std::mt19937 rng(3);
  const Bytes bytes = RandomBytes(&rng, 500);
  const Placed in = Place(bytes, 0);
  for (const Bytes &brk : {Bytes(16, '.'), Bytes(17, ','), Bytes(40, '\n')}) {
    for (int64_t breakposition : {1, 5, 76, 200}) {
      ExpectSameSlice(kernel(), in.data, 500, breakposition, brk, 0, "long break");
    }
  }
  for (int64_t breakposition : {int64_t{0}, int64_t{-1}, int64_t{-76}, INT64_MIN}) {
    ExpectSameSlice(kernel(), in.data, 500, breakposition, "\r\n", 0, "no breaking");
  }
  ExpectSameSlice(kernel(), in.data, 500, 76, "", 0, "empty break string");
  ExpectSameSlice(kernel(), in.data, 500, INT64_MAX, "\r\n", 0, "line never full");
  ExpectSameSlice(kernel(), in.data, 500, INT64_MAX - 2, "\r\n", 3, "line never full");
}

// Slices of a multiple of three bytes carry the line state from one call to the next, as the
// class methods use them; the line state may start anywhere on a line.
TEST_P(KernelEncodeTest, SlicesCarryTheLineState) {
  std::mt19937 rng(4);
  const Bytes bytes = RandomBytes(&rng, 3000);
  for (int64_t breakposition : {1, 4, 7, 64, 76, 80}) {
    for (int64_t sliceGroups : {1, 7, 8, 19, 33, 100}) {
      int64_t lineChars = 0;
      for (size_t at = 0; at < bytes.size();) {
        const size_t n = std::min(static_cast<size_t>(3 * sliceGroups), bytes.size() - at);
        const Placed in = Place(bytes.substr(at, n), 0);
        const std::string what =
            "breakposition " + std::to_string(breakposition) + " slice at " + std::to_string(at);
        ExpectSameSlice(kernel(), in.data, static_cast<int64_t>(n), breakposition, "\r\n",
                        lineChars, what);
        const int64_t bound = 4 * (static_cast<int64_t>(n) / 3 + 2) * 2;
        lineChars = EncodeSliceInto(kReferenceBase64Kernel, in.data, static_cast<int64_t>(n),
                                    breakposition, "\r\n", lineChars, bound)
                        .lineChars;
        at += n;
      }
    }
  }
  // A line state that is not a multiple of four, or past the break position.
  const Placed in = Place(bytes.substr(0, 600), 0);
  for (int64_t lineChars : {1, 2, 3, 75, 76, 77, 1000}) {
    ExpectSameSlice(kernel(), in.data, 600, 76, "\r\n", lineChars, "odd line state");
  }
}

INSTANTIATE_TEST_SUITE_P(Kernels, KernelEncodeTest, kernel_support::EveryKernel(), KernelName);

}  // namespace
