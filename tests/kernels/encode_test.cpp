// Every Base64 kernel encodes exactly as the reference: every length up to a few hundred at
// every start offset, every break position up to 80 with break strings of one to five bytes,
// and in slices that carry the line state. Inputs and outputs are heap blocks of exactly the
// size the encoder may touch, so that AddressSanitizer sees any access past them.
#include <gtest/gtest.h>
#include <stdint.h>

#include <random>
#include <string>
#include <vector>

#include "codecs/base64_block.h"
#include "codecs/base64_kernels.h"
#include "tests/kernels/kernel_support.h"

namespace {

using Bytes = std::string;

using kernel_support::Encoded;
using kernel_support::EncodeInto;
using kernel_support::KernelName;
using kernel_support::RandomBytes;

// Reference first, to learn the exact output size; then the kernel into a block of that size.
void ExpectSameSlice(const CodecKernel &kernel, const Bytes &bytes, size_t offset,
                     int64_t breakposition, const Bytes &brk, int64_t lineChars,
                     const std::string &what) {
  const int64_t length = static_cast<int64_t>(bytes.size());
  const int64_t bound = 4 * (length / 3 + 2) + static_cast<int64_t>(brk.size()) * (length / 3 + 2);
  const Encoded expected =
      EncodeInto(encode64_slice_reference, bytes, bound, breakposition, brk, lineChars);
  const Encoded actual =
      EncodeInto(kernel.encodeSlice, bytes, static_cast<int64_t>(expected.text.size()),
                 breakposition, brk, lineChars, offset);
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
      ExpectSameSlice(kernel(), bytes, offset, 0, "", 0,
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
        ExpectSameSlice(kernel(), bytes, length % 7, breakposition, brk, 0,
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
  for (const Bytes &brk :
       {Bytes(16, '.'), Bytes(17, ','), Bytes(40, '\n'), Bytes(64, ':'), Bytes(65, ';')}) {
    for (int64_t breakposition : {1, 5, 76, 200}) {
      ExpectSameSlice(kernel(), bytes, 0, breakposition, brk, 0, "long break");
    }
  }
  for (int64_t breakposition : {int64_t{0}, int64_t{-1}, int64_t{-76}, INT64_MIN}) {
    ExpectSameSlice(kernel(), bytes, 0, breakposition, "\r\n", 0, "no breaking");
  }
  ExpectSameSlice(kernel(), bytes, 0, 76, "", 0, "empty break string");
  ExpectSameSlice(kernel(), bytes, 0, INT64_MAX, "\r\n", 0, "line never full");
  ExpectSameSlice(kernel(), bytes, 0, INT64_MAX - 2, "\r\n", 3, "line never full");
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
        const Bytes slice = bytes.substr(at, n);
        const std::string what =
            "breakposition " + std::to_string(breakposition) + " slice at " + std::to_string(at);
        ExpectSameSlice(kernel(), slice, 0, breakposition, "\r\n", lineChars, what);
        const int64_t bound = 4 * (static_cast<int64_t>(n) / 3 + 2) * 2;
        lineChars =
            EncodeInto(encode64_slice_reference, slice, bound, breakposition, "\r\n", lineChars)
                .lineChars;
        at += n;
      }
    }
  }
  // A line state that is not a multiple of four, or past the break position.
  const Bytes first = bytes.substr(0, 600);
  for (int64_t lineChars : {1, 2, 3, 75, 76, 77, 1000}) {
    ExpectSameSlice(kernel(), first, 0, 76, "\r\n", lineChars, "odd line state");
  }
}

INSTANTIATE_TEST_SUITE_P(Kernels, KernelEncodeTest, kernel_support::EveryKernel(), KernelName);

}  // namespace
