// The whole path of a script's call through the simulated host: argument strings made, the
// plug-in's views, buffers, coding and string building, and the result read back. Set beside
// the active kernel on the same work, it shows what a call costs beyond the coding. The
// simulated host copies the argument into a host string and the result out again, as a
// script's strings would be; it keeps no record of entry calls here.
#include <string.h>

#include <memory>
#include <string>

#include "bench/bench_data.h"
#include "bench/cases.h"
#include "bench/catalog.h"
#include "bench/registrations.h"
#include "codecs/base64_kernels.h"
#include "simhost/simhost.h"

namespace bench {

namespace {

using simhost::Value;

// One host for every whole-path benchmark: each host loads a private copy of the plug-in.
simhost::Host &TheHost() {
  static simhost::Host *host = [] {
    simhost::Config config;
    config.recordEntryCalls = false;
    return new simhost::Host(config);
  }();
  return *host;
}

// An object of the class whose Working handler only answers "go on", and that does not yield.
REALobject WorkingObject() {
  static REALobject object = [] {
    REALobject o = TheHost().NewObject("Base64QVZ");
    TheHost().SetBoolean(o, "Yield", false);
    TheHost().OnWorking(o, [](double fraction) { return fraction < 0; });
    return o;
  }();
  return object;
}

std::string UrlText(const std::string &bytes) {
  std::string text = Base64Text(bytes);
  for (char &c : text) c = c == '+' ? '-' : c == '/' ? '_' : c;
  while (!text.empty() && text.back() == '=') text.pop_back();
  return text;
}

// Input and expected result of one call.
struct Work {
  std::string input;
  std::string expected;
};

using MakeWork = Work (*)(int64_t size);
using DoCall = simhost::CallResult (*)(const std::string &input);

struct PathCase {
  const char *key;
  const char *label;
  MakeWork make;
  DoCall call;
  const char *kernelOperation;  // "encode", "decode", or nullptr when no kernel does this work
  const TextLayout *layout;
};

const TextLayout &OneLine() { return EncodeLayouts()[0]; }
const TextLayout &Wrapped() { return EncodeLayouts()[1]; }
const TextLayout &CleanText() { return DecodeLayouts()[0]; }
const TextLayout &WrappedText() { return DecodeLayouts()[1]; }

Work EncodeOneLine(int64_t size) {
  std::string bytes = RandomBytes(size);
  return {bytes, Base64Text(bytes)};
}
Work EncodeWrapped(int64_t size) {
  std::string bytes = RandomBytes(size);
  return {bytes, Base64Text(bytes, 76, "\r\n")};
}
Work DecodeOneLine(int64_t size) {
  std::string bytes = PayloadForText(size);
  return {Base64Text(bytes), bytes};
}
Work DecodeWrapped(int64_t size) {
  std::string bytes = PayloadForText(size, 76, 2);
  return {Base64Text(bytes, 76, "\r\n"), bytes};
}
Work EncodeUrl(int64_t size) {
  std::string bytes = RandomBytes(size);
  return {bytes, UrlText(bytes)};
}
Work DecodeUrl(int64_t size) {
  std::string bytes = PayloadForText(size);
  return {UrlText(bytes), bytes};
}
// uuencoded text is checked by decoding it back, so `expected` is the bytes for both.
Work UuEncodeWork(int64_t size) {
  std::string bytes = RandomBytes(size);
  return {bytes, bytes};
}
Work UuDecodeWork(int64_t size) {
  std::string bytes = RandomBytes(size * 45 / 62);  // a line of 45 bytes is 62 characters
  simhost::CallResult text =
      TheHost().Call("uuEncodeQVZ", {Value::Bytes(bytes), Value::Str("f.bin"), Value::Int(420)});
  return {text.result.bytes, bytes};
}

simhost::CallResult CallEncode(const std::string &s) {
  return TheHost().Call("EncodeBase64QVZ", {Value::Bytes(s)});
}
simhost::CallResult CallEncodeWrapped(const std::string &s) {
  return TheHost().Call("EncodeBase64QVZ", {Value::Bytes(s), Value::Int(76), Value::Bytes("\r\n")});
}
simhost::CallResult CallDecode(const std::string &s) {
  return TheHost().Call("DecodeBase64QVZ", {Value::Bytes(s)});
}
simhost::CallResult CallEncodeUrl(const std::string &s) {
  return TheHost().Call("EncodeBase64URLQVZ", {Value::Bytes(s)});
}
simhost::CallResult CallDecodeUrl(const std::string &s) {
  return TheHost().Call("DecodeBase64URLQVZ", {Value::Bytes(s)});
}
simhost::CallResult CallUuEncode(const std::string &s) {
  return TheHost().Call("uuEncodeQVZ", {Value::Bytes(s), Value::Str("f.bin"), Value::Int(420)});
}
simhost::CallResult CallUuDecode(const std::string &s) {
  return TheHost().Call("uuDecodeQVZ", {Value::Bytes(s), Value::Str(""), Value::Int(0)});
}
simhost::CallResult CallClassEncode(const std::string &s) {
  return TheHost().CallMethod(WorkingObject(), "EncodeBase64",
                              {Value::Bytes(s), Value::Int(0), Value::Bytes("")});
}
simhost::CallResult CallClassEncodeWrapped(const std::string &s) {
  return TheHost().CallMethod(WorkingObject(), "EncodeBase64",
                              {Value::Bytes(s), Value::Int(76), Value::Bytes("\r\n")});
}
simhost::CallResult CallClassDecode(const std::string &s) {
  return TheHost().CallMethod(WorkingObject(), "DecodeBase64", {Value::Bytes(s)});
}

std::vector<PathCase> PathCases() {
  return {
      {"encode", "EncodeBase64QVZ, one line", EncodeOneLine, CallEncode, "encode", &OneLine()},
      {"encode_wrapped", "EncodeBase64QVZ, 76 + CR LF", EncodeWrapped, CallEncodeWrapped, "encode",
       &Wrapped()},
      {"decode", "DecodeBase64QVZ, one line", DecodeOneLine, CallDecode, "decode", &CleanText()},
      {"decode_wrapped", "DecodeBase64QVZ, 76 + CR LF", DecodeWrapped, CallDecode, "decode",
       &WrappedText()},
      {"encode_url", "EncodeBase64URLQVZ", EncodeUrl, CallEncodeUrl, "encode", &OneLine()},
      {"decode_url", "DecodeBase64URLQVZ", DecodeUrl, CallDecodeUrl, "decode", &CleanText()},
      {"uuencode", "uuEncodeQVZ", UuEncodeWork, CallUuEncode, nullptr, nullptr},
      {"uudecode", "uuDecodeQVZ", UuDecodeWork, CallUuDecode, nullptr, nullptr},
      {"class_encode", "Base64QVZ.EncodeBase64 + Working, one line", EncodeOneLine, CallClassEncode,
       "encode", &OneLine()},
      {"class_encode_wrapped", "Base64QVZ.EncodeBase64 + Working, 76 + CR LF", EncodeWrapped,
       CallClassEncodeWrapped, "encode", &Wrapped()},
      {"class_decode", "Base64QVZ.DecodeBase64 + Working, one line", DecodeOneLine, CallClassDecode,
       "decode", &CleanText()},
      {"class_decode_wrapped", "Base64QVZ.DecodeBase64 + Working, 76 + CR LF", DecodeWrapped,
       CallClassDecode, "decode", &WrappedText()},
  };
}

bool Right(const PathCase &c, const Work &work, const simhost::CallResult &r) {
  if (r.exception) return false;
  if (c.call == CallUuEncode) return CallUuDecode(r.result.bytes).result.bytes == work.expected;
  return r.result.bytes == work.expected;
}

void RegisterPath(const PathCase &c, int64_t size) {
  Placement placement{"Whole path", c.label, SizeLabel(size), size, ""};
  if (c.kernelOperation) {
    placement.kernelBenchmark =
        KernelBenchmarkName(ActiveBase64Kernel().name, c.kernelOperation, *c.layout, size);
  }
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
