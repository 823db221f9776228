// In-process: REALBuildUnicodeString with arbitrary bytes, every encoding number and every
// host version threshold, and both string views over arbitrary host strings. Each input is
// one hand-made call whose holds the simulated host checks.
#include <string.h>

#include "fuzz/host_common.h"
#include "host/string_builder.h"
#include "host/string_views.h"
#include "process_state/globals.h"
#include "process_state/log.h"

using simhost::Value;

namespace {

// Built on first use and never deleted, so no host teardown runs at process exit.
simhost::Host &InProcessHost() {
  static simhost::Host *host = [] {
    simhost::Config config;
    config.loadPlugin = false;
    config.recordEntryCalls = false;
    // Millions of runs: only the last calls' dead strings are kept for the use-after-death check.
    config.deadRecordsKept = 1024;
    config.terminateStringData = false;  // the views' owned-copy path
    auto *h = new simhost::Host(config);
    // No plug-in module is loaded here, so the resolver is set by hand before the first builder or
    // view runs.
    gResolver = simhost::Host::Resolver();
    return h;
  }();
  return *host;
}

double HostVersion(hfuzz::Reader &in) {
  static const double kVersions[] = {0.0,    2010.0,  2010.029, 2012.0,  2012.5,
                                     2013.0, 2013.03, 2013.04,  2020.02, 3000.0};
  // Byte 23 picks index 3, version 2012.0; an exhausted input reads as 0 and picks version 0.0.
  return kVersions[in.Byte() % (sizeof kVersions / sizeof kVersions[0])];
}

// Does not check its argument: callers must first reject surrogates and values above 0x10FFFF.
// 0x20AC takes the three-byte branch and gives E2 82 AC.
void AppendUTF8(std::string &out, uint32_t u) {
  if (u < 0x80) {
    out += char(u);
  } else if (u < 0x800) {
    out += char(0xC0 | (u >> 6));
    out += char(0x80 | (u & 0x3F));
  } else if (u < 0x10000) {
    out += char(0xE0 | (u >> 12));
    out += char(0x80 | ((u >> 6) & 0x3F));
    out += char(0x80 | (u & 0x3F));
  } else {
    out += char(0xF0 | (u >> 18));
    out += char(0x80 | ((u >> 12) & 0x3F));
    out += char(0x80 | ((u >> 6) & 0x3F));
    out += char(0x80 | (u & 0x3F));
  }
}

// UTF-8 of UTF-32 units when every unit is a non-zero scalar value; nullopt otherwise.
std::optional<std::string> PlainUTF32(const std::string &bytes) {
  std::string out;
  // One to three leftover bytes are ignored, so six bytes are judged by their first unit alone.
  // The UTF-16 version rejects an odd tail instead.
  for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
    uint32_t u;
    memcpy(&u, bytes.data() + i, 4);
    if (u == 0 || u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF)) return std::nullopt;
    AppendUTF8(out, u);
  }
  return out;
}

// The same for UTF-16 units in well-formed pairs.
std::optional<std::string> PlainUTF16(const std::string &bytes) {
  if (bytes.size() % 2) return std::nullopt;
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 2) {
    uint16_t u;
    memcpy(&u, bytes.data() + i, 2);
    // A low surrogate here has no high one before it, because a valid pair is consumed whole
    // below.
    if (u == 0 || (u >= 0xDC00 && u <= 0xDFFF)) return std::nullopt;
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (i + 4 > bytes.size()) return std::nullopt;
      uint16_t low;
      memcpy(&low, bytes.data() + i + 2, 2);
      if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
      // D83D DE00 gives 0x10000 + (0x3D << 10 | 0x200) = 0x1F600.
      AppendUTF8(out, 0x10000 + ((uint32_t(u - 0xD800) << 10) | (low - 0xDC00)));
      // Skips the low half; the loop's own step skips the high half.
      i += 2;
    } else {
      AppendUTF8(out, u);
    }
  }
  return out;
}

void CheckBuilt(const std::string &bytes, uint32_t encoding, const Value &v) {
  // Byte-wide text below 0x80 must come back tagged ASCII whatever encoding was asked for: "ab" as
  // MacRoman becomes ASCII, but a single 0x80 byte stays MacRoman.
  const bool sevenBit = hfuzz::IsSevenBit(bytes);
  switch (encoding) {
    case kREALEncodingMacRoman:
    case kREALEncodingISOLatin1:
    case kREALEncodingWindowsLatin1:
    case kREALEncodingNone:
      hfuzz::Check(v.bytes == bytes, "byte-wide build changed the bytes");
      hfuzz::Check(v.encoding == (sevenBit ? uint32_t(kREALEncodingASCII) : encoding),
                   "byte-wide build tagged wrongly");
      return;
    case kREALEncodingUTF16:
    case kREALEncodingUTF32: {
      if (v.IsNil()) return;  // an odd tail or a zero unit may leave nothing to build
      hfuzz::Check(v.encoding == kREALEncodingUTF8, "wide build not tagged UTF-8");
      auto want = encoding == kREALEncodingUTF16 ? PlainUTF16(bytes) : PlainUTF32(bytes);
      // Without a model answer, as for a lone surrogate or a zero unit, only the UTF-8 tag is
      // checked.
      if (want && !want->empty()) hfuzz::Check(v.bytes == *want, "wide build converted wrongly");
      return;
    }
    default:
      // ASCII, UTF-8 and unknown encoding numbers land here, and keep their tag even when bytes
      // are above 0x7F.
      hfuzz::Check(v.bytes == bytes && v.encoding == encoding, "plain build changed the string");
  }
}

