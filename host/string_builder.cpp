// Every new host string goes through here. Seven-bit text named as a single-byte encoding
// (or as none) is tagged ASCII; UTF-16 and UTF-32 input becomes a UTF-8 host string, by the
// route that the host's version allows.
#include "host/string_builder.h"

#include <stdlib.h>
#include <string.h>

#include "compiler/compiler.h"
#include "host/entry_points.h"
#include "host/exceptions.h"
#include "process_state/globals.h"
#include "process_state/log.h"

namespace {

// The host takes a 32-bit count.
constexpr long long kCountLimit = 2147483648LL;

// Hosts from these versions can build a string straight from UTF-16 or UTF-32 bytes.
constexpr double kUTF16BuildVersion = 2012.0;
constexpr double kUTF32BuildVersion = 2013.0;

// UTF-32 input up to this many bytes is converted on the stack.
constexpr long long kStackConversionBytes = 799;
constexpr size_t kStackUnits = 2 * (kStackConversionBytes / 4) + 1;

constexpr uint16_t kReplacementCharacter = 0xFFFD;

void LogDebug(const char *text) {
  if (DebuggingOn()) LogMessageX("QVZ Debug: %s", text);
}

void LogUnnamedException() { LogDebug("Unnamed C++ Exception."); }

// The host converts the intermediate string to UTF-8; the intermediate's hold is dropped.
REALstring ConvertToUTF8(REALstring intermediate) {
  if (!intermediate) return nullptr;
  REALstring result = REALConvertString(intermediate, kREALEncodingUTF8);
  REALUnlockString(intermediate);
  return result;
}

REALstring PlainBuild(const void *bytes, long long count, uint32_t encoding) {
  REALstring s = REALBuildString(bytes, static_cast<int32_t>(count));
  if (s) REALSetStringEncoding(s, encoding);
  return s;
}

// Writes the UTF-16 form of one code unit; surrogate code points are dropped.
uint16_t *AppendUTF16(uint16_t *out, uint32_t u) {
  if (u >= 0xD800 && u <= 0xDFFF) return out;
  if (u < 0x10000) {
    *out++ = static_cast<uint16_t>(u);
  } else if (u <= 0x10FFFF) {
    *out++ = static_cast<uint16_t>(0xD800 + ((u - 0x10000) >> 10));
    *out++ = static_cast<uint16_t>(0xDC00 + ((u - 0x10000) & 0x3FF));
  } else {
    *out++ = kReplacementCharacter;
  }
  return out;
}

// `out` has room for two UTF-16 units per input unit; returns the units written.
size_t ConvertUTF32ToUTF16(const unsigned char *bytes, size_t unitCount, uint16_t *out) {
  uint16_t *end = out;
  for (size_t i = 0; i < unitCount; ++i) {
    uint32_t u;
    memcpy(&u, bytes + 4 * i, sizeof u);
    end = AppendUTF16(end, u);
  }
  return static_cast<size_t>(end - out);
}

// Older hosts cannot read UTF-32, so it goes to them as UTF-16. `count` is below 2^31, so
// the buffer size below cannot overflow.
REALstring BuildFromUTF32Locally(const void *bytes, long long count) {
  size_t unitCount = static_cast<size_t>(count) / 4;  // a trailing 1 to 3 bytes are ignored
  size_t bufferUnits = 2 * unitCount + 1;             // plus the terminating zero unit
  uint16_t stackBuffer[kStackUnits] = {};
  uint16_t *buffer = stackBuffer;
  if (count > kStackConversionBytes) {
    buffer = static_cast<uint16_t *>(calloc(bufferUnits, sizeof(uint16_t)));
    if (!buffer) {
      LogDebug("Out of memory in REALBuildUnicodeStringUTF32.");
      return nullptr;
    }
  }
  // The length is what was written before the terminating zero unit: a U+0000 in the
  // input is kept, since cutting the text there would lose everything after it.
  size_t written =
      ConvertUTF32ToUTF16(static_cast<const unsigned char *>(bytes), unitCount, buffer);
  REALstring result =
      REALBuildUnicodeStringUTF16(buffer, static_cast<long long>(written * sizeof(uint16_t)));
  if (buffer != stackBuffer) free(buffer);
  return result;
}

REALstring BuildFromUTF32(const void *bytes, long long count) {
  if (rbversion_rbversion < kUTF32BuildVersion) return BuildFromUTF32Locally(bytes, count);
  return ConvertToUTF8(
      REALBuildStringWithEncoding(bytes, static_cast<int32_t>(count), kREALEncodingUTF32));
}

REALstring BuildByEncoding(const void *bytes, long long count, uint32_t encoding) {
  switch (encoding) {
    case kREALEncodingUTF16:
      return REALBuildUnicodeStringUTF16(bytes, count);
    case kREALEncodingMacRoman:
    case kREALEncodingISOLatin1:
    case kREALEncodingWindowsLatin1:
    case kREALEncodingNone:
      if (IsSevenBit(static_cast<const unsigned char *>(bytes), count))
        encoding = kREALEncodingASCII;
      return PlainBuild(bytes, count, encoding);
    case kREALEncodingASCII:
    case kREALEncodingUTF8:
      return PlainBuild(bytes, count, encoding);
    case kREALEncodingUTF32:
      return BuildFromUTF32(bytes, count);
    default:
      if (DebuggingOn())
        LogMessageX("QVZ Debug: %s %u", "Unknown encoding in REALBuildUnicodeString", encoding);
      return PlainBuild(bytes, count, encoding);
  }
}

constexpr uint64_t kHighBits = 0x8080808080808080ULL;

uint64_t WordAt(const unsigned char *bytes) {
  uint64_t word;
  memcpy(&word, bytes, sizeof word);
  return word;
}

// The high bits of the 64 bytes at `bytes`, or'ed together: one test per block. The words are
// the compiler's generic vectors of two 64-bit lanes (SSE2 on x86-64, which every such CPU
// has), so a block takes four loads.
using Words2 = QVZ_VECTOR_OF(uint64_t, 16);

Words2 VectorAt(const unsigned char *bytes) {
  Words2 v;
  memcpy(&v, bytes, sizeof v);
  return v;
}

uint64_t HighBitsOfBlock(const unsigned char *bytes) {
  const Words2 any =
      (VectorAt(bytes) | VectorAt(bytes + 16)) | (VectorAt(bytes + 32) | VectorAt(bytes + 48));
  return (any[0] | any[1]) & kHighBits;
}

}  // namespace

