// The Base64 block codec: the format's edge cases, the output-length arithmetic, reading
// strictly within the input, and the resumable forms. Every kernel this machine can run is
// checked, the reference first.
#include <gtest/gtest.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "codecs/base64_block.h"
#include "codecs/base64_kernels.h"
#include "tests/kernels/kernel_support.h"

namespace {

using Bytes = std::string;
using kernel_support::Encode;
using kernel_support::KernelName;
using kernel_support::Place;

const unsigned char *U(const Bytes &s) { return reinterpret_cast<const unsigned char *>(s.data()); }

Bytes DecodeWith(const CodecKernel &kernel, const Bytes &in) {
  const int64_t length = static_cast<int64_t>(in.size());
  const kernel_support::Decoded decoded =
      kernel_support::Decode(kernel.decodeUntil, Place(in), length, length);
  EXPECT_TRUE(decoded.cursor.ended);
  return decoded.bytes;
}

class Base64BlockTest : public kernel_support::EveryKernelTest {};

INSTANTIATE_TEST_SUITE_P(Kernels, Base64BlockTest, kernel_support::EveryKernel(), KernelName);

struct EncodeCase {
  Bytes in;
  int64_t breakposition;
  Bytes brk;
  Bytes expected;
};

TEST_P(Base64BlockTest, EncodesGroupsPaddingAndLineBreaks) {
  const Bytes b57(57, 'x'), b58(58, 'x');
  const Bytes line76 = Encode(encode64_slice_reference, b57, 0, "");
  ASSERT_EQ(line76.size(), 76u);
  const EncodeCase cases[] = {
      {"", 0, "", ""},
      {"", 4, "\r\n", ""},
      {"abc", 0, "", "YWJj"},
      {"a", 0, "", "YQ=="},
      {"ab", 0, "", "YWI="},
      {"\xFB\xFF\xBF", 0, "", "+/+/"},
      {Bytes(3, '\0'), 0, "", "AAAA"},
      {"\xFF\xFF\xFF", 0, "", "////"},
      // Lines of 4 * ceil(breakposition / 4) characters, the break after every full line.
      {"abcabc", 4, "\r\n", "YWJj\r\nYWJj\r\n"},
      {"abcabc", 1, "\r\n", "YWJj\r\nYWJj\r\n"},
      {"abcabc", 5, "\r\n", "YWJjYWJj\r\n"},
      {"abcabc", 8, "\r\n", "YWJjYWJj\r\n"},
      {"abcabca", 8, "\r\n", "YWJjYWJj\r\nYQ=="},
      {"abcabc", 9, "\r\n", "YWJjYWJj"},
      // Line breaking needs both a positive position and a break string.
      {"abcabc", 4, "", "YWJjYWJj"},
      {"abcabc", 0, "\r\n", "YWJjYWJj"},
      {"abcabc", -5, "\r\n", "YWJjYWJj"},
      {"abcabc", INT64_MIN, "\r\n", "YWJjYWJj"},
      {"abcabc", INT64_MAX, "\r\n", "YWJjYWJj"},
      // The counter is tested after the last group too.
      {"a", 1, "\r\n", "YQ==\r\n"},
      {"ab", 4, "|", "YWI=|"},
      // The break string is copied byte for byte, whatever it holds.
      {"abcabc", 4, Bytes("\0\xE9+", 3), Bytes("YWJj\0\xE9+YWJj\0\xE9+", 14)},
      {b57, 76, "\r\n", line76 + "\r\n"},
      {b58, 76, "\r\n", line76 + "\r\neA=="},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(Encode(kernel().encodeSlice, c.in, c.breakposition, c.brk), c.expected)
        << "input " << testing::PrintToString(c.in) << " breakposition " << c.breakposition
        << " break " << testing::PrintToString(c.brk);
  }
}

TEST_P(Base64BlockTest, DecodesWithItsTolerance) {
  const struct {
    Bytes in, expected;
  } cases[] = {
      {"", ""},
      {"YWJj", "abc"},
      {"YQ", "a"},
      {"YQ==", "a"},
      {"YWI", "ab"},
      {"YWI=", "ab"},
      {"YR", "a"},  // the low bits of a partial group are dropped without a test
      {"Y W J j", "abc"},
      {"QUJD\r\nRA==", "ABCD"},
      {"YWJj\r\n", "abc"},
      {"////", "\xFF\xFF\xFF"},
      {"+/+/", "\xFB\xFF\xBF"},
      // "=" is skipped in the first and second place, and ends decoding in the third or
      // fourth, whatever follows.
      {"QQ==QUJD", "A"},
      {"=QUJD", "ABC"},
      {"Q=UJD", "ABC"},
      {"QU=JD", "A"},
      {"QUJ=D", "AB"},
      {"====YWJj", "abc"},
      {"QUI\r\n=", "AB"},
      {"QU\r\n==", "A"},
      {"QU\r\n=QUJD", "A"},
      {"YWJj=QUJD", "abcABC"},
      // Foreign characters anywhere: spaces, line ends, the URL-safe alphabet, high bytes.
      {"-_\xC3\xA9 Y\tW\x80J\xFFj", "abc"},
      {",.:;<>?@[\\]^_`{|}~", ""},
      {"Q", ""},
      {"@@@", ""},
      {"QUJDR", "ABC"},
      {"QUJDRA", "ABCD"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(DecodeWith(kernel(), c.in), c.expected) << testing::PrintToString(c.in);
  }
}

// A lone character at the end of an exact-size buffer: the decoder must not look past it
// for the rest of its group (AddressSanitizer reports any such read).
TEST_P(Base64BlockTest, NeverReadsAtOrBeyondTheLength) {
  for (const Bytes in : {"Q", "QU", "QUJ", "QUJDQ", "Q\r", "QU\r\n", "QUJ "}) {
    const auto input = Place(in);
    unsigned char out[8] = {};
    Base64DecodeCursor cursor;
    kernel().decodeUntil(input.data, out, static_cast<int64_t>(in.size()),
                         static_cast<int64_t>(in.size()), &cursor);
    EXPECT_TRUE(cursor.ended);
  }
  // A zero length reads nothing, even through a null pointer.
  Base64DecodeCursor cursor;
  kernel().decodeUntil(nullptr, nullptr, 0, 0, &cursor);
  EXPECT_TRUE(cursor.ended);
  EXPECT_EQ(cursor.written, 0);
  Base64EncodeState state;
  EXPECT_EQ(kernel().encodeSlice(nullptr, nullptr, 0, 4, nullptr, 0, &state), 0);
  EXPECT_EQ(kernel().encodeSlice(nullptr, nullptr, -3, 4, nullptr, 0, &state), 0);
}

TEST_P(Base64BlockTest, RoundTripsEveryByteAndLength) {
  Bytes all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  for (size_t n = 0; n <= all.size(); n += (n < 16 ? 1 : 37)) {
    const Bytes in = all.substr(all.size() - n);
    EXPECT_EQ(DecodeWith(kernel(), Encode(kernel().encodeSlice, in, 0, "")), in) << n;
    EXPECT_EQ(DecodeWith(kernel(), Encode(kernel().encodeSlice, in, 7, "\r\n")), in) << n;
  }
}

// Encoding in slices of whole groups gives the one-call text, line breaks included.
TEST_P(Base64BlockTest, EncodingInSlicesMatchesOneCall) {
  Bytes in;
  for (int i = 0; i < 100; ++i) in += static_cast<char>(i * 37 + 11);
  for (const int64_t breakposition : {0, 4, 10, 76}) {
    const Bytes whole = Encode(kernel().encodeSlice, in, breakposition, "\r\n");
    for (int64_t slice = 3; slice <= static_cast<int64_t>(in.size()) + 3; slice += 3) {
      EXPECT_EQ(kernel_support::EncodeInSlices(kernel().encodeSlice, in, breakposition, "\r\n",
                                               [&] { return slice; }),
                whole)
          << "slice " << slice << " bp " << breakposition;
    }
  }
}

// Decoding up to any first limit and then to the end gives the one-call bytes, and the
// cursor stops at the start of a group: where the previous group ended.
TEST_P(Base64BlockTest, DecodingToAnyLimitResumes) {
  for (const Bytes &in : {Bytes("QUJD\r\nRE VG\r\nRw==\r\n"), Bytes("  QUJDREVGR0hJ  SktM"),
                          Bytes("QUJDRE=VG"), Bytes("=Q=UJDRE\xFFVG")}) {
    const Bytes whole = DecodeWith(kernel(), in);
    const int64_t length = static_cast<int64_t>(in.size());
    for (int64_t limit = 0; limit <= length; ++limit) {
      Bytes out(in.size() + 4, '\0');
      auto *o = reinterpret_cast<unsigned char *>(out.data());
      Base64DecodeCursor cursor;
      kernel().decodeUntil(U(in), o, length, limit, &cursor);
      EXPECT_TRUE(cursor.ended || cursor.position >= limit) << limit;
      EXPECT_TRUE(cursor.ended || cursor.written % 3 == 0) << limit;
      kernel().decodeUntil(U(in), o, length, length, &cursor);
      EXPECT_TRUE(cursor.ended);
      EXPECT_EQ(out.substr(0, cursor.written), whole) << testing::PrintToString(in) << limit;
    }
  }
}

// Stepping one group at a time visits exactly the group starts: each call decodes the one
// group that starts at the cursor.
TEST_P(Base64BlockTest, GroupStartsIncludeSkippedCharacters) {
  const Bytes in = "QUJD\r\nREVG  R0hJ";
  std::vector<int64_t> starts;
  unsigned char out[16];
  Base64DecodeCursor cursor;
  while (!cursor.ended) {
    starts.push_back(cursor.position);
    kernel().decodeUntil(U(in), out, static_cast<int64_t>(in.size()), cursor.position + 1, &cursor);
  }
  EXPECT_EQ(starts, (std::vector<int64_t>{0, 4, 10}));
  EXPECT_EQ(Bytes(reinterpret_cast<char *>(out), cursor.written), "ABCDEFGHI");
}

// The whole-buffer forms start from a fresh line and cursor on every call.
TEST(Base64Block, WholeBufferFormsKeepNoState) {
  unsigned char out[16];
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(encode64(U("abcabca"), out, 7, 8, U("\r\n"), 2), 14);
    EXPECT_EQ(Bytes(reinterpret_cast<char *>(out), 14), "YWJjYWJj\r\nYQ==");
    ASSERT_EQ(decode64(U("YWJjYQ"), out, 6), 4);
    EXPECT_EQ(Bytes(reinterpret_cast<char *>(out), 4), "abca");
  }
  EXPECT_EQ(decode64(U("YWJj"), out, -1), 0);
  EXPECT_EQ(encode64(U("abc"), out, -1, 0, nullptr, 0), 0);
}

TEST(Base64EncodedLength, FollowsTheFormula) {
  const struct {
    int64_t length, breakposition, breakLength, expected;
  } cases[] = {
      {0, 76, 2, 0},   {-1, 76, 2, 0},  {1, 0, 0, 4},      {3, 0, 2, 4},         {4, 0, 2, 8},
      {57, 76, 2, 78}, {58, 76, 2, 82}, {114, 76, 2, 156}, {6, 4, 2, 12},        {6, 5, 2, 10},
      {6, -5, 2, 8},   {6, 4, 0, 8},    {1, 1, 2, 6},      {6, INT64_MAX, 2, 8},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(Base64EncodedLength(c.length, c.breakposition, c.breakLength), c.expected)
        << c.length << " " << c.breakposition << " " << c.breakLength;
  }
}

TEST(Base64EncodedLength, IsMinusOneWhenTheSizeDoesNotFit) {
  // 4 * ceil(n / 3) fits exactly up to n = 3 * floor(INT64_MAX / 4).
  const int64_t largestGroups = INT64_MAX / 4;
  EXPECT_EQ(Base64EncodedLength(3 * largestGroups, 0, 0), 4 * largestGroups);
  EXPECT_EQ(Base64EncodedLength(3 * largestGroups + 1, 0, 0), -1);
  EXPECT_EQ(Base64EncodedLength(INT64_MAX, 0, 0), -1);
  EXPECT_EQ(Base64EncodedLength(INT64_MAX, 76, 2), -1);
  // The break strings alone overflow, or their sum with the characters does.
  EXPECT_EQ(Base64EncodedLength(3, 1, INT64_MAX), -1);
  EXPECT_EQ(Base64EncodedLength(6, 1, INT64_MAX / 2), -1);
  EXPECT_EQ(Base64EncodedLength(3, 1, INT64_MAX - 4), INT64_MAX);
  EXPECT_EQ(Base64EncodedLength(3 * largestGroups, 4, 1), -1);
  EXPECT_EQ(Base64EncodedLength(3 * 1000, 4, INT64_MAX / 1000), -1);
}

}  // namespace