void FuzzBuilder(simhost::Host &host, const std::string &bytes, uint32_t encoding, bool hugeCount) {
  host.BeginCall();
  // The huge count claims 2^31 bytes more than the buffer holds, so the builder has to refuse it
  // before reading any data.
  const long long count =
      hugeCount ? (1LL << 31) + (long long)bytes.size() : (long long)bytes.size();
  REALstring s = REALBuildUnicodeString(bytes.empty() ? nullptr : bytes.data(), count, encoding);
  const Value v = host.Read(s);
  // Nil is required for a refused count and forbidden for other non-wide input. Accepted wide
  // input may give either, so it is left to CheckBuilt.
  if (bytes.empty() || hugeCount)
    hfuzz::Check(s == nullptr, "refused count gave a string");
  else if (encoding != kREALEncodingUTF16 && encoding != kREALEncodingUTF32)
    hfuzz::Check(s != nullptr, "build gave nil");
  if (s) CheckBuilt(bytes, encoding, v);
  try {
    // The string goes in as the call's result, unlike in FuzzViews, which returns nothing. A
    // breach aborts so that libFuzzer records the input.
    host.EndCall(s);
  } catch (const simhost::HoldBreach &breach) {
    fprintf(stderr, "hold breach in the builder:\n%s\n", breach.what());
    abort();
  }
}

void FuzzViews(simhost::Host &host, const std::string &bytes, uint32_t encoding, bool nil) {
  // Created before BeginCall and released after EndCall, so the string outlives both views and the
  // test's own hold stays outside the checked call.
  REALstring s = nil ? nullptr : host.NewString(bytes, encoding);
  host.BeginCall();
  {
    // Each view sits in its own block so that its destructor has run before EndCall checks the
    // holds.
    rbData view(s);
    hfuzz::Check(nil ? view.length == 0 && view.data == nullptr
                     : view.length == int64_t(bytes.size()) &&
                           (bytes.empty() || memcmp(view.data, bytes.data(), bytes.size()) == 0),
                 "rbData does not show the stored bytes");
  }
  {
    rbText text(s);
    // Starting at -1 shows whether UTF8 really wrote the length.
    int64_t length = -1;
    const char *utf8 = text.UTF8(&length);
    hfuzz::Check(utf8 != nullptr && length >= 0 && utf8[length] == '\0',
                 "UTF8 not zero-terminated");
    int64_t again = -1;
    // The same pointer is required, not just equal text, so a second conversion into a new buffer
    // fails.
    hfuzz::Check(text.UTF8(&again) == utf8 && again == length, "UTF8 worked out twice");
    // Wide encodings are left out because their bytes are not characters, even when all are below
    // 0x80.
    if (!nil && hfuzz::ByteWide(encoding) && hfuzz::IsSevenBit(bytes))
      hfuzz::Check(std::string(utf8, length) == bytes, "7-bit text not shown as stored");
    if (nil) hfuzz::Check(length == 0, "nil text not empty");
  }
  try {
    host.EndCall();
  } catch (const simhost::HoldBreach &breach) {
    fprintf(stderr, "hold breach in the views:\n%s\n", breach.what());
    abort();
  }
  if (s) host.ReleaseString(s);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  InProcessHost();
  return 0;
}

// The bytes are read in a fixed order: flags, host version, encoding, then the string. Changing
// that order gives saved inputs another meaning.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  simhost::Host &host = InProcessHost();
  hfuzz::Reader in(data, size);
  const uint8_t flags = in.Byte();
  rbversion_rbversion = HostVersion(in);
  // Needs all three bits, so debugging is on for one flags value in eight.
  DebuggingEnabled = (flags & 0x70) == 0x70;
  const uint32_t encoding = hfuzz::Encoding(in);
  const std::string bytes = in.Rest();
  // Bit 0 picks the target; bits 1 and 2 together ask for its special case. Flags 7 views a nil
  // string, and flags 6 builds with the huge count.
  if (flags & 1)
    FuzzViews(host, bytes, encoding, (flags & 6) == 6);
  else
    FuzzBuilder(host, bytes, encoding, (flags & 6) == 6);
  return 0;
}
