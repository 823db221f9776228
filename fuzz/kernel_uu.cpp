// Every uuencoding kernel codes whole data lines exactly as the reference: the encoder on
// arbitrary bytes, into an output block of exactly the size it reports, and the decoder on
// arbitrary bytes and on text made mostly of well-formed lines, with the same input consumed,
// the same bytes, and nothing written past the count it reports.
//
// Input: one byte of which bit 0 chooses the encoder or the decoder, then the data or the text.
#include <stdint.h>
#include <string.h>

#include "codecs/base64_kernels.h"
#include "codecs/uu_lines.h"
#include "fuzz/kernel_common.h"

namespace {

constexpr unsigned char kUntouched = 0xA5;

void CompareEncoders(const unsigned char *in, int64_t length) {
  const size_t size = static_cast<size_t>(length / kUuWholeLineBytes * kUuWholeLineChars);
  auto expected = kfuzz::Block(size);
  const int64_t written = uu_encode_lines_reference(in, length, expected.get());
  kfuzz::Check(written == static_cast<int64_t>(size), "reference", "length differs");
  for (int k = 1; k < CodecKernelCount(); ++k) {
    const CodecKernel &kernel = CodecKernelAt(k);
    auto out = kfuzz::Block(size);
    kfuzz::Check(kernel.uuEncodeLines(in, length, out.get()) == written, kernel.name,
                 "length differs");
    kfuzz::Check(size == 0 || memcmp(out.get(), expected.get(), size) == 0, kernel.name,
                 "text differs");
  }
}

struct Decoded {
  std::unique_ptr<unsigned char[]> out;
  size_t size;
  int64_t consumed;
  int64_t written;
};

Decoded Decode(const CodecKernel &kernel, const unsigned char *in, int64_t length) {
  // 45 bytes for every 62 characters, the most a run of lines can give.
  const size_t size = static_cast<size_t>(length / (kUuWholeLineData + 2) * kUuWholeLineBytes);
  Decoded d{kfuzz::Block(size), size, 0, -1};
  memset(d.out.get(), kUntouched, size ? size : 1);
  d.consumed = kernel.uuDecodeLines(in, length, d.out.get(), &d.written);
  kfuzz::Check(d.written >= 0 && static_cast<size_t>(d.written) <= size, kernel.name,
               "count out of bounds");
  for (size_t i = static_cast<size_t>(d.written); i < size; ++i)
    kfuzz::Check(d.out[i] == kUntouched, kernel.name, "wrote past its count");
  return d;
}

void CompareDecoders(const unsigned char *in, int64_t length) {
  const Decoded expected = Decode(kReferenceCodecKernel, in, length);
  for (int k = 1; k < CodecKernelCount(); ++k) {
    const CodecKernel &kernel = CodecKernelAt(k);
    const Decoded actual = Decode(kernel, in, length);
    kfuzz::Check(actual.consumed == expected.consumed, kernel.name, "consumed differs");
    kfuzz::Check(actual.written == expected.written, kernel.name, "count differs");
    kfuzz::Check(memcmp(actual.out.get(), expected.out.get(), expected.written) == 0, kernel.name,
                 "bytes differ");
  }
}

// Lines as encoders write them, from the fuzz bytes: each byte below 0xF0 is a data character
// (any byte but a line end counts), each run of 61 starts with "M", and the top sixteen byte
// values stand for what breaks the pattern: line ends of every kind in any place, a count
// character other than "M", characters outside the usual range.
std::unique_ptr<unsigned char[]> MostlyLines(const unsigned char *bytes, size_t size) {
  static const unsigned char kBreaking[16] = {'\r', '\n', '\n', '\r', ' ',  '`', 'L', 'N',
                                              0,    0xFF, '\n', '\n', '\r', 'M', '#', 0x7F};
  auto text = kfuzz::Block(size);
  size_t column = 0;
  for (size_t i = 0; i < size; ++i) {
    const unsigned char b = bytes[i];
    unsigned char c;
    if (b >= 0xF0) {
      c = kBreaking[b - 0xF0];
    } else if (column == 0) {
      c = 'M';
    } else if (column == kUuWholeLineData + 1) {
      c = '\n';
    } else {
      c = static_cast<unsigned char>(33 + b % 64);
    }
    text[i] = c;
    column = c == '\n' || c == '\r' ? 0 : column + 1;
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  kfuzz::Reader reader{data, size};
  const uint8_t choice = kfuzz::TakeByte(&reader);
  const int64_t length = static_cast<int64_t>(reader.size);
  const auto bytes = kfuzz::Copy(reader.data, reader.size);
  if ((choice & 1) == 0) {
    CompareEncoders(bytes.get(), length);
  } else {
    CompareDecoders(bytes.get(), length);
    CompareDecoders(MostlyLines(reader.data, reader.size).get(), length);
  }
  return 0;
}