// Every result of the codecs passes through here, so the scan takes 64 bytes a step; once a
// block shows a high bit, the byte-wise loop finds where, inside that block.
bool IsSevenBit(const unsigned char *bytes, int64_t count) {
  if (!bytes || count <= 0) return true;
  constexpr size_t kBlock = 64;
  const size_t n = static_cast<size_t>(count);
  size_t i = 0;
  while (i + kBlock <= n && HighBitsOfBlock(bytes + i) == 0) i += kBlock;
  while (i + sizeof(uint64_t) <= n && (WordAt(bytes + i) & kHighBits) == 0) i += sizeof(uint64_t);
  for (; i < n; ++i)
    if (bytes[i] >= 0x80) return false;
  return true;
}

// Nil for no bytes or more than the host takes; otherwise `build` runs inside the barrier.
template <class Build>
REALstring BuildWithinLimits(const void *bytes, long long count, Build build) {
  if (!bytes || count <= 0) return nullptr;
  if (count >= kCountLimit) {
    LogDebug("Count too big for REALBuildUnicodeString.");
    return nullptr;
  }
  return WithExceptionBarrier<REALstring>(nullptr, build, LogUnnamedException);
}

REALstring REALBuildUnicodeString(const void *bytes, long long count, unsigned int encoding) {
  return BuildWithinLimits(bytes, count, [&] { return BuildByEncoding(bytes, count, encoding); });
}

REALstring BuildBytesOfKnownWidth(const void *bytes, long long count, bool sevenBit) {
  return BuildWithinLimits(bytes, count, [&] {
    return PlainBuild(bytes, count, sevenBit ? kREALEncodingASCII : kREALEncodingNone);
  });
}

REALstring REALBuildUnicodeStringUTF16(const void *units, long long byteLength) {
  // The host takes a 32-bit count; nothing sound can be built from more, or from less.
  if (!units || byteLength < 0 || byteLength >= kCountLimit) return nullptr;
  int32_t length = static_cast<int32_t>(byteLength);
  if (rbversion_rbversion >= kUTF16BuildVersion)
    return ConvertToUTF8(REALBuildStringWithEncoding(units, length, kREALEncodingUTF16));
  REALstring intermediate = REALBuildString(units, length);
  if (!intermediate) {
    LogDebug("Out of memory in REALBuildUnicodeStringUTF16.");
    return nullptr;
  }
  REALSetStringEncoding(intermediate, kREALEncodingUTF16);
  return ConvertToUTF8(intermediate);
}
