// The toolkit of the kernel tests: random data; heap blocks that end exactly where their data
// ends (so that AddressSanitizer sees any access past them); encoding and decoding into
// output blocks of exactly the size the coder may write, followed by guard values that show a
// write past it, and a decoder's report of a high bit checked against the bytes it wrote; and
// a fixture that runs its tests once per kernel built in, named after the kernel.
#pragma once

#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <random>
#include <string>

#include "codecs/base64_block.h"
#include "codecs/base64_kernels.h"

namespace kernel_support {

// Data and text alike: bytes of any value.
using Bytes = std::string;

inline std::string RandomBytes(std::mt19937 *rng, size_t n) {
  std::string bytes(n, '\0');
  for (char &c : bytes) c = static_cast<char>((*rng)() & 0xFF);
  return bytes;
}

struct Placed {
  std::unique_ptr<unsigned char[]> block;
  const unsigned char *data;
};

// `bytes` placed `offset` bytes into a heap block that ends right after them; the bytes
// before them are `fill`.
inline Placed Place(const std::string &bytes, size_t offset = 0, unsigned char fill = 0) {
  Placed placed{std::make_unique<unsigned char[]>(offset + bytes.size() + (bytes.empty() ? 1 : 0)),
                nullptr};
  memset(placed.block.get(), fill, offset);
  memcpy(placed.block.get() + offset, bytes.data(), bytes.size());
  placed.data = placed.block.get() + offset;
  return placed;
}

// A byte that no coder writes by chance where a test looks for writes past a count.
constexpr unsigned char kUntouched = 0xA5;

// Guard bytes after an output block: more than the widest vector store, so that a store that
// starts inside the block and runs past it changes one.
constexpr size_t kGuardBytes = 64;

// An output block of `size` bytes and kGuardBytes guard bytes, every byte kUntouched.
inline std::unique_ptr<unsigned char[]> GuardedBlock(size_t size) {
  auto block = std::make_unique<unsigned char[]>(size + kGuardBytes);
  memset(block.get(), kUntouched, size + kGuardBytes);
  return block;
}

// Fails the test when a byte of `block` from `from` up to the end of its guard after `size` is
// no longer kUntouched.
inline void ExpectUntouchedFrom(const unsigned char *block, size_t from, size_t size,
                                const char *what) {
  for (size_t i = from; i < size + kGuardBytes; ++i) {
    if (block[i] != kUntouched) {
      ADD_FAILURE() << "wrote at " << i << ", " << what;
      return;
    }
  }
}

// The rule of coders that write exactly their output (encoders, the uu lines): nothing past
// the count.
inline void ExpectUntouchedPast(const unsigned char *block, int64_t written, size_t size) {
  EXPECT_LE(static_cast<size_t>(written), size) << "counted more than the block holds";
  if (static_cast<size_t>(written) > size) return;
  ExpectUntouchedFrom(block, static_cast<size_t>(written), size,
                      ("past its count " + std::to_string(written)).c_str());
}

// The rule of the Base64 decoders: nothing at or past the bound `size` (the most the whole
// text decodes to), whatever the count; the bytes between the count and the bound may be
// anything, and the bytes up to the count are checked against the reference by the tests.
inline void ExpectNothingPastBound(const unsigned char *block, int64_t written, size_t size) {
  EXPECT_LE(static_cast<size_t>(written), size) << "counted more than the block holds";
  ExpectUntouchedFrom(block, size, size, ("at or past the bound " + std::to_string(size)).c_str());
}

// What a resumable decoder left: its bytes and its cursor.
struct Decoded {
  std::string bytes;
  Base64DecodeCursor cursor;
  bool operator==(const Decoded &o) const {
    return bytes == o.bytes && cursor.position == o.cursor.position &&
           cursor.written == o.cursor.written && cursor.ended == o.cursor.ended &&
           cursor.highBit == o.cursor.highBit;
  }
};

inline std::ostream &operator<<(std::ostream &os, const Decoded &d) {
  return os << "{position " << d.cursor.position << ", written " << d.cursor.written << ", ended "
            << d.cursor.ended << ", high bit " << d.cursor.highBit << ", " << d.bytes.size()
            << " bytes}";
}

// A decoder's report of a high bit must say exactly whether a byte it wrote in this call, or
// one written before under the same cursor, is 0x80 or above.
inline void ExpectHighBitOfBytes(const Base64DecodeCursor &before, const Base64DecodeCursor &after,
                                 const unsigned char *out) {
  bool want = before.highBit;
  for (int64_t i = before.written; i < after.written; ++i) want = want || out[i] >= 0x80;
  EXPECT_EQ(after.highBit, want) << "high bit of the bytes from " << before.written << " to "
                                 << after.written;
}

// The most a decoder may write for `length` characters: ceil(3 * length / 4).
inline size_t DecodeBound(int64_t length) {
  return static_cast<size_t>(Base64DecodedBound(length));
}

// From `cursor` into a block of exactly DecodeBound(length) bytes, after `before`; a write
// at or past that bound fails the test.
inline Decoded Decode(DecodeUntilFunction decode, const Placed &in, int64_t length, int64_t limit,
                      Base64DecodeCursor cursor = {}, const std::string &before = "") {
  const size_t size = DecodeBound(length);
  auto out = GuardedBlock(size);
  memcpy(out.get(), before.data(), before.size());
  const Base64DecodeCursor incoming = cursor;
  decode(in.data, out.get(), length, limit, &cursor);
  ExpectNothingPastBound(out.get(), cursor.written, size);
  ExpectHighBitOfBytes(incoming, cursor, out.get());
  return {std::string(reinterpret_cast<char *>(out.get()), cursor.written), cursor};
}

// What one encoding slice wrote, and the characters on its last line after it.
struct Encoded {
  std::string text;
  int64_t lineChars;
};

// One slice of `bytes`, placed `offset` bytes into their block, from a line that already
// holds `lineChars` characters, into a block of exactly `size` bytes (AddressSanitizer sees a
// write past it).
inline Encoded EncodeInto(EncodeSliceFunction encode, const std::string &bytes, int64_t size,
                          int64_t breakposition = 0, const std::string &brk = "",
                          int64_t lineChars = 0, size_t offset = 0) {
  const Placed in = Place(bytes, offset, 0x5A);
  const Placed brkCopy = Place(brk);
  auto out = std::make_unique<unsigned char[]>(size > 0 ? static_cast<size_t>(size) : 1);
  Base64EncodeState state;
  state.lineChars = lineChars;
  const int64_t written =
      encode(in.data, out.get(), static_cast<int64_t>(bytes.size()), breakposition, brkCopy.data,
             static_cast<int64_t>(brk.size()), &state);
  EXPECT_LE(written, size);
  // Never read past the block, even when the encoder claims more than it was given.
  const int64_t kept = std::clamp<int64_t>(written, 0, size > 0 ? size : 0);
  return {std::string(reinterpret_cast<char *>(out.get()), kept), state.lineChars};
}

// The whole text of `bytes` from a fresh line, into a block of the size the length formula
// gives, which the encoder must fill exactly.
inline std::string Encode(EncodeSliceFunction encode, const std::string &bytes,
                          int64_t breakposition = 0, const std::string &brk = "",
                          size_t offset = 0) {
  const int64_t size = Base64EncodedLength(static_cast<int64_t>(bytes.size()), breakposition,
                                           static_cast<int64_t>(brk.size()));
  EXPECT_GE(size, 0);
  const std::string text = EncodeInto(encode, bytes, size, breakposition, brk, 0, offset).text;
  EXPECT_EQ(static_cast<int64_t>(text.size()), size)
      << "the length formula and the encoder disagree";
  return text;
}

// The reference encoder's text of `data`, with a line end after every `breakposition`
// characters (none for 0).
inline std::string ReferenceText(const std::string &data, int64_t breakposition = 0,
                                 const std::string &lineEnd = "") {
  return Encode(encode64_slice_reference, data, breakposition, lineEnd);
}

// The same text in slices of whole groups carrying the line state, each slice as long as
// `nextSlice()` says (the last one takes what is left), into one block of the formula's size.
template <class NextSlice>
std::string EncodeInSlices(EncodeSliceFunction encode, const std::string &bytes,
                           int64_t breakposition, const std::string &brk, NextSlice nextSlice) {
  const int64_t length = static_cast<int64_t>(bytes.size());
  const int64_t size = Base64EncodedLength(length, breakposition, static_cast<int64_t>(brk.size()));
  const Placed in = Place(bytes);
  const Placed brkCopy = Place(brk);
  auto out = std::make_unique<unsigned char[]>(size > 0 ? static_cast<size_t>(size) : 1);
  Base64EncodeState state;
  int64_t written = 0;
  for (int64_t p = 0; p < length;) {
    const int64_t n = std::min<int64_t>(length - p, nextSlice());
    if (n <= 0) {
      ADD_FAILURE() << "a slice of " << n << " bytes";
      break;
    }
    written += encode(in.data + p, out.get() + written, n, breakposition, brkCopy.data,
                      static_cast<int64_t>(brk.size()), &state);
    EXPECT_LE(written, size);
    if (written > size) break;
    p += n;
  }
  return std::string(reinterpret_cast<char *>(out.get()), written);
}

// A test instance per kernel built in. One this machine cannot run is skipped by name, so
// that a run on an older CPU shows what it left out.
class EveryKernelTest : public testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    const CodecBuiltKernel built = CodecBuiltKernelAt(GetParam());
    if (!built.runnable)
      GTEST_SKIP() << "this CPU cannot run the " << built.kernel->name << " kernel";
  }
  const CodecKernel &kernel() const { return *CodecBuiltKernelAt(GetParam()).kernel; }
};

inline auto EveryKernel() { return testing::Range(0, CodecBuiltKernelCount()); }

inline std::string KernelName(const testing::TestParamInfo<int> &info) {
  return CodecBuiltKernelAt(info.param).kernel->name;
}

}  // namespace kernel_support
