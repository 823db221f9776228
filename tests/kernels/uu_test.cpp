// Every uuencoding kernel codes whole data lines exactly as the reference, and the reference
// writes the lines the line writer writes and reads them as the line reader does: every length
// at several offsets, line ends of every kind, and a fault at every position of the lines, in
// exact-size buffers.
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <memory>
#include <random>
#include <string>

#include "codecs/base64_kernels.h"
#include "codecs/uu_format.h"
#include "codecs/uu_lines.h"
#include "tests/kernels/kernel_support.h"

namespace {

using Bytes = std::string;
using kernel_support::KernelName;
using kernel_support::Placed;
using kernel_support::RandomBytes;

using kernel_support::ExpectUntouchedPast;
using kernel_support::GuardedBlock;

Bytes EncodeLines(const CodecKernel &kernel, const Bytes &bytes, size_t offset) {
  const Placed in = kernel_support::Place(bytes, offset);
  const int64_t size = static_cast<int64_t>(bytes.size()) / 45 * 62;
  auto out = std::make_unique<unsigned char[]>(size > 0 ? size : 1);
  const int64_t written =
      kernel.uuEncodeLines(in.data, static_cast<int64_t>(bytes.size()), out.get());
  EXPECT_EQ(written, size);
  return Bytes(reinterpret_cast<char *>(out.get()), size);
}

struct LinesDecoded {
  int64_t consumed;
  Bytes bytes;
  bool operator==(const LinesDecoded &o) const {
    return consumed == o.consumed && bytes == o.bytes;
  }
};

std::ostream &operator<<(std::ostream &os, const LinesDecoded &d) {
  return os << "{consumed " << d.consumed << ", " << d.bytes.size() << " bytes}";
}

LinesDecoded DecodeLines(const CodecKernel &kernel, const Bytes &text) {
  const Placed in = kernel_support::Place(text);
  const size_t size = text.size() / 62 * 45;
  auto out = GuardedBlock(size);
  int64_t written = -1;
  const int64_t consumed =
      kernel.uuDecodeLines(in.data, static_cast<int64_t>(text.size()), out.get(), &written);
  EXPECT_GE(written, 0);
  if (written < 0) return {consumed, ""};
  ExpectUntouchedPast(out.get(), written, size);
  return {consumed, Bytes(reinterpret_cast<char *>(out.get()), written)};
}

// The data lines as the line writer writes them, with each LF replaced by `lineEnd`.
Bytes WrittenLines(const Bytes &bytes, const Bytes &lineEnd = "\n") {
  std::string text;
  UuAppendDataLines(&text, reinterpret_cast<const unsigned char *>(bytes.data()),
                    static_cast<int64_t>(bytes.size()));
  Bytes out;
  for (char c : text) out += c == '\n' ? lineEnd : Bytes(1, c);
  return out;
}

// The reference writes what the line writer writes for whole lines, and decodes a run of them
// back as the line reader does; it stops before a line the reader would read otherwise.
TEST(UuLinesReference, AgreesWithTheLineWriterAndReader) {
  std::mt19937 rng(40);
  for (int lines = 0; lines <= 4; ++lines) {
    const Bytes bytes = RandomBytes(&rng, 45 * static_cast<size_t>(lines));
    EXPECT_EQ(EncodeLines(kReferenceCodecKernel, bytes, 0), WrittenLines(bytes));
    const Bytes text = WrittenLines(bytes) + "`\n";
    EXPECT_EQ(DecodeLines(kReferenceCodecKernel, text),
              (LinesDecoded{62 * static_cast<int64_t>(lines), bytes}));
  }
  const Bytes line = WrittenLines(RandomBytes(&rng, 45));
  const Bytes data = line.substr(1, 60);
  const struct {
    Bytes text;
    int64_t consumed;
  } cases[] = {
      {line + "`", 62},                                               // LF
      {"M" + data + "\r\n\r\n\n`", 66},                               // every line end after it
      {"M" + data + "\r", 62},                                        // a line end up to the end
      {"M" + data, 0},                                                // no line end yet
      {"L" + data + "\n", 0},                                         // another count
      {"M" + data.substr(0, 59) + "\n", 0},                           // a short line
      {"M" + data.substr(0, 30) + "\r" + data.substr(31) + "\n", 0},  // a line end inside
      {"M" + data + "x\n", 0},                                        // a long line
  };
  for (const auto &c : cases) {
    EXPECT_EQ(DecodeLines(kReferenceCodecKernel, c.text).consumed, c.consumed) << c.text;
  }
}

class KernelUuTest : public kernel_support::EveryKernelTest {};

TEST_P(KernelUuTest, EncodesEveryLengthAsTheReference) {
  std::mt19937 rng(41);
  for (size_t length = 0; length <= 500; ++length) {
    const Bytes bytes = RandomBytes(&rng, length);
    const Bytes expected = EncodeLines(kReferenceCodecKernel, bytes, 0);
    for (size_t offset : {0, 1, 5, 31}) {
      ASSERT_EQ(EncodeLines(kernel(), bytes, offset), expected)
          << "length " << length << " offset " << offset;
    }
  }
}

// Runs of lines with every kind of line end, cut at every length, and with a fault put at
// every position of three lines ending LF or CR LF: a line end, another character for "M", a
// character dropped.
TEST_P(KernelUuTest, DecodesAsTheReference) {
  std::mt19937 rng(42);
  for (const Bytes &lineEnd : {Bytes("\n"), Bytes("\r\n"), Bytes("\r"), Bytes("\n\n\r")}) {
    const Bytes text = WrittenLines(RandomBytes(&rng, 45 * 5), lineEnd) + "`\nend\n";
    for (size_t length = 0; length <= text.size(); ++length) {
      const Bytes part = text.substr(0, length);
      ASSERT_EQ(DecodeLines(kernel(), part), DecodeLines(kReferenceCodecKernel, part))
          << "length " << length;
    }
  }
  for (const Bytes &lineEnd : {Bytes("\n"), Bytes("\r\n")}) {
    const Bytes text = WrittenLines(RandomBytes(&rng, 45 * 3), lineEnd) + "#86)C\n`\n";
    for (size_t at = 0; at < text.size(); ++at) {
      for (const Bytes &fault : {Bytes("\n"), Bytes("\r"), Bytes("L"), Bytes("")}) {
        Bytes changed = text;
        changed.replace(at, 1, fault);
        ASSERT_EQ(DecodeLines(kernel(), changed), DecodeLines(kReferenceCodecKernel, changed))
            << "fault at " << at << " in lines ending " << (lineEnd.size() == 1 ? "LF" : "CR LF");
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Kernels, KernelUuTest, kernel_support::EveryKernel(), KernelName);

}  // namespace
