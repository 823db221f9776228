// Long wrapped text, where the vector decoders follow the lines a line or a period of lines at
// a time: every kernel decodes it exactly as the reference, with a fault put at many places
// (a foreign character or "=" inside a line, a line one character short or long, another line
// end), in one call and in the class decoder's steps, into exact-size buffers.
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <memory>
#include <random>
#include <string>

#include "codecs/base64_block.h"
#include "codecs/base64_kernels.h"
#include "tests/kernels/kernel_support.h"

namespace {

using namespace kernel_support;

class KernelWrappedTest : public kernel_support::EveryKernelTest {
 protected:
  void ExpectSame(const Bytes &text, const std::string &what) {
    const Placed in = kernel_support::Place(text);
    const int64_t n = static_cast<int64_t>(text.size());
    ASSERT_EQ(Decode(kernel().decodeUntil, in, n, n), Decode(decode64_until_reference, in, n, n))
        << what;
    ASSERT_EQ(Decode(kernel().decodeUntilUrl, in, n, n),
              Decode(decode64url_until_reference, in, n, n))
        << what;
  }
};

TEST_P(KernelWrappedTest, LongWrappedTextWithAFaultAnywhere) {
  std::mt19937 rng(50);
  const Bytes faults[] = {"*", "=", "", "AB", "\n", " "};
  for (const int64_t width : {64, 76, 72, 100}) {
    for (const Bytes &lineEnd : {Bytes("\n"), Bytes("\r\n")}) {
      const Bytes data = RandomBytes(&rng, 2400);
      const Bytes text = kernel_support::ReferenceText(data, width, lineEnd);
      const std::string layout = std::to_string(width) + " + " + std::to_string(lineEnd.size());
      ExpectSame(text, layout);
      for (size_t at = 0; at < text.size(); at += 1 + rng() % 53) {
        for (const Bytes &fault : faults) {
          Bytes changed = text;
          changed.replace(at, 1, fault);
          ExpectSame(changed, layout + " fault at " + std::to_string(at));
        }
      }
    }
  }
}

// The class decoder's steps: a limit every 4096 characters and at odd places.
TEST_P(KernelWrappedTest, LongWrappedTextInSteps) {
  std::mt19937 rng(51);
  for (const int64_t width : {64, 76}) {
    const Bytes text = kernel_support::ReferenceText(RandomBytes(&rng, 9000), width, "\r\n");
    const Placed in = kernel_support::Place(text);
    const int64_t n = static_cast<int64_t>(text.size());
    for (const int64_t step : {4096, 1000, 333}) {
      Decoded mine{"", {}}, theirs{"", {}};
      for (int64_t limit = step; !theirs.cursor.ended && limit <= n + step; limit += step) {
        mine = Decode(kernel().decodeUntil, in, n, limit, mine.cursor, mine.bytes);
        theirs = Decode(decode64_until_reference, in, n, limit, theirs.cursor, theirs.bytes);
        ASSERT_EQ(mine, theirs) << "width " << width << " step " << step << " limit " << limit;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Kernels, KernelWrappedTest, kernel_support::EveryKernel(), KernelName);

}  // namespace
