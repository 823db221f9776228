// Shared pieces of the host fuzz targets: one simulated host per process that loads the
// sanitized plug-in module, a reader that turns fuzz bytes into arguments, the Base64 model
// as the oracle, and the checks of what a script sees of a result.
#pragma once

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <string_view>
#include <vector>

#include "simhost/simhost.h"
#include "tests/base64_model.h"

namespace hfuzz {

// Aborts the fuzzer with a message: libFuzzer records the input as a crash.
[[noreturn]] inline void Fail(const char *what) {
  fprintf(stderr, "host fuzz check failed: %s\n", what);
  abort();
}

inline void Check(bool ok, const char *what) {
  if (!ok) Fail(what);
}

// The exit status of a run forced onto a kernel (QVZ_KERNEL) that the plug-in did not take,
// because the name is unknown or the machine cannot run it: fuzz/run_all.sh counts it as
// skipped, since the run would only repeat the one on the best kernel.
constexpr int kForcedKernelNotTaken = 77;

// The plug-in logs one line at load when it does not take the kernel QVZ_KERNEL names.
inline void ExitUnlessForcedKernelTaken(const simhost::Host &host) {
  for (const std::string &line : host.LoadLog()) {
    if (line.rfind("QVZ_KERNEL=", 0) == 0) {
      fprintf(stderr, "%s\n", line.c_str());
      _Exit(kForcedKernelNotTaken);  // not exit(): libFuzzer reports that as a finding
    }
  }
}

// One host per process: loading the module is far slower than one call.
inline simhost::Host &TheHost() {
  static simhost::Host *host = [] {
    simhost::Config config;
    config.pluginPath = QVZ_HFUZZ_PLUGIN;
    config.recordEntryCalls = false;
    // Millions of runs: only the last calls' dead strings are kept for the use-after-death check.
    config.deadRecordsKept = 1024;
    auto *loaded = new simhost::Host(config);
    ExitUnlessForcedKernelTaken(*loaded);
    return loaded;
  }();
  return *host;
}

// Every call goes through here so that a hold breach or an unexpected host-side error aborts.
inline simhost::CallResult Call(const std::string &name, std::vector<simhost::Value> args) {
  try {
    return TheHost().Call(name, std::move(args));
  } catch (const simhost::HoldBreach &breach) {
    fprintf(stderr, "hold breach in %s:\n%s\n", name.c_str(), breach.what());
    abort();
  }
}

// The same for a class method on `self`.
inline simhost::CallResult CallMethod(REALobject self, const std::string &name,
                                      std::vector<simhost::Value> args) {
  try {
    return TheHost().CallMethod(self, name, std::move(args));
  } catch (const simhost::HoldBreach &breach) {
    fprintf(stderr, "hold breach in the method %s:\n%s\n", name.c_str(), breach.what());
    abort();
  }
}

// Consumes the fuzz input from the front; runs dry into zeros and empty strings.
class Reader {
 public:
  Reader(const uint8_t *data, size_t size) : data_(data), size_(size) {}

  uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  uint64_t U64() {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = (v << 8) | Byte();
    return v;
  }
  // Up to `max` bytes, the count taken from one byte of the input.
  std::string Bytes(size_t max) {
    size_t n = Byte() % (max + 1);
    if (n > size_ - pos_) n = size_ - pos_;
    std::string out(reinterpret_cast<const char *>(data_ + pos_), n);
    pos_ += n;
    return out;
  }
  std::string Rest() {
    std::string out(reinterpret_cast<const char *>(data_ + pos_), size_ - pos_);
    pos_ = size_;
    return out;
  }

 private:
  const uint8_t *data_;
  size_t size_;
  size_t pos_ = 0;
};

// Break positions worth hitting: small ones, line widths, the sign boundary and the extremes
// where ceiling arithmetic overflows.
inline int64_t BreakPosition(Reader &in) {
  static const int64_t kSpecial[] = {0,
                                     -1,
                                     1,
                                     3,
                                     4,
                                     5,
                                     8,
                                     64,
                                     76,
                                     77,
                                     INT64_MIN,
                                     INT64_MAX,
                                     INT64_MAX - 2,
                                     INT32_MAX,
                                     int64_t(INT32_MAX) + 1};
  uint8_t pick = in.Byte();
  if (pick < 200) return int64_t(pick % 100) - 10;
  if (pick < 230) return kSpecial[pick % (sizeof kSpecial / sizeof kSpecial[0])];
  return int64_t(in.U64());
}

// Host encoding numbers: every one the host knows, and now and then an arbitrary one.
inline uint32_t Encoding(Reader &in) {
  static const uint32_t kKnown[] = {
      kREALEncodingMacRoman, kREALEncodingUTF16, kREALEncodingISOLatin1, kREALEncodingWindowsLatin1,
      kREALEncodingASCII,    kREALEncodingUTF8,  kREALEncodingUTF32,     kREALEncodingNone};
  uint8_t pick = in.Byte();
  if (pick < 240) return kKnown[pick % 8];
  return uint32_t(in.U64());
}

// The oracle of the Base64 targets: the model the kernel tests check against.
using base64_model::ModelDecode;
using base64_model::ModelEncode;

inline std::string Octal(uint32_t v) {
  char buf[16];
  snprintf(buf, sizeof buf, "%o", v);
  return buf;
}

// uuencoded text as the format defines it: the begin line with the mode's low 32 bits in
// octal, lines of 45 bytes, the zero line and the end line.
inline std::string ModelUuEncode(std::string_view data, std::string_view name, int64_t mode) {
  std::string text = "begin " + Octal(uint32_t(mode)) + " " + std::string(name) + "\n";
  auto put = [&](unsigned v) { text += v ? char(v + 32) : '`'; };
  for (size_t i = 0; i < data.size(); i += 45) {
    const size_t n = std::min<size_t>(45, data.size() - i);
    text += char(n + 32);
    for (size_t g = 0; g < n; g += 3) {
      auto byte = [&](size_t k) { return k < n ? unsigned(uint8_t(data[i + k])) : 0u; };
      unsigned b0 = byte(g), b1 = byte(g + 1), b2 = byte(g + 2);
      put(b0 >> 2);
      put(((b0 & 3) << 4) | (b1 >> 4));
      put(((b1 & 15) << 2) | (b2 >> 6));
      put(b2 & 63);
    }
    text += '\n';
  }
  return text + "`\nend\n";
}

// The encodings whose strings hold one byte per character.
inline bool ByteWide(uint32_t encoding) {
  switch (encoding) {
    case kREALEncodingMacRoman:
    case kREALEncodingISOLatin1:
    case kREALEncodingWindowsLatin1:
    case kREALEncodingASCII:
    case kREALEncodingUTF8:
    case kREALEncodingNone:
      return true;
  }
  return false;
}

inline bool IsSevenBit(std::string_view s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

// What a script sees of a result: nil is the empty string.
inline std::string Text(const simhost::Value &v) { return v.IsNil() ? std::string() : v.bytes; }

// A non-nil result is never empty, and carries ASCII exactly when every byte is below 128.
inline void CheckCodecResult(const simhost::Value &v) {
  if (v.IsNil()) return;
  Check(v.kind == simhost::Value::Kind::String, "result is not a string");
  Check(!v.bytes.empty(), "non-nil empty result");
  uint32_t want = IsSevenBit(v.bytes) ? uint32_t(kREALEncodingASCII) : uint32_t(kREALEncodingNone);
  Check(v.encoding == want, "result tagged with the wrong encoding");
}

}  // namespace hfuzz
