// The whole path of a script's call through the simulated host: argument strings made, the
// plug-in's views, buffers, coding and string building, and the result read back. Set beside
// the active kernel on the same work, it shows what a call costs beyond the coding. The
// simulated host copies the argument into a host string and the result out again, as a
// script's strings would be; it keeps no record of entry calls here.
#include <string>

#include "bench/bench_data.h"
#include "bench/cases.h"
#include "bench/catalog.h"
#include "bench/hosts.h"
#include "bench/path_work.h"
#include "bench/registrations.h"
#include "simhost/simhost.h"

namespace bench {

namespace {

using simhost::Value;

// An object of the class whose Working handler only answers "go on", and that does not yield.
REALobject WorkingObject() {
  static REALobject object = [] {
    REALobject o = LoadedHost().NewObject("Base64QVZ");
    LoadedHost().SetBoolean(o, "Yield", false);
    LoadedHost().OnWorking(o, [](double fraction) { return fraction < 0; });
    return o;
  }();
  return object;
}

using DoCall = simhost::CallResult (*)(const std::string &input);

struct PathCase {
  const char *key;
  const char *label;
  MakeWork make;
  DoCall call;
  const char *kernelOperation;  // "encode", "decode", or nullptr when no kernel does this work
  const TextLayout *layout;
};

simhost::CallResult CallEncode(const std::string &s) {
  return LoadedHost().Call("EncodeBase64QVZ", {Value::Bytes(s)});
}
simhost::CallResult CallEncodeWrapped(const std::string &s) {
  return LoadedHost().Call("EncodeBase64QVZ",
                           {Value::Bytes(s), Value::Int(76), Value::Bytes("\r\n")});
}
simhost::CallResult CallDecode(const std::string &s) {
  return LoadedHost().Call("DecodeBase64QVZ", {Value::Bytes(s)});
}
simhost::CallResult CallEncodeUrl(const std::string &s) {
  return LoadedHost().Call("EncodeBase64URLQVZ", {Value::Bytes(s)});
}
simhost::CallResult CallDecodeUrl(const std::string &s) {
  return LoadedHost().Call("DecodeBase64URLQVZ", {Value::Bytes(s)});
}
simhost::CallResult CallUuEncode(const std::string &s) {
  return LoadedHost().Call("uuEncodeQVZ", {Value::Bytes(s), Value::Str("f.bin"), Value::Int(420)});
}
simhost::CallResult CallUuDecode(const std::string &s) {
  return LoadedHost().Call("uuDecodeQVZ", {Value::Bytes(s), Value::Str(""), Value::Int(0)});
}
simhost::CallResult CallClassEncode(const std::string &s) {
  return LoadedHost().CallMethod(WorkingObject(), "EncodeBase64",
                                 {Value::Bytes(s), Value::Int(0), Value::Bytes("")});
}
simhost::CallResult CallClassEncodeWrapped(const std::string &s) {
  return LoadedHost().CallMethod(WorkingObject(), "EncodeBase64",
                                 {Value::Bytes(s), Value::Int(76), Value::Bytes("\r\n")});
}
simhost::CallResult CallClassDecode(const std::string &s) {
  return LoadedHost().CallMethod(WorkingObject(), "DecodeBase64", {Value::Bytes(s)});
}

std::vector<PathCase> PathCases() {
  return {
      {"encode", "EncodeBase64QVZ, one line", EncodeOneLineWork, CallEncode, "encode", &OneLine()},
      {"encode_wrapped", "EncodeBase64QVZ, 76 + CR LF", EncodeWrappedWork, CallEncodeWrapped,
       "encode", &Wrapped()},
      {"decode", "DecodeBase64QVZ, one line", DecodeOneLineWork, CallDecode, "decode",
       &CleanText()},
      {"decode_wrapped", "DecodeBase64QVZ, 76 + CR LF", DecodeWrappedWork, CallDecode, "decode",
       &WrappedText()},
      {"decode_text", "DecodeBase64QVZ, 7-bit text", DecodeSevenBitWork, CallDecode, "decode",
       &SevenBitTextLayout()},
      {"encode_url", "EncodeBase64URLQVZ", EncodeUrlWork, CallEncodeUrl, "encode_url",
       &UrlEncodeLayout()},
      {"decode_url", "DecodeBase64URLQVZ", DecodeUrlWork, CallDecodeUrl, "decode_url",
       &UrlDecodeLayout()},
      {"uuencode", "uuEncodeQVZ", UuEncodeWork, CallUuEncode, "uuencode", &UuEncodeLayout()},
      {"uudecode", "uuDecodeQVZ", UuDecodeWork, CallUuDecode, "uudecode", &UuDecodeLayout()},
      {"class_encode", "Base64QVZ.EncodeBase64 + Working, one line", EncodeOneLineWork,
       CallClassEncode, "encode", &OneLine()},
      {"class_encode_wrapped", "Base64QVZ.EncodeBase64 + Working, 76 + CR LF", EncodeWrappedWork,
       CallClassEncodeWrapped, "encode", &Wrapped()},
      {"class_decode", "Base64QVZ.DecodeBase64 + Working, one line", DecodeOneLineWork,
       CallClassDecode, "decode", &CleanText()},
      {"class_decode_wrapped", "Base64QVZ.DecodeBase64 + Working, 76 + CR LF", DecodeWrappedWork,
       CallClassDecode, "decode", &WrappedText()},
  };
}

bool Right(const PathCase &c, const Work &work, const simhost::CallResult &r) {
  if (r.exception) return false;
  if (c.call == CallUuEncode) return CallUuDecode(r.result.bytes).result.bytes == work.expected;
  return r.result.bytes == work.expected;
}

void RegisterPath(const PathCase &c, int64_t size) {
  const Placement placement{"Whole path through the simulated host", c.label, SizeLabel(size), size,
                            ActiveKernelBenchmarkName(c.kernelOperation, c.layout, size)};
  Register("path/" + std::string(c.key) + "/" + std::to_string(size), placement,
           [c, size](benchmark::State &state) {
             const Work work = c.make(size);
             if (!Right(c, work, c.call(work.input))) {
               state.SkipWithError("the call's result is not the expected one");
               return;
             }
             for (auto _ : state) benchmark::DoNotOptimize(c.call(work.input));
             state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(work.input.size()));
           });
}

}  // namespace

void RegisterWholePath() {
  for (const PathCase &c : PathCases()) {
    for (const int64_t size : Sizes()) RegisterPath(c, size);
  }
}

}  // namespace bench
