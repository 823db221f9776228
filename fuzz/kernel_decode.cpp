// Every Base64 kernel decodes arbitrary bytes, and text made mostly of the alphabet, exactly as
// the reference: with a limit taken from the input, in one call and in steps that resume from
// the cursor, the same bytes, the same cursor, and nothing written at or past the bound, the
// most the whole text decodes to (between the count and the bound a kernel may write anything).
// The standard decoders and the URL-safe ones (which take both alphabets) alike, and the text
// also wrapped into lines. Each kernel also reports exactly whether a byte it wrote is 0x80 or
// above.
//
// Input: one byte choosing the limit, one byte choosing the step, then the text.
#include <stdint.h>
#include <string.h>

#include "codecs/base64_kernels.h"
#include "fuzz/kernel_common.h"

namespace {

constexpr unsigned char kUntouched = 0xA5;

// Limits below 0, across the text and past its end.
int64_t ChooseLimit(uint8_t choice, int64_t length) {
  if (choice < 8) return -static_cast<int64_t>(choice);
  if (choice >= 248) return length + (choice - 248);
  return (choice - 8) * (length + 1) / 240;
}

// Guard bytes after the bound: more than the widest vector store. AddressSanitizer sees a
// write past them.
constexpr size_t kGuardBytes = 64;

struct Run {
  std::unique_ptr<unsigned char[]> out;
  size_t size;  // the bound, the most the text decodes to: ceil(3 * length / 4)
  Base64DecodeCursor cursor;
};

Run NewRun(int64_t length) {
  const size_t size = static_cast<size_t>(Base64DecodedBound(length));
  Run run{kfuzz::Block(size + kGuardBytes), size, {}};
  memset(run.out.get(), kUntouched, size + kGuardBytes);
  return run;
}

// The decoder of one alphabet in a kernel record.
using Decoder = DecodeUntilFunction CodecKernel::*;

void Step(const CodecKernel &kernel, Decoder decoder, const unsigned char *in, int64_t length,
          int64_t limit, Run *run) {
  const Base64DecodeCursor before = run->cursor;
  (kernel.*decoder)(in, run->out.get(), length, limit, &run->cursor);
  kfuzz::Check(run->cursor.written >= 0 && static_cast<size_t>(run->cursor.written) <= run->size,
               kernel.name, "count out of bounds");
  bool highBit = before.highBit;
  for (int64_t i = before.written; i < run->cursor.written; ++i) highBit |= run->out[i] >= 0x80;
  kfuzz::Check(run->cursor.highBit == highBit, kernel.name, "high bit misreported");
  for (size_t i = run->size; i < run->size + kGuardBytes; ++i) {
    kfuzz::Check(run->out[i] == kUntouched, kernel.name, "wrote at or past the bound");
  }
}

void ExpectSame(const CodecKernel &kernel, const Run &mine, const Run &theirs) {
  kfuzz::Check(mine.cursor.position == theirs.cursor.position, kernel.name, "position differs");
  kfuzz::Check(mine.cursor.written == theirs.cursor.written, kernel.name, "count differs");
  kfuzz::Check(mine.cursor.ended == theirs.cursor.ended, kernel.name, "end differs");
  kfuzz::Check(mine.cursor.highBit == theirs.cursor.highBit, kernel.name, "high bit differs");
  kfuzz::Check(memcmp(mine.out.get(), theirs.out.get(), mine.cursor.written) == 0, kernel.name,
               "bytes differ");
}

// Random bytes seldom hold the long clean runs the vector loops take, so each input is also
// decoded as text made mostly of an alphabet: the low six bits of a byte pick a character,
// and the top sixteen byte values stand for the characters that interrupt a run (among them
// the characters of the other alphabet). Runs of 0xEF stand for lines: each is a line end.
std::unique_ptr<unsigned char[]> MostlyAlphabet(const unsigned char *bytes, size_t size,
                                                const char *alphabet) {
  static const unsigned char kInterrupting[16] = {'\r', '\n', '=',  ' ', '\t', '-', '_',  '.',
                                                  0,    0x80, 0xFF, '*', '+',  '/', '\n', '='};
  auto text = kfuzz::Block(size);
  for (size_t i = 0; i < size; ++i) {
    const unsigned char b = bytes[i];
    text[i] = b >= 0xF0   ? kInterrupting[b - 0xF0]
              : b == 0xEF ? '\n'
                          : static_cast<unsigned char>(alphabet[b & 63]);
  }
  return text;
}

// Text of that kind decodes to random bytes, whose high bits show within a few bytes. So each
// input is also the reference encoder's text of its own bytes with the top bit cleared but in
// 0xFF: 7-bit data with sparse high bytes, where a kernel must find each one.
struct EncodedText {
  std::unique_ptr<unsigned char[]> bytes;
  int64_t length;
};

EncodedText SevenBitText(const unsigned char *bytes, size_t size) {
  auto data = kfuzz::Block(size);
  for (size_t i = 0; i < size; ++i) data[i] = bytes[i] == 0xFF ? 0xFF : bytes[i] & 0x7F;
  const int64_t length = 4 * ((static_cast<int64_t>(size) + 2) / 3);
  EncodedText text{kfuzz::Block(static_cast<size_t>(length)), length};
  Base64EncodeState state;
  encode64_slice_reference(data.get(), text.bytes.get(), static_cast<int64_t>(size), 0, nullptr, 0,
                           &state);
  return text;
}

// The same text wrapped as encoders wrap it, so that the decoders' line-following paths run:
// a line end ("\n" or "\r\n") after every `width` characters, at the usual widths or another.
struct WrappedText {
  std::unique_ptr<unsigned char[]> bytes;
  int64_t length;
};

WrappedText Wrap(const unsigned char *text, int64_t length, uint8_t choice) {
  static const int64_t kWidths[] = {76, 64, 72, 76, 100, 32, 76, 64};
  const int64_t width = kWidths[choice & 7];
  const int64_t endLength = (choice & 8) ? 2 : 1;
  const int64_t lines = length / width;
  WrappedText wrapped{kfuzz::Block(static_cast<size_t>(length + lines * endLength)), 0};
  for (int64_t i = 0; i < length; ++i) {
    wrapped.bytes[wrapped.length++] = text[i];
    if ((i + 1) % width != 0) continue;
    if (endLength == 2) wrapped.bytes[wrapped.length++] = '\r';
    wrapped.bytes[wrapped.length++] = '\n';
  }
  return wrapped;
}

void CompareEveryKernel(Decoder decoder, const unsigned char *in, int64_t length, int64_t limit,
                        int64_t step) {
  for (int k = 1; k < CodecKernelCount(); ++k) {
    const CodecKernel &kernel = CodecKernelAt(k);
    Run mine = NewRun(length);
    Run theirs = NewRun(length);
    Step(kernel, decoder, in, length, limit, &mine);
    Step(kReferenceCodecKernel, decoder, in, length, limit, &theirs);
    ExpectSame(kernel, mine, theirs);

    if (step == 0) continue;
    Run mineSteps = NewRun(length);
    Run theirSteps = NewRun(length);
    for (int64_t at = step; !theirSteps.cursor.ended && at <= length + step; at += step) {
      Step(kernel, decoder, in, length, at, &mineSteps);
      Step(kReferenceCodecKernel, decoder, in, length, at, &theirSteps);
      ExpectSame(kernel, mineSteps, theirSteps);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  kfuzz::Reader reader{data, size};
  const uint8_t limitChoice = kfuzz::TakeByte(&reader);
  const int64_t step = kfuzz::TakeByte(&reader);
  const int64_t length = static_cast<int64_t>(reader.size);
  const int64_t limit = ChooseLimit(limitChoice, length);
  const auto bytes = kfuzz::Copy(reader.data, reader.size);
  const auto text = MostlyAlphabet(reader.data, reader.size, kBase64Alphabet);
  const auto urlText = MostlyAlphabet(reader.data, reader.size, kBase64UrlAlphabet);
  const WrappedText wrapped = Wrap(text.get(), length, limitChoice);
  const int64_t wrappedLimit = ChooseLimit(limitChoice, wrapped.length);
  const EncodedText sevenBit = SevenBitText(reader.data, reader.size);
  const WrappedText sevenBitWrapped = Wrap(sevenBit.bytes.get(), sevenBit.length, limitChoice);
  for (const Decoder decoder : {&CodecKernel::decodeUntil, &CodecKernel::decodeUntilUrl}) {
    CompareEveryKernel(decoder, bytes.get(), length, limit, step);
    CompareEveryKernel(decoder, text.get(), length, limit, step);
    CompareEveryKernel(decoder, urlText.get(), length, limit, step);
    CompareEveryKernel(decoder, wrapped.bytes.get(), wrapped.length, wrappedLimit, step);
    CompareEveryKernel(decoder, sevenBit.bytes.get(), sevenBit.length,
                       ChooseLimit(limitChoice, sevenBit.length), step);
    CompareEveryKernel(decoder, sevenBitWrapped.bytes.get(), sevenBitWrapped.length,
                       ChooseLimit(limitChoice, sevenBitWrapped.length), step);
  }
  return 0;
}
