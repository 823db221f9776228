// uuEncodeQVZ: the exact text, the begin line's octal mode and file name, and the data lines.
#include <gtest/gtest.h>

#include <string>

#include "simhost/simhost.h"

namespace {

using simhost::Host;
using simhost::Value;

// Calls uuEncodeQVZ through a simulated host and compares the text it makes, byte for byte, with
// the begin line, data lines, zero line and end line expected. Encode returns only the bytes of
// the result; tests that leave out the mode or look at the encoding call the host directly. Later
// tests hold two of the three arguments fixed and vary the third: the mode, the name or the data.
std::string Encode(Host &h, const Value &data, const Value &name, int64_t mode) {
  return h.Call("uuEncodeQVZ", {data, name, Value::Int(mode)}).result.bytes;
}

TEST(UuEncode, WholeTexts) {
  Host h;
  // With no mode argument the begin line says 755. The bytes 97, 98, 99 split into 24, 22, 9, 35,
  // and adding 32 gives "86)C" after the count character "#", 3 + 32.
  EXPECT_EQ(h.Call("uuEncodeQVZ", {Value::Bytes("abc"), Value::Str("x.txt")}).result.bytes,
            "begin 755 x.txt\n#86)C\n`\nend\n");
  EXPECT_EQ(Encode(h, Value::Bytes(""), Value::Str("a"), 0644), "begin 644 a\n`\nend\n");
  EXPECT_EQ(Encode(h, Value::Nil(), Value::Str("a"), 0644), "begin 644 a\n`\nend\n");
  // A single byte still fills a group of four characters; the count "!" is what tells a decoder to
  // keep one byte.
  EXPECT_EQ(Encode(h, Value::Bytes(std::string(1, '\0')), Value::Str("a"), 0644),
            "begin 644 a\n!````\n`\nend\n");
}

TEST(UuEncode, ModeIsTheLow32BitsInOctal) {
  struct Case {
    int64_t mode;
    const char *line;
  };
  // 0x1000001ED loses its top bit and leaves 0x1ED, octal 755. INT64_MIN has no bits set in its
  // low half, so it prints as 0.
  const Case cases[] = {
      {0, "begin 0 f\n"},
      {0755, "begin 755 f\n"},
      {-1, "begin 37777777777 f\n"},
      {INT64_C(0x1000001ED), "begin 755 f\n"},
      {INT64_MIN, "begin 0 f\n"},
      {0x80000000, "begin 20000000000 f\n"},
  };
  Host h;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.mode);
    const std::string text = Encode(h, Value::Bytes("x"), Value::Str("f"), c.mode);
    // If the text had no line feed, find would return npos, npos + 1 wraps to 0, and the empty
    // string would fail the comparison.
    EXPECT_EQ(text.substr(0, text.find('\n') + 1), c.line);
  }
}

TEST(UuEncode, NameIsWrittenAsUtf8) {
  struct Case {
    const char *what;
    Value name;
    std::string line;
    uint32_t encoding;  // of the whole text
  };
  // The byte E9 is U+00C8 in Mac Roman but U+00E9 in Latin-1, hence the different UTF-8 bytes.
  // Cutting the name at a line end keeps the rest of it from becoming a line of its own, which a
  // decoder would read as data.
  const Case cases[] = {
      {"7-bit", Value::Str("x.txt"), "begin 755 x.txt\n", kREALEncodingASCII},
      {"UTF-8", Value::Str("\xc3\xa9.txt"), "begin 755 \xc3\xa9.txt\n", kREALEncodingNone},
      {"no encoding, Mac Roman rebuild", Value::Bytes("\xe9"), "begin 755 \xc3\x88\n",
       kREALEncodingNone},
      {"ISO Latin-1", Value::Str("\xe9", kREALEncodingISOLatin1), "begin 755 \xc3\xa9\n",
       kREALEncodingNone},
      {"UTF-16", Value::Str(std::string("a\0\xe9\0", 4), kREALEncodingUTF16),
       "begin 755 a\xc3\xa9\n", kREALEncodingNone},
      {"empty", Value::Str(""), "begin 755 \n", kREALEncodingASCII},
      {"nil", Value::Nil(), "begin 755 \n", kREALEncodingASCII},
      {"stops at a zero byte", Value::Str(std::string("ab\0cd", 5)), "begin 755 ab\n",
       kREALEncodingASCII},
      {"stops at a line feed", Value::Str("ab\ncd"), "begin 755 ab\n", kREALEncodingASCII},
      {"stops at a carriage return", Value::Str("ab\r\ncd"), "begin 755 ab\n", kREALEncodingASCII},
      {"a line end first leaves no name", Value::Str("\nab"), "begin 755 \n", kREALEncodingASCII},
  };
  Host h;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const auto out = h.Call("uuEncodeQVZ", {Value::Bytes("abc"), c.name, Value::Int(0755)});
    EXPECT_EQ(out.result.bytes, c.line + "#86)C\n`\nend\n");
    EXPECT_EQ(out.result.encoding, c.encoding);
  }
}

TEST(UuEncode, LinesHoldAtMost45Bytes) {
  // A full line is "M", 45 + 32 = 77, and 60 characters for 15 groups of three bytes.
  const std::string full = "M" + std::string(60, '`') + "\n";
  struct Case {
    size_t bytes;
    std::string lines;
  };
  const Case cases[] = {
      {0, ""},
      {1, "!````\n"},
      {2, "\"````\n"},
      {45, full},
      {46, full + "!````\n"},
      {90, full + full},
      {91, full + full + "!````\n"},
  };
  Host h;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(Encode(h, Value::Bytes(std::string(c.bytes, '\0')), Value::Str("z"), 0644),
              "begin 644 z\n" + c.lines + "`\nend\n");
  }
}

// Each 6-bit value is written as value + 32, zero as the grave accent: all of "!" to "`"
// appear, and no space is ever written.
TEST(UuEncode, EveryValueMapsIntoTheCharacterRange) {
  std::string data;
  // Sixteen rounds of three bytes make 48 bytes, so the text has a line of 45 and a line of 3.
  for (int v = 0; v < 64; v += 4) {
    // Three bytes whose four values are v, v+1, v+2, v+3.
    const unsigned bits = (v << 18) | ((v + 1) << 12) | ((v + 2) << 6) | (v + 3);
    data += static_cast<char>(bits >> 16);
    data += static_cast<char>((bits >> 8) & 0xFF);
    data += static_cast<char>(bits & 0xFF);
  }
  Host h;
  const std::string text = Encode(h, Value::Bytes(data), Value::Str("v"), 0644);
  // The first line holds the values 0 to 59; 0 is added here as the grave accent because the
  // loop's value + 32 would make it a space.
  std::string expected = "begin 644 v\n" + std::string(1, static_cast<char>(32 + 45)) + "`";
  for (int v = 1; v < 60; ++v) expected += static_cast<char>(32 + v);
  // The second line starts with its count of 3 and holds the values 60 to 63, the last of which is
  // "_".
  expected += "\n" + std::string(1, static_cast<char>(32 + 3));
  for (int v = 60; v < 64; ++v) expected += static_cast<char>(32 + v);
  EXPECT_EQ(text, expected + "\n`\nend\n");
}

}  // namespace
