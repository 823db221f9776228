// Every URL-safe Base64 kernel codes exactly as the URL-safe reference, and the URL-safe
// reference is the standard one with "-" and "_" for "+" and "/": on one line and wrapped,
// every length at every offset, every limit and resumed steps, in exact-size buffers. Its
// decoder takes both alphabets.
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <random>
#include <string>

#include "codecs/base64_block.h"
#include "codecs/base64_kernels.h"
#include "tests/kernels/kernel_support.h"

namespace {

using namespace kernel_support;

Bytes Swapped(Bytes text, char a, char forA, char b, char forB) {
  for (char &c : text) c = c == a ? forA : c == b ? forB : c;
  return text;
}

// Text of both alphabets with foreign characters, "=" and line ends mixed in at `foreign`
// percent; wrapped into lines of `lineLength` with `lineEnd` when lineLength is not 0.
Bytes MixedText(std::mt19937 *rng, size_t n, int foreign, size_t lineLength = 0,
                const Bytes &lineEnd = "") {
  static const char kAlphabets[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/-_";
  static const char kForeign[] = {' ', '\r', '\n', '=', '.', '@', '`', '\x80', '\xff', '\t', 0};
  Bytes text;
  for (size_t i = 0; i < n; ++i) {
    if (lineLength && i > 0 && i % lineLength == 0) text += lineEnd;
    text += static_cast<int>((*rng)() % 100) < foreign ? kForeign[(*rng)() % sizeof kForeign]
                                                       : kAlphabets[(*rng)() % 66];
  }
  return text;
}

// The URL-safe reference is the standard reference with the two characters swapped, both ways.
TEST(UrlReference, IsTheStandardReferenceWithTheUrlCharacters) {
  std::mt19937 rng(30);
  for (size_t length = 0; length <= 200; ++length) {
    const Bytes bytes = RandomBytes(&rng, length);
    for (int64_t breakposition : {0, 4, 76}) {
      const Bytes standard = Encode(encode64_slice_reference, bytes, breakposition, "\r\n");
      EXPECT_EQ(Encode(encode64url_slice_reference, bytes, breakposition, "\r\n"),
                Swapped(standard, '+', '-', '/', '_'));
    }
    for (int foreign : {0, 10, 40}) {
      const Bytes text = MixedText(&rng, length, foreign);
      const Placed url = kernel_support::Place(text);
      const Placed standard = kernel_support::Place(Swapped(text, '-', '+', '_', '/'));
      const int64_t n = static_cast<int64_t>(length);
      EXPECT_EQ(Decode(decode64url_until_reference, url, n, n),
                Decode(decode64_until_reference, standard, n, n))
          << "length " << length;
    }
  }
}

class KernelUrlTest : public kernel_support::EveryKernelTest {};

TEST_P(KernelUrlTest, EncodesAsTheReference) {
  std::mt19937 rng(31);
  for (size_t length = 0; length <= 300; ++length) {
    const Bytes bytes = RandomBytes(&rng, length);
    const Bytes expected = Encode(encode64url_slice_reference, bytes);
    for (size_t offset = 0; offset < 32; ++offset) {
      ASSERT_EQ(Encode(kernel().encodeSliceUrl, bytes, 0, "", offset), expected)
          << "length " << length << " offset " << offset;
    }
  }
  const Bytes bytes = RandomBytes(&rng, 400);
  for (int64_t breakposition = 1; breakposition <= 80; ++breakposition) {
    for (const Bytes &brk : {Bytes("\r\n"), Bytes("\n"), Bytes("+/"), Bytes(20, '-')}) {
      for (size_t length : {57, 58, 171, 400}) {
        const Bytes part = bytes.substr(0, length);
        ASSERT_EQ(Encode(kernel().encodeSliceUrl, part, breakposition, brk, length % 5),
                  Encode(encode64url_slice_reference, part, breakposition, brk))
            << "breakposition " << breakposition << " length " << length;
      }
    }
  }
}

TEST_P(KernelUrlTest, DecodesAsTheReference) {
  std::mt19937 rng(32);
  for (int foreign : {0, 2, 30}) {
    for (size_t length = 0; length <= 300; ++length) {
      const Bytes text = MixedText(&rng, length, foreign);
      const int64_t n = static_cast<int64_t>(length);
      for (size_t offset = 0; offset < 32; offset += 3) {
        const Placed in = kernel_support::Place(text, offset, 'Q');
        ASSERT_EQ(Decode(kernel().decodeUntilUrl, in, n, n),
                  Decode(decode64url_until_reference, in, n, n))
            << "foreign " << foreign << " length " << length << " offset " << offset;
      }
    }
  }
}

// Wrapped text of both alphabets, line ends of every usual kind, every limit and the steps of
// the class decoder.
TEST_P(KernelUrlTest, DecodesWrappedTextAtEveryLimit) {
  std::mt19937 rng(33);
  const struct {
    size_t lineLength;
    Bytes lineEnd;
  } wraps[] = {{76, "\r\n"}, {76, "\n"}, {64, "\n"}, {72, "\r\n"}, {100, "\n"}, {75, "\r\n"}};
  for (const auto &wrap : wraps) {
    const Bytes text = MixedText(&rng, 700, 0, wrap.lineLength, wrap.lineEnd);
    const Placed in = kernel_support::Place(text);
    const int64_t n = static_cast<int64_t>(text.size());
    for (int64_t limit = 0; limit <= n + 1; limit += 7) {
      ASSERT_EQ(Decode(kernel().decodeUntilUrl, in, n, limit),
                Decode(decode64url_until_reference, in, n, limit))
          << "line " << wrap.lineLength << " limit " << limit;
    }
    Decoded mine{"", {}}, theirs{"", {}};
    for (int64_t limit = 33; !theirs.cursor.ended && limit <= n + 33; limit += 33) {
      mine = Decode(kernel().decodeUntilUrl, in, n, limit, mine.cursor, mine.bytes);
      theirs = Decode(decode64url_until_reference, in, n, limit, theirs.cursor, theirs.bytes);
      ASSERT_EQ(mine, theirs) << "line " << wrap.lineLength << " limit " << limit;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Kernels, KernelUrlTest, kernel_support::EveryKernel(), KernelName);

}  // namespace
