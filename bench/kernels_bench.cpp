// Every Base64 kernel this machine runs, on the same inputs and buffers. Each benchmark checks
// its kernel's output against the reference once before it is timed.
#include <string.h>

#include "bench/bench_data.h"
#include "bench/cases.h"
#include "bench/catalog.h"
#include "bench/registrations.h"
#include "codecs/base64_kernels.h"

namespace bench {

namespace {

void RegisterEncode(const Base64Kernel &kernel, const TextLayout &layout, int64_t size) {
  const Placement placement{"Kernels and peers", RowLabel(layout, SizeLabel(size)), kernel.name,
                            size, ""};
  const auto body = [&kernel, layout, size](benchmark::State &state) {
    const std::string bytes = RandomBytes(size);
    const std::string expected = Base64Text(bytes, layout.lineLength, layout.lineEnd);
    const Buffer in(bytes, kInputOffset);
    Buffer out(static_cast<int64_t>(expected.size()), kOutputOffset);
    const auto *lineEnd = reinterpret_cast<const unsigned char *>(layout.lineEnd);
    const auto lineEndLength = static_cast<int64_t>(strlen(layout.lineEnd));
    const auto encode = [&] {
      Base64EncodeState line;
      return kernel.encodeSlice(in.data(), out.data(), size, layout.lineLength, lineEnd,
                                lineEndLength, &line);
    };
    if (encode() != out.size() || out.str() != expected) {
      state.SkipWithError("output differs from the reference");
      return;
    }
    for (auto _ : state) {
      benchmark::DoNotOptimize(encode());
      benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * size);
  };
  Register(KernelBenchmarkName(kernel.name, "encode", layout, size), placement, body);
}

void RegisterDecode(const Base64Kernel &kernel, const TextLayout &layout, int64_t size) {
  const Placement placement{"Kernels and peers", RowLabel(layout, SizeLabel(size)), kernel.name,
                            size, ""};
  const auto body = [&kernel, layout, size](benchmark::State &state) {
    const int64_t lineEndLength = static_cast<int64_t>(strlen(layout.lineEnd));
    const std::string bytes = PayloadForText(size, layout.lineLength, lineEndLength);
    const Buffer in(Base64Text(bytes, layout.lineLength, layout.lineEnd), kInputOffset);
    Buffer out(in.size() + 20, kOutputOffset);
    const auto decode = [&] {
      Base64DecodeCursor cursor;
      kernel.decodeUntil(in.data(), out.data(), in.size(), in.size(), &cursor);
      return cursor.written;
    };
    const int64_t written = decode();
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
  Register(KernelBenchmarkName(kernel.name, "decode", layout, size), placement, body);
}

}  // namespace

void RegisterKernels() {
  for (int i = 0; i < Base64KernelCount(); ++i) {
    const Base64Kernel &kernel = Base64KernelAt(i);
    for (const int64_t size : Sizes()) {
      for (const TextLayout &layout : EncodeLayouts()) RegisterEncode(kernel, layout, size);
      for (const TextLayout &layout : DecodeLayouts()) RegisterDecode(kernel, layout, size);
    }
  }
}

}  // namespace bench
