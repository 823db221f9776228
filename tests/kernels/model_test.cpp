// Every Base64 kernel against the independent model of the format, on a few thousand seeded
// random cases: one call into an exact-size block, then again in random slices of whole
// groups or up to random limits, resuming from where the last call stopped.
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <random>
#include <string>

#include "codecs/base64_block.h"
#include "codecs/base64_kernels.h"
#include "tests/base64_model.h"
#include "tests/kernels/kernel_support.h"

namespace {

using Bytes = std::string;
using kernel_support::Decode;
using kernel_support::Decoded;
using kernel_support::Encode;
using kernel_support::EncodeInSlices;
using kernel_support::Place;
using kernel_support::Placed;

using base64_model::kAlphabet;
using base64_model::ModelDecode;
using base64_model::ModelEncode;

class Random {
 public:
  explicit Random(uint64_t seed) : engine_(seed) {}
  int64_t Between(int64_t lo, int64_t hi) {
    return std::uniform_int_distribution<int64_t>(lo, hi)(engine_);
  }
  // Lengths mostly short, sometimes a few hundred bytes.
  size_t Length() {
    return static_cast<size_t>(Between(0, 3) == 0 ? Between(0, 400) : Between(0, 24));
  }
  char Byte() { return static_cast<char>(Between(0, 255)); }
  char Alphabetic() { return kAlphabet[Between(0, 63)]; }
  char HighByte() { return static_cast<char>(Between(128, 255)); }
  char OneOf(const char *choices) { return choices[Between(0, int64_t(strlen(choices)) - 1)]; }

  Bytes RandomBytes(size_t n) {
    Bytes b;
    for (size_t i = 0; i < n; ++i) b += Byte();
    return b;
  }

  Bytes BreakString() {
    Bytes b;
    const size_t n = static_cast<size_t>(Between(0, 4));
    for (size_t i = 0; i < n; ++i) {
      switch (Between(0, 3)) {
        case 0:
          b += OneOf("\r\n");
          break;
        case 1:
          b += ' ';
          break;
        case 2:
          b += Alphabetic();
          break;
        default:
          b += HighByte();
          break;
      }
    }
    return b;
  }

  // Decoder input: mostly alphabet characters, with "=", line ends, spaces, the URL-safe
  // characters and high bytes mixed in; "=" is rare enough that decoding often gets far.
  Bytes DecoderInput(size_t n) {
    Bytes b;
    for (size_t i = 0; i < n; ++i) {
      const int64_t pick = Between(0, 99);
      if (pick < 70)
        b += Alphabetic();
      else if (pick < 74)
        b += '=';
      else if (pick < 82)
        b += OneOf("\r\n");
      else if (pick < 88)
        b += ' ';
      else if (pick < 94)
        b += OneOf("-_");
      else
        b += HighByte();
    }
    return b;
  }

  // A proper encoding with foreign characters sprinkled in.
  Bytes NoisyEncoding() {
    const Bytes clean = ModelEncode(RandomBytes(Length()), 0, "");
    Bytes b;
    for (char c : clean) {
      if (Between(0, 9) == 0) b += OneOf("\r\n -_\x80\xff");
      b += c;
    }
    return b;
  }

 private:
  std::mt19937_64 engine_;
};

class Base64ModelTest : public kernel_support::EveryKernelTest {
 protected:
  // One call, then again in random slices of whole groups carrying the line state.
  void CheckEncode(Random &rng, const Bytes &in, int64_t breakposition, const Bytes &brk) {
    const Bytes expected = ModelEncode(in, breakposition, brk);
    const int64_t size = Base64EncodedLength(static_cast<int64_t>(in.size()), breakposition,
                                             static_cast<int64_t>(brk.size()));
    ASSERT_EQ(size, static_cast<int64_t>(expected.size()));
    ASSERT_EQ(Encode(kernel().encodeSlice, in, breakposition, brk), expected);
    ASSERT_EQ(EncodeInSlices(kernel().encodeSlice, in, breakposition, brk,
                             [&] { return 3 * rng.Between(1, 40); }),
              expected)
        << "in slices";
  }

  // One call, then again up to random limits, resuming from the cursor.
  void CheckDecode(Random &rng, const Bytes &in) {
    const Bytes expected = ModelDecode(in);
    const int64_t length = static_cast<int64_t>(in.size());
    const Placed input = Place(in);

    const Decoded once = Decode(kernel().decodeUntil, input, length, length);
    ASSERT_TRUE(once.cursor.ended);
    ASSERT_EQ(once.bytes, expected);

    Decoded stepped{"", {}};
    while (!stepped.cursor.ended) {
      const int64_t before = stepped.cursor.position;
      const int64_t limit = std::min(length, before + rng.Between(0, 64));
      stepped = Decode(kernel().decodeUntil, input, length, limit, stepped.cursor, stepped.bytes);
      ASSERT_TRUE(stepped.cursor.ended || stepped.cursor.position >= limit);
      if (limit == before) {
        ASSERT_TRUE(stepped.cursor.ended || stepped.cursor.position == before);
      }
      if (limit == length) {
        ASSERT_TRUE(stepped.cursor.ended);
      }
    }
    ASSERT_EQ(stepped.bytes, expected) << "to random limits";
  }
};

INSTANTIATE_TEST_SUITE_P(Kernels, Base64ModelTest, kernel_support::EveryKernel(),
                         kernel_support::KernelName);

TEST_P(Base64ModelTest, EncoderAgreesWithTheModel) {
  Random rng(0x51ED0001);
  for (int i = 0; i < 3000; ++i) {
    const Bytes in = rng.RandomBytes(rng.Length());
    const int64_t breakposition = rng.Between(-3, 100);
    const Bytes brk = rng.BreakString();
    SCOPED_TRACE(testing::Message() << "case " << i << " length " << in.size() << " breakposition "
                                    << breakposition << " break " << testing::PrintToString(brk));
    CheckEncode(rng, in, breakposition, brk);
    if (HasFatalFailure()) return;
  }
}

TEST_P(Base64ModelTest, DecoderAgreesWithTheModel) {
  Random rng(0x51ED0002);
  for (int i = 0; i < 3000; ++i) {
    const Bytes in = i % 2 ? rng.DecoderInput(rng.Length()) : rng.NoisyEncoding();
    SCOPED_TRACE(testing::Message() << "case " << i << " input " << testing::PrintToString(in));
    CheckDecode(rng, in);
    if (HasFatalFailure()) return;
  }
}

// What the encoder writes decodes back to the input when the break string holds no alphabet
// character and no "=".
TEST_P(Base64ModelTest, EncodedTextDecodesBack) {
  Random rng(0x51ED0003);
  for (int i = 0; i < 1000; ++i) {
    const Bytes in = rng.RandomBytes(rng.Length());
    Bytes brk;
    for (int64_t n = rng.Between(0, 3); n > 0; --n) brk += rng.OneOf("\r\n \t\x80");
    const int64_t breakposition = rng.Between(-3, 100);
    const Bytes text = ModelEncode(in, breakposition, brk);
    SCOPED_TRACE(testing::Message() << "case " << i);
    CheckDecode(rng, text);
    if (HasFatalFailure()) return;
    ASSERT_EQ(ModelDecode(text), in);
  }
}

}  // namespace
