// Every Base64 kernel encodes arbitrary bytes exactly as the reference, with arbitrary break
// positions and break strings, in one call and in slices that carry the line state, each into
// an output block of exactly the size the reference wrote; with the standard alphabet and with
// the URL-safe one.
//
// Input: a byte choosing the break position, one for the break string's length, one for the
// slice size in groups (0: one call only), one for the starting line state, then the break
// string, then the data.
#include <stdint.h>
#include <string.h>

#include <vector>

#include "codecs/base64_block.h"
#include "codecs/base64_kernels.h"
#include "fuzz/kernel_common.h"

namespace {

// Mostly small positions around the usual line lengths, sometimes the extremes.
int64_t ChooseBreakposition(uint8_t choice) {
  static const int64_t kExtremes[] = {INT64_MAX,
                                      INT64_MIN,
                                      INT64_MAX - 1,
                                      INT64_MAX - 3,
                                      int64_t{1} << 40,
                                      1000,
                                      4096,
                                      12288,
                                      -1,
                                      76,
                                      64,
                                      72,
                                      19,
                                      57,
                                      3,
                                      2};
  if (choice < 240) return static_cast<int64_t>(choice) - 20;
  return kExtremes[choice - 240];
}

struct Encoded {
  std::vector<unsigned char> text;
  int64_t lineChars;
};

// The encoder of one alphabet in a kernel record.
using Encoder = EncodeSliceFunction CodecKernel::*;

// The reference, into a block big enough for any line state.
Encoded Reference(Encoder encoder, const unsigned char *in, int64_t length, int64_t breakposition,
                  const unsigned char *brk, int64_t brkLength, int64_t lineChars) {
  const size_t groups = static_cast<size_t>(length) / 3 + 1;
  std::vector<unsigned char> out(4 * groups + static_cast<size_t>(brkLength) * groups + 1);
  Base64EncodeState state;
  state.lineChars = lineChars;
  const int64_t written = (kReferenceCodecKernel.*encoder)(in, out.data(), length, breakposition,
                                                           brk, brkLength, &state);
  out.resize(static_cast<size_t>(written));
  return {out, state.lineChars};
}

// `kernel` into a block of exactly the reference's size, compared with it.
void ExpectSame(const CodecKernel &kernel, Encoder encoder, const unsigned char *in, int64_t length,
                int64_t breakposition, const unsigned char *brk, int64_t brkLength,
                const Encoded &expected, int64_t lineChars) {
  auto out = kfuzz::Block(expected.text.size());
  Base64EncodeState state;
  state.lineChars = lineChars;
  const int64_t written =
      (kernel.*encoder)(in, out.get(), length, breakposition, brk, brkLength, &state);
  kfuzz::Check(written == static_cast<int64_t>(expected.text.size()), kernel.name,
               "length differs");
  kfuzz::Check(
      expected.text.empty() || memcmp(out.get(), expected.text.data(), expected.text.size()) == 0,
      kernel.name, "text differs");
  kfuzz::Check(state.lineChars == expected.lineChars, kernel.name, "line state differs");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  kfuzz::Reader reader{data, size};
  const int64_t breakposition = ChooseBreakposition(kfuzz::TakeByte(&reader));
  const size_t wantedBreak = kfuzz::TakeByte(&reader) % 24;
  const int64_t sliceBytes = 3 * static_cast<int64_t>(kfuzz::TakeByte(&reader));
  const uint8_t lineChoice = kfuzz::TakeByte(&reader);
  const int64_t firstLineChars = lineChoice < 128 ? 0 : lineChoice - 128;
  const uint8_t *brkBytes = nullptr;
  const int64_t brkLength = static_cast<int64_t>(kfuzz::TakeBytes(&reader, wantedBreak, &brkBytes));
  const auto brk = kfuzz::Copy(brkBytes, static_cast<size_t>(brkLength));
  const int64_t length = static_cast<int64_t>(reader.size);
  const auto in = kfuzz::Copy(reader.data, reader.size);

  for (const Encoder encoder : {&CodecKernel::encodeSlice, &CodecKernel::encodeSliceUrl}) {
    const Encoded whole =
        Reference(encoder, in.get(), length, breakposition, brk.get(), brkLength, firstLineChars);
    if (firstLineChars == 0) {
      kfuzz::Check(Base64EncodedLength(length, breakposition, brkLength) ==
                       static_cast<int64_t>(whole.text.size()),
                   "reference", "length formula differs");
    }
    for (int k = 1; k < CodecKernelCount(); ++k) {
      const CodecKernel &kernel = CodecKernelAt(k);
      ExpectSame(kernel, encoder, in.get(), length, breakposition, brk.get(), brkLength, whole,
                 firstLineChars);
      if (sliceBytes == 0) continue;
      int64_t lineChars = firstLineChars;
      for (int64_t at = 0; at < length; at += sliceBytes) {
        const int64_t n = length - at < sliceBytes ? length - at : sliceBytes;
        const auto slice = kfuzz::Copy(in.get() + at, static_cast<size_t>(n));
        const Encoded expected =
            Reference(encoder, slice.get(), n, breakposition, brk.get(), brkLength, lineChars);
        ExpectSame(kernel, encoder, slice.get(), n, breakposition, brk.get(), brkLength, expected,
                   lineChars);
        lineChars = expected.lineChars;
      }
    }
  }
  return 0;
}
