// Every Base64 kernel decodes exactly as the reference: the same bytes, the same cursor
// (where the next group starts, bytes written, whether decoding ended) for every length up to
// a few hundred at every start offset, for clean text, text full of spaces, stray "=", line
// ends at every position, wrapped text and arbitrary bytes, and for every limit. Inputs end
// where their heap block ends; the output block holds exactly the most the decoder may write,
// and no kernel may touch a byte past it.
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "codecs/base64_block.h"
#include "codecs/base64_kernels.h"
#include "tests/kernels/kernel_support.h"

namespace {

using Bytes = std::string;

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// How often each kind of character appears in generated text, in percent; the rest is
// alphabet.
struct Mix {
  const char *name;
  int spaces;
  int lineEnds;
  int pads;
  int otherForeign;  // ",", "-", "@", "_", control codes, bytes of 128 or more
};

const Mix kMixes[] = {
    {"clean", 0, 0, 0, 0},          {"spaces", 30, 0, 0, 0},   {"stray pads", 0, 0, 3, 0},
    {"sparse foreign", 1, 1, 1, 1}, {"line ends", 0, 8, 0, 0}, {"dense foreign", 20, 10, 5, 20},
};

Bytes MakeText(std::mt19937 *rng, size_t n, const Mix &mix) {
  static const char kOther[] = {',', '-',    '.',  ':',  '@',    '[',    '_',    '`',
                                '{', '\x7f', '\0', '\t', '\x80', '\xff', '\xc3', '*'};
  Bytes text(n, 'A');
  for (char &c : text) {
    const int roll = static_cast<int>((*rng)() % 100);
    if (roll < mix.spaces) {
      c = ' ';
    } else if (roll < mix.spaces + mix.lineEnds) {
      c = (*rng)() % 2 ? '\n' : '\r';
    } else if (roll < mix.spaces + mix.lineEnds + mix.pads) {
      c = '=';
    } else if (roll < mix.spaces + mix.lineEnds + mix.pads + mix.otherForeign) {
      c = kOther[(*rng)() % sizeof kOther];
    } else {
      c = kAlphabet[(*rng)() % 64];
    }
  }
  return text;
}

using kernel_support::Decode;
using kernel_support::Decoded;
using kernel_support::KernelName;
using kernel_support::Placed;
using kernel_support::RandomBytes;

// `text` placed `offset` bytes into a heap block that ends right after it.
Placed Place(const Bytes &text, size_t offset) { return kernel_support::Place(text, offset, 'Q'); }

Decoded DecodeAll(DecodeUntilFunction decode, const Placed &in, int64_t length) {
  return Decode(decode, in, length, length);
}

class KernelDecodeTest : public kernel_support::EveryKernelTest {
 protected:
  void ExpectSame(const Bytes &text, size_t offset, const std::string &what) {
    const Placed in = Place(text, offset);
    const int64_t n = static_cast<int64_t>(text.size());
    ASSERT_EQ(DecodeAll(kernel().decodeUntil, in, n), DecodeAll(decode64_until_reference, in, n))
        << what;
  }
};

TEST_P(KernelDecodeTest, EveryLengthAtEveryOffset) {
  std::mt19937 rng(10);
  for (const Mix &mix : kMixes) {
    for (size_t length = 0; length <= 300; ++length) {
      const Bytes text = MakeText(&rng, length, mix);
      for (size_t offset = 0; offset < 32; ++offset) {
        ExpectSame(text, offset,
                   std::string(mix.name) + " length " + std::to_string(length) + " offset " +
                       std::to_string(offset));
      }
    }
  }
}

TEST_P(KernelDecodeTest, ArbitraryBytes) {
  std::mt19937 rng(11);
  for (size_t length = 0; length <= 400; ++length) {
    ExpectSame(RandomBytes(&rng, length), length % 32, "length " + std::to_string(length));
  }
}

// Line ends, spaces and "=" inserted at every position of valid text, padded or not: where a
// group's first or second character is sought they are skipped, in the third or fourth place
// "=" ends decoding.
TEST_P(KernelDecodeTest, InsertionAtEveryPosition) {
  std::mt19937 rng(12);
  const Bytes inserts[] = {"\r\n", "\n", " ", "=", "==", "\r\n=", "=\r\n", "\r\n\r\n  ", "-_"};
  for (size_t dataLength : {150, 151, 152}) {
    const Bytes data = RandomBytes(&rng, dataLength);
    const Bytes text = kernel_support::ReferenceText(data);
    for (const Bytes &insert : inserts) {
      for (size_t at = 0; at <= text.size(); ++at) {
        Bytes changed = text;
        changed.insert(at, insert);
        ExpectSame(changed, at % 3, "insert at " + std::to_string(at));
      }
    }
  }
}

// Wrapped text as encoders write it: the fast path must step over the line ends and still
// give back the data.
TEST_P(KernelDecodeTest, WrappedText) {
  std::mt19937 rng(13);
  struct Wrap {
    int64_t breakposition;
    Bytes brk;
  };
  const Wrap wraps[] = {{76, "\r\n"}, {76, "\n"},    {64, "\n"},       {4, "\r\n"},
                        {1, "\n"},    {72, " \r\n"}, {76, "\r\n\r\n"}, {200, "\n"}};
  for (const Wrap &wrap : wraps) {
    for (size_t dataLength = 0; dataLength <= 400; dataLength += 7) {
      const Bytes data = RandomBytes(&rng, dataLength);
      const Bytes text = kernel_support::ReferenceText(data, wrap.breakposition, wrap.brk);
      const int64_t size = static_cast<int64_t>(text.size());
      const Placed in = Place(text, 0);
      const Decoded decoded = DecodeAll(kernel().decodeUntil, in, size);
      ASSERT_EQ(decoded, DecodeAll(decode64_until_reference, in, size));
      ASSERT_EQ(decoded.bytes, data) << "breakposition " << wrap.breakposition;
    }
  }
}

// Every limit, from a fresh cursor and in steps that resume from the cursor each call left,
// as the class decoder does at its progress points.
TEST_P(KernelDecodeTest, EveryLimitAndResumedSteps) {
  std::mt19937 rng(14);
  for (const Mix &mix : kMixes) {
    for (size_t length : {0, 1, 5, 31, 32, 33, 64, 100, 157, 200}) {
      const Bytes text = MakeText(&rng, length, mix);
      const Placed in = Place(text, 0);
      const int64_t n = static_cast<int64_t>(length);
      for (int64_t limit = -1; limit <= n + 2; ++limit) {
        ASSERT_EQ(Decode(kernel().decodeUntil, in, n, limit),
                  Decode(decode64_until_reference, in, n, limit))
            << mix.name << " length " << length << " limit " << limit;
      }
      for (int64_t step : {1, 3, 4, 5, 16, 32, 33, 100}) {
        Decoded mine{"", {}};
        Decoded theirs{"", {}};
        for (int64_t limit = step; !theirs.cursor.ended && limit <= n + step; limit += step) {
          mine = Decode(kernel().decodeUntil, in, n, limit, mine.cursor, mine.bytes);
          theirs = Decode(decode64_until_reference, in, n, limit, theirs.cursor, theirs.bytes);
          ASSERT_EQ(mine, theirs) << mix.name << " length " << length << " step " << step
                                  << " limit " << limit;
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Kernels, KernelDecodeTest, kernel_support::EveryKernel(), KernelName);

}  // namespace
