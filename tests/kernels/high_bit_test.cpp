// Every Base64 kernel reports whether a byte it decoded is 0x80 or above, and the decoders' results
// are tagged from that report alone: 7-bit data must never be reported high, and one high byte
// anywhere must always be. Checked for both alphabets in every layout the vector decoders
// follow (one line, wrapped lines of the usual and of other widths, foreign characters inside
// blocks) and in resumed steps, as the class decoder takes them.
#include <gtest/gtest.h>
#include <stdint.h>

#include <random>
#include <string>

#include "codecs/base64_block.h"
#include "codecs/base64_kernels.h"
#include "tests/kernels/kernel_support.h"

namespace {

using Bytes = std::string;
using kernel_support::Decode;
using kernel_support::Decoded;
using kernel_support::KernelName;
using kernel_support::Placed;

// How the text of the data is laid out.
struct Layout {
  const char *name;
  int64_t breakposition;  // 0: one line
  const char *lineEnd;
  int64_t spaceEvery;  // a space after every this many characters, 0 for none
};

const Layout kLayouts[] = {
    {"one line", 0, "", 0},      {"76 CR LF", 76, "\r\n", 0},   {"64 LF", 64, "\n", 0},
    {"72 LF", 72, "\n", 0},      {"100 LF", 100, "\n", 0},      {"12 CR LF", 12, "\r\n", 0},
    {"space every 7", 0, "", 7}, {"space every 30", 0, "", 30},
};

Bytes TextOf(const Bytes &data, const Layout &layout, bool url) {
  const Bytes text =
      kernel_support::Encode(url ? encode64url_slice_reference : encode64_slice_reference, data,
                             layout.breakposition, layout.lineEnd);
  if (layout.spaceEvery == 0) return text;
  Bytes spaced;
  for (size_t i = 0; i < text.size(); ++i) {
    spaced += text[i];
    if ((i + 1) % static_cast<size_t>(layout.spaceEvery) == 0) spaced += ' ';
  }
  return spaced;
}

Bytes SevenBitBytes(std::mt19937 *rng, size_t n) {
  Bytes bytes(n, '\0');
  for (char &c : bytes) c = static_cast<char>((*rng)() & 0x7F);
  return bytes;
}

class KernelHighBitTest : public kernel_support::EveryKernelTest {
 protected:
  // Decodes the text of `data` in one call, with both alphabets; the bytes must come back and
  // the report must be `high`.
  void ExpectReport(const Bytes &data, const Layout &layout, bool high, const std::string &what) {
    for (const bool url : {false, true}) {
      const Bytes text = TextOf(data, layout, url);
      const Placed in = kernel_support::Place(text);
      const int64_t n = static_cast<int64_t>(text.size());
      const Decoded decoded =
          Decode(url ? kernel().decodeUntilUrl : kernel().decodeUntil, in, n, n);
      ASSERT_EQ(decoded.bytes, data) << layout.name << (url ? " url " : " ") << what;
      ASSERT_EQ(decoded.cursor.highBit, high) << layout.name << (url ? " url " : " ") << what;
    }
  }
};

// The payloads whose tags the functions' tests check, through every kernel.
TEST_P(KernelHighBitTest, SevenBitHighFirstHighLastAndEmpty) {
  std::mt19937 rng(30);
  const Bytes text = SevenBitBytes(&rng, 3000);
  Bytes first = text;
  first[0] = '\x80';
  Bytes last = text;
  last.back() = '\xFF';
  const struct {
    const char *name;
    Bytes data;
    bool high;
  } payloads[] = {
      {"empty", "", false},
      {"7-bit", text, false},
      {"all 0x7F", Bytes(3000, '\x7F'), false},
      {"high byte first", first, true},
      {"high byte last", last, true},
  };
  for (const auto &payload : payloads) {
    for (const Layout &layout : kLayouts)
      ExpectReport(payload.data, layout, payload.high, payload.name);
  }
}

// One byte 0x80 (only the top bit) at every place of data long enough for every vector path,
// the periods of 76- and 64-character lines among them.
TEST_P(KernelHighBitTest, OneHighByteAtEveryPlace) {
  std::mt19937 rng(31);
  for (const Layout &layout : kLayouts) {
    for (const size_t length : {1, 2, 3, 47, 48, 49, 1100}) {
      const Bytes clean = SevenBitBytes(&rng, length);
      ExpectReport(clean, layout, false, "length " + std::to_string(length));
      for (size_t at = 0; at < length; ++at) {
        Bytes data = clean;
        data[at] = '\x80';
        ExpectReport(data, layout, true,
                     "length " + std::to_string(length) + " high byte at " + std::to_string(at));
      }
    }
  }
}

// In steps that resume from the cursor, the report of an earlier step stays, and a step after
// a 7-bit one reports only what it decodes.
TEST_P(KernelHighBitTest, ResumedStepsKeepTheReport) {
  std::mt19937 rng(32);
  const Bytes clean = SevenBitBytes(&rng, 2000);
  for (const Layout &layout : {kLayouts[0], kLayouts[1], kLayouts[6]}) {
    for (const int64_t highAt : {-1, 0, 700, 1999}) {
      Bytes data = clean;
      if (highAt >= 0) data[static_cast<size_t>(highAt)] = '\x80';
      const Bytes text = TextOf(data, layout, false);
      const Placed in = kernel_support::Place(text);
      const int64_t n = static_cast<int64_t>(text.size());
      for (const int64_t step : {37, 1000}) {
        Decoded mine{"", {}};
        for (int64_t limit = step; !mine.cursor.ended && limit <= n + step; limit += step) {
          mine = Decode(kernel().decodeUntil, in, n, limit, mine.cursor, mine.bytes);
          const bool seen = highAt >= 0 && mine.cursor.written > highAt;
          ASSERT_EQ(mine.cursor.highBit, seen) << layout.name << " high byte at " << highAt
                                               << " step " << step << " limit " << limit;
        }
        ASSERT_EQ(mine.bytes, data) << layout.name << " step " << step;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Kernels, KernelHighBitTest, kernel_support::EveryKernel(), KernelName);

}  // namespace
