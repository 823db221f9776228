// Every Base64 kernel this machine runs, on the same inputs and buffers. Each benchmark checks
// its kernel's output against the reference once before it is timed.
#include <string.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "bench/bench_data.h"
#include "bench/cases.h"
#include "bench/catalog.h"
#include "bench/registrations.h"
#include "codecs/base64_kernels.h"

namespace bench {

namespace {

using Encoder = EncodeSliceFunction CodecKernel::*;
using Decoder = DecodeUntilFunction CodecKernel::*;

// A block, as cycles are counted: 24 input bytes for encoding, 32 characters for decoding.
constexpr int64_t kEncodeBlock = 24;
// 24 bytes encode to 32 characters, so both blocks cover the same amount of data.
constexpr int64_t kDecodeBlock = 32;

bool Among(const std::vector<int64_t> &sizes, int64_t size) {
  return std::find(sizes.begin(), sizes.end(), size) != sizes.end();
}

// A kernel's benchmark goes beside the peers at their sizes, and into the kernels' own table
// of speed and cycles per block at its sizes.
void RegisterKernelBenchmark(const CodecKernel &kernel, const char *operation,
                             const TextLayout &layout, int64_t size, int64_t blockBytes,
                             BenchmarkBody body) {
  const std::string name = KernelBenchmarkName(kernel.name, operation, layout, size);
  const std::string row = RowLabel(layout, SizeLabel(size));
  // A size outside Sizes() gets an empty table title here. `body` is moved away by this call, so
  // it cannot be used below.
  Register(name, {Among(Sizes(), size) ? "Kernels and peers" : "", row, kernel.name, size, ""},
           std::move(body));
  if (Among(KernelTableSizes(), size)) {
    // Refers to the benchmark by name, so one measured run serves both tables.
    PlaceAlso(name, {"Kernels: GB/s, × memcpy, cycles per block (24 bytes encoded, 32 "
                     "characters decoded)",
                     row, kernel.name, size, "", false, blockBytes});
  }
}

// The URL-safe text of the standard one: the two characters swapped, the padding dropped (the
// decoder's input) or kept (the encoder's output).
std::string AsUrl(std::string text, bool dropPadding) {
  // One pass with a nested choice, so that no character is swapped twice.
  for (char &c : text) c = c == '+' ? '-' : c == '/' ? '_' : c;
  while (dropPadding && !text.empty() && text.back() == '=') text.pop_back();
  return text;
}

// `encoder` points to a data member that holds a function pointer, so the same body works for any
// kernel. The body tells the URL alphabet by this pointer and not by `operation`, which only
// labels the result; a caller must pass the two as a matching pair.
void RegisterEncode(const CodecKernel &kernel, const TextLayout &layout, int64_t size,
                    const char *operation = "encode", Encoder encoder = &CodecKernel::encodeSlice) {
  // The body runs long after this function has returned. It therefore copies the layout, the size
  // and the member pointer, and holds only the kernel by reference, which has to live until the
  // benchmarks have run.
  const auto body = [&kernel, layout, size, encoder](benchmark::State &state) {
    const std::string bytes = RandomBytes(size);
    const bool url = encoder == &CodecKernel::encodeSliceUrl;
    const std::string standard = Base64Text(bytes, layout.lineLength, layout.lineEnd);
    const std::string expected = url ? AsUrl(standard, false) : standard;
    const Buffer in(bytes, kInputOffset);
    Buffer out(static_cast<int64_t>(expected.size()), kOutputOffset);
    const auto *lineEnd = reinterpret_cast<const unsigned char *>(layout.lineEnd);
    const auto lineEndLength = static_cast<int64_t>(strlen(layout.lineEnd));
    const auto encode = [&] {
      // Made afresh on each call, so that nothing carries over from the previous iteration and all
      // iterations do the same work.
      Base64EncodeState line;
      return (kernel.*encoder)(in.data(), out.data(), size, layout.lineLength, lineEnd,
                               lineEndLength, &line);
    };
    // out.size() is the length of the expected text, so this checks the returned count first and
    // then the characters.
    if (encode() != out.size() || out.str() != expected) {
      state.SkipWithError("output differs from the reference");
      return;
    }
    for (auto _ : state) {
      benchmark::DoNotOptimize(encode());
      // Makes the compiler treat the written buffer as observed, so that it cannot drop the
      // stores.
      benchmark::ClobberMemory();
    }
    // Encoding counts input bytes, without the line ends it adds; decoding below counts the
    // characters it reads, line ends included.
    state.SetBytesProcessed(state.iterations() * size);
  };
  RegisterKernelBenchmark(kernel, operation, layout, size, kEncodeBlock, body);
}

void RegisterDecode(const CodecKernel &kernel, const TextLayout &layout, int64_t size,
                    const char *operation = "decode", Decoder decoder = &CodecKernel::decodeUntil) {
  const auto body = [&kernel, layout, size, decoder](benchmark::State &state) {
    const int64_t lineEndLength = static_cast<int64_t>(strlen(layout.lineEnd));
    // For decoding, `size` measures the text, so the payload has to be smaller: 1024 characters on
    // one line stand for 768 bytes.
    const std::string bytes = layout.sevenBit
                                  ? SevenBitPayloadForText(size)
                                  : PayloadForText(size, layout.lineLength, lineEndLength);
    const std::string text = Base64Text(bytes, layout.lineLength, layout.lineEnd);
    const bool url = decoder == &CodecKernel::decodeUntilUrl;
    // The URL text has lost its padding and may be shorter than `size`, which is why the code
    // below goes by in.size().
    const Buffer in(url ? AsUrl(text, true) : text, kInputOffset);
    // The text is longer than the bytes it stands for, so in.size() alone already covers the
    // payload; the 20 bytes are room beyond that.
    Buffer out(in.size() + 20, kOutputOffset);
    const auto decode = [&] {
      // A new cursor starts each call at the beginning of the text. The number of bytes written is
      // taken from it, not from the decoder's return value.
      Base64DecodeCursor cursor;
      (kernel.*decoder)(in.data(), out.data(), in.size(), in.size(), &cursor);
      return cursor.written;
    };
    const int64_t written = decode();
    // The buffer is larger than the payload, so only the written part is compared. Too few or too
    // many bytes fail as well, since the strings then differ in length.
    if (out.str().substr(0, static_cast<size_t>(written)) != bytes) {
      state.SkipWithError("output differs from the input bytes");
      return;
    }
    for (auto _ : state) {
      benchmark::DoNotOptimize(decode());
      benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * in.size());
  };
  RegisterKernelBenchmark(kernel, operation, layout, size, kDecodeBlock, body);
}

// Whole lines of 45 bytes: as many as `size` bytes hold.
void RegisterUuEncode(const CodecKernel &kernel, int64_t size) {
  const TextLayout &layout = UuEncodeLayout();
  RegisterKernelBenchmark(
      kernel, "uuencode", layout, size, kEncodeBlock, [&kernel, size](benchmark::State &state) {
        // Integer division drops the incomplete line: a size of 1000 gives 22 lines, 990 bytes in
        // and 22 * 62 = 1364 characters out. The rate at the end counts the 990 bytes, not the
        // 1000.
        const int64_t length = size / 45 * 45;
        const Buffer in(RandomBytes(length), kInputOffset);
        Buffer out(length / 45 * 62, kOutputOffset);
        Buffer expected(length / 45 * 62, kOutputOffset);
        // The reference fills a buffer of its own, so that the kernel's output can be compared
        // with it in full.
        uu_encode_lines_reference(in.data(), length, expected.data());
        if (kernel.uuEncodeLines(in.data(), length, out.data()) != out.size() ||
            out.str() != expected.str()) {
          state.SkipWithError("output differs from the reference");
          return;
        }
        for (auto _ : state) {
          benchmark::DoNotOptimize(kernel.uuEncodeLines(in.data(), length, out.data()));
          benchmark::ClobberMemory();
        }
        state.SetBytesProcessed(state.iterations() * length);
      });
}

// Whole lines of 62 characters (LF): as many as `size` characters hold.
void RegisterUuDecode(const CodecKernel &kernel, int64_t size) {
  const TextLayout &layout = UuDecodeLayout();
  RegisterKernelBenchmark(
      kernel, "uudecode", layout, size, kDecodeBlock, [&kernel, size](benchmark::State &state) {
        // A size of 1000 gives 16 whole lines: 720 bytes, whose text is 16 * 62 = 992 characters.
        const std::string bytes = RandomBytes(size / 62 * 45);
        // Not const, because the reference encoder writes the text straight into the buffer that
        // the kernel then reads.
        Buffer text(static_cast<int64_t>(bytes.size()) / 45 * 62, kInputOffset);
        uu_encode_lines_reference(reinterpret_cast<const unsigned char *>(bytes.data()),
                                  static_cast<int64_t>(bytes.size()), text.data());
        Buffer out(static_cast<int64_t>(bytes.size()), kOutputOffset);
        int64_t written = 0;
        const auto decode = [&] {
          return kernel.uuDecodeLines(text.data(), text.size(), out.data(), &written);
        };
        // The returned count is measured against the text, so a kernel that stops before the last
        // line fails even if the bytes so far are right.
        if (decode() != text.size() || out.str() != bytes) {
          state.SkipWithError("output differs from the input bytes");
          return;
        }
        for (auto _ : state) {
          benchmark::DoNotOptimize(decode());
          benchmark::ClobberMemory();
        }
        state.SetBytesProcessed(state.iterations() * text.size());
      });
}

}  // namespace

void RegisterKernels() {
  for (int i = 0; i < CodecKernelCount(); ++i) {
    // The bodies registered below keep this reference until they run.
    const CodecKernel &kernel = CodecKernelAt(i);
    for (const int64_t size : KernelSizes()) {
      for (const TextLayout &layout : EncodeLayouts()) RegisterEncode(kernel, layout, size);
      for (const TextLayout &layout : DecodeLayouts()) RegisterDecode(kernel, layout, size);
      // The 7-bit text has the same operation name as the other decoding runs; its layout tells it
      // apart and makes the body choose a 7-bit payload.
      RegisterDecode(kernel, SevenBitTextLayout(), size);
      RegisterEncode(kernel, UrlEncodeLayout(), size, "encode_url", &CodecKernel::encodeSliceUrl);
      RegisterDecode(kernel, UrlDecodeLayout(), size, "decode_url", &CodecKernel::decodeUntilUrl);
      RegisterUuEncode(kernel, size);
      RegisterUuDecode(kernel, size);
    }
  }
}

}  // namespace bench
