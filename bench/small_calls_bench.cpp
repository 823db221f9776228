// What a small call costs the plug-in itself, in nanoseconds: the functions called through a
// bare host whose entry points cost almost nothing (bench/bare_host.h), beside the active
// kernel on the same bytes.
#include <string.h>

#include <string>

#include "bench/bare_host.h"
#include "bench/bench_data.h"
#include "bench/cases.h"
#include "bench/catalog.h"
#include "bench/path_work.h"
#include "bench/registrations.h"
#include "codecs/base64_kernels.h"

namespace bench {

namespace {

constexpr const char *kTable = "Small calls through a bare host (ns per call)";

using BareCall = REALstring (*)(REALstring s);

// The function is looked up on the first call only. That call is the check before the timed loop,
// so the lookup is not part of the measured time; the same holds for the other wrappers and their
// static strings.
REALstring Encode(REALstring s) {
  static auto f = reinterpret_cast<EncodeFunctionProc>(BareHostFunction("EncodeBase64QVZ"));
  return f(s, 0, nullptr);
}
REALstring EncodeWrapped(REALstring s) {
  static auto f = reinterpret_cast<EncodeFunctionProc>(BareHostFunction("EncodeBase64QVZ"));
  // Kept for the life of the process and passed to each call, so that making it costs the measured
  // calls nothing.
  static REALstring lineEnd = BareHostString("\r\n", kREALEncodingNone);
  return f(s, 76, lineEnd);
}
REALstring Decode(REALstring s) {
  static auto f = reinterpret_cast<DecodeFunctionProc>(BareHostFunction("DecodeBase64QVZ"));
  return f(s);
}
REALstring EncodeUrl(REALstring s) {
  static auto f = reinterpret_cast<EncodeFunctionProc>(BareHostFunction("EncodeBase64URLQVZ"));
  return f(s, 0, nullptr);
}
REALstring DecodeUrl(REALstring s) {
  static auto f = reinterpret_cast<DecodeFunctionProc>(BareHostFunction("DecodeBase64URLQVZ"));
  return f(s);
}
REALstring UuEncode(REALstring s) {
  static auto f = reinterpret_cast<UUEncodeFunctionProc>(BareHostFunction("uuEncodeQVZ"));
  static REALstring name = BareHostString("f.bin", kREALEncodingUTF8);
  // 420 is octal 644, the number in the header line of the decoders' input.
  return f(s, name, 420);
}
// The call hands back a name beside the result. It is released here, within the measured time, and
// the mode is dropped; the caller releases the result.
REALstring UuDecode(REALstring s) {
  static auto f = reinterpret_cast<UUDecodeFunctionProc>(BareHostFunction("uuDecodeQVZ"));
  REALstring name = nullptr;
  int64_t mode = 0;
  REALstring result = f(s, &name, &mode);
  BareHostRelease(name);
  return result;
}

// `layout` may be null only where `kernelOperation` is null too, because the kernel's benchmark
// reads its line length and line end without a check.
struct SmallCase {
  const char *key;
  const char *label;
  MakeWork make;
  BareCall call;
  const char *kernelOperation;  // nullptr when no kernel does this work
  const TextLayout *layout;
};

// The URL cases can share the standard layouts, since only the line length and line end are read
// from them here.
const SmallCase kCases[] = {
    {"encode", "EncodeBase64QVZ, one line", EncodeOneLineWork, Encode, "encode", &OneLine()},
    {"encode_wrapped", "EncodeBase64QVZ, 76 + CR LF", EncodeWrappedWork, EncodeWrapped, "encode",
     &Wrapped()},
    {"decode", "DecodeBase64QVZ", DecodeOneLineWork, Decode, "decode", &CleanText()},
    {"encode_url", "EncodeBase64URLQVZ", EncodeUrlWork, EncodeUrl, "encode_url", &OneLine()},
    {"decode_url", "DecodeBase64URLQVZ", DecodeUrlWork, DecodeUrl, "decode_url", &CleanText()},
    {"uuencode", "uuEncodeQVZ", UuEncodeWork, UuEncode, nullptr, nullptr},
    {"uudecode", "uuDecodeQVZ", UuDecodeWork, UuDecode, nullptr, nullptr},
};

bool Right(const SmallCase &c, const Work &work, REALstring result) {
  const std::string bytes = BareHostBytes(result);
  // The wrapper's address identifies the case. Uuencoded text goes back through UuDecode, so this
  // check needs both directions to work.
  if (c.call != UuEncode) return bytes == work.expected;
  REALstring text = BareHostString(bytes, kREALEncodingNone);
  REALstring decoded = UuDecode(text);
  const bool right = BareHostBytes(decoded) == work.expected;
  BareHostRelease(decoded);
  BareHostRelease(text);
  return right;
}

void RegisterSmallCall(const SmallCase &c, int64_t size) {
  // Built from the key and not from `kernelOperation`: "encode" and "encode_wrapped" share the
  // operation "encode" and would otherwise get the same name.
  const std::string kernelName =
      c.kernelOperation ? "small/kernel/" + std::string(c.key) + "/" + std::to_string(size) : "";
  // Names the kernel's benchmark before it is registered below; both places use this one string,
  // so they cannot drift apart.
  Placement placement{kTable, c.label, SizeLabel(size), size, kernelName};
  placement.perCall = true;
  Register("small/" + std::string(c.key) + "/" + std::to_string(size), placement,
           [c, size](benchmark::State &state) {
             const Work work = c.make(size);
             REALstring s = BareHostString(work.input, kREALEncodingNone);
             REALstring first = c.call(s);
             const bool right = Right(c, work, first);
             // Released only after Right has read it, and before the early return.
             BareHostRelease(first);
             if (!right) {
               state.SkipWithError("the call's result is not the expected one");
               return;
             }
             for (auto _ : state) {
               REALstring result = c.call(s);
               benchmark::DoNotOptimize(result);
               // Part of the measured time: without it each iteration would leave a result behind.
               BareHostRelease(result);
             }
             state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(work.input.size()));
           });
  if (!c.kernelOperation) return;
  // The active kernel on the same input, into a buffer made once: the coding alone.
  Placement hidden{"", "", "", size, ""};
  Register(kernelName, hidden, [c, size](benchmark::State &state) {
    const Work work = c.make(size);
    const CodecKernel &kernel = ActiveCodecKernel();
    const Buffer in(work.input, kInputOffset);
    // Ample for either direction: 100 bytes encode to 136 characters plus line ends, and the
    // buffer holds 264. Decoding makes the data shorter.
    Buffer out(static_cast<int64_t>(work.input.size()) * 2 + 64, kOutputOffset);
    // Whatever is not one of the two decoders counts as an encoder, so a new decoding case with a
    // kernel has to be added here.
    const bool encoding = c.call != Decode && c.call != DecodeUrl;
    // Both function pointers are picked before the loop, to keep the choice of alphabet out of the
    // measured time; the loop uses one of them.
    const EncodeSliceFunction encode =
        c.call == EncodeUrl ? kernel.encodeSliceUrl : kernel.encodeSlice;
    const DecodeUntilFunction decode =
        c.call == DecodeUrl ? kernel.decodeUntilUrl : kernel.decodeUntil;
    const int64_t lineLength = c.layout->lineLength;
    const auto *lineEnd = reinterpret_cast<const unsigned char *>(c.layout->lineEnd);
    const int64_t lineEndLength = static_cast<int64_t>(strlen(c.layout->lineEnd));
    for (auto _ : state) {
      if (encoding) {
        // A new state for each iteration, as a separate call of the plug-in function would begin.
        Base64EncodeState line;
        benchmark::DoNotOptimize(
            encode(in.data(), out.data(), in.size(), lineLength, lineEnd, lineEndLength, &line));
      } else {
        Base64DecodeCursor cursor;
        decode(in.data(), out.data(), in.size(), in.size(), &cursor);
        benchmark::DoNotOptimize(cursor.written);
      }
      benchmark::ClobberMemory();
    }
    // The same input length as in the call's benchmark, so the two rates can be compared directly.
    state.SetBytesProcessed(state.iterations() * in.size());
  });
}

}  // namespace

void RegisterSmallCalls() {
  for (const SmallCase &c : kCases) {
    // With wrapping at 76, the two sizes take different paths: 16 bytes make 24 characters, which
    // fit on one line, while 100 bytes make 136 and need a break.
    for (const int64_t size : {int64_t{16}, int64_t{100}}) RegisterSmallCall(c, size);
  }
}

}  // namespace bench
