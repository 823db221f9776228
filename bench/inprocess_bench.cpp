// The plug-in's functions called in process on a host string that is made once: the views,
// the buffers, the coding and the string builder, without the simulated host's copies of the
// argument and the result and its per-call bookkeeping. Beside the kernel on the same work,
// this is what the plug-in itself spends beyond the coding.
#include <string>

#include "bench/bench_data.h"
#include "bench/cases.h"
#include "bench/catalog.h"
#include "bench/hosts.h"
#include "bench/path_work.h"
#include "bench/registrations.h"
#include "host/entry_points.h"
#include "script_functions/functions.h"

namespace bench {

namespace {

// Calls the function on `s` and hands back its result, whose hold the caller drops.
using InProcessCall = REALstring (*)(REALstring s);

REALstring Encode(REALstring s) { return EncodeBase64(s, 0, nullptr); }
REALstring EncodeWrapped(REALstring s) {
  static REALstring lineEnd = InProcessHost().NewString("\r\n", kREALEncodingNone);
  return EncodeBase64(s, 76, lineEnd);
}
REALstring EncodeUrl(REALstring s) { return EncodeBase64url(s, 0, nullptr); }
REALstring UuEncode(REALstring s) {
  static REALstring name = InProcessHost().NewString("f.bin", kREALEncodingUTF8);
  return uuEncode(s, name, 420);
}
REALstring UuDecode(REALstring s) {
  REALstring name = nullptr;
  int64_t mode = 0;
  REALstring result = uuDecode(s, &name, &mode);
  if (name) REALUnlockString(name);
  return result;
}

struct InProcessCase {
  const char *key;
  const char *label;
  MakeWork make;
  InProcessCall call;
  const char *kernelOperation;  // nullptr when no kernel does this work
  const TextLayout *layout;
};

const InProcessCase kCases[] = {
    {"encode", "EncodeBase64QVZ, one line", EncodeOneLineWork, Encode, "encode", &OneLine()},
    {"encode_wrapped", "EncodeBase64QVZ, 76 + CR LF", EncodeWrappedWork, EncodeWrapped, "encode",
     &Wrapped()},
    {"decode", "DecodeBase64QVZ, one line", DecodeOneLineWork, DecodeBase64, "decode",
     &CleanText()},
    {"decode_wrapped", "DecodeBase64QVZ, 76 + CR LF", DecodeWrappedWork, DecodeBase64, "decode",
     &WrappedText()},
    {"decode_text", "DecodeBase64QVZ, 7-bit text", DecodeSevenBitWork, DecodeBase64, "decode",
     &SevenBitTextLayout()},
    {"encode_url", "EncodeBase64URLQVZ", EncodeUrlWork, EncodeUrl, "encode_url",
     &UrlEncodeLayout()},
    {"decode_url", "DecodeBase64URLQVZ", DecodeUrlWork, DecodeBase64url, "decode_url",
     &UrlDecodeLayout()},
    {"uuencode", "uuEncodeQVZ", UuEncodeWork, UuEncode, "uuencode", &UuEncodeLayout()},
    {"uudecode", "uuDecodeQVZ", UuDecodeWork, UuDecode, "uudecode", &UuDecodeLayout()},
};

bool Right(const InProcessCase &c, const Work &work, REALstring result) {
  const std::string bytes = InProcessHost().Read(result).bytes;
  if (c.call != UuEncode) return bytes == work.expected;
  REALstring text = InProcessHost().NewString(bytes, kREALEncodingNone);
  REALstring decoded = UuDecode(text);
  const bool right = InProcessHost().Read(decoded).bytes == work.expected;
  if (decoded) REALUnlockString(decoded);
  InProcessHost().ReleaseString(text);
  return right;
}

void RegisterInProcessCase(const InProcessCase &c, int64_t size) {
  const Placement placement{"Plug-in functions in process", c.label, SizeLabel(size), size,
                            ActiveKernelBenchmarkName(c.kernelOperation, c.layout, size)};
  Register("inprocess/" + std::string(c.key) + "/" + std::to_string(size), placement,
           [c, size](benchmark::State &state) {
             const Work work = c.make(size);
             REALstring s = InProcessHost().NewString(work.input, kREALEncodingNone);
             REALstring first = c.call(s);
             const bool right = Right(c, work, first);
             if (first) REALUnlockString(first);
             if (!right) {
               InProcessHost().ReleaseString(s);
               state.SkipWithError("the call's result is not the expected one");
               return;
             }
             for (auto _ : state) {
               REALstring result = c.call(s);
               benchmark::DoNotOptimize(result);
               if (result) REALUnlockString(result);
             }
             InProcessHost().ReleaseString(s);
             state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(work.input.size()));
           });
}

}  // namespace

void RegisterInProcess() {
  for (const InProcessCase &c : kCases) {
    for (const int64_t size : Sizes()) RegisterInProcessCase(c, size);
  }
}

}  // namespace bench
