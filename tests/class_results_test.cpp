// The class methods code in slices between progress points; their text must still be byte
// for byte that of the global functions, whatever the input and the line layout.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "simhost/simhost.h"

namespace {

using simhost::Host;
using simhost::Value;

// Keeps the low byte of one draw per character, so zero bytes and bytes above 127 both occur. The
// generator advances n times, so a changed size also changes every later case of the same test.
std::string RandomBytes(std::mt19937_64 &rng, size_t n) {
  std::string s(n, '\0');
  for (char &c : s) c = static_cast<char>(rng() & 0xFF);
  return s;
}

// Sizes around the encoder's 12288-byte slices and the decoder's 4096-byte steps.
size_t RandomSize(std::mt19937_64 &rng) {
  // 12288 and 24576 are one and two full slices, and 36865 is three slices plus one byte.
  static const size_t edges[] = {0, 1, 2, 3, 4095, 4096, 4097, 12287, 12288, 12289, 24576, 36865};
  if (rng() % 3 == 0) return edges[rng() % std::size(edges)];
  return rng() % 40000;
}

TEST(ClassResults, EncoderMatchesEncodeBase64QVZ) {
  static const char *const breaks[] = {"", "\r\n", "\n", " ", "\xff\xfe", "AB"};
  Host h;
  REALobject o = h.NewObject("Base64QVZ");
  // Answering false lets each call run to its end; true would cancel it and give nil instead of
  // text to compare.
  h.OnWorking(o, [](double) { return false; });
  std::mt19937_64 rng(20240611);
  for (int i = 0; i < 40; ++i) {
    const std::string data = RandomBytes(rng, RandomSize(rng));
    // Ranges from -10 to 99, so negative positions, zero and values that are not multiples of 4
    // are all possible.
    const int64_t breakposition = static_cast<int64_t>(rng() % 110) - 10;
    const std::string breakstring = breaks[rng() % std::size(breaks)];
    SCOPED_TRACE(testing::Message() << "size " << data.size() << " break " << breakposition
                                    << " string length " << breakstring.size());
    const std::vector<Value> args{Value::Bytes(data), Value::Int(breakposition),
                                  Value::Bytes(breakstring)};
    const auto global = h.Call("EncodeBase64QVZ", args);
    const auto method = h.CallMethod(o, "EncodeBase64", args);
    EXPECT_EQ(method.result.bytes, global.result.bytes);
    EXPECT_EQ(method.result.encoding, global.result.encoding);
    // A nil result also has empty bytes, so the byte comparison alone can't tell nil from an empty
    // string.
    EXPECT_EQ(method.result.IsNil(), global.result.IsNil());
  }
}

// Base64 text with line breaks and, now and then, foreign characters and stray "=".
std::string RandomBase64Text(std::mt19937_64 &rng, size_t chars) {
  // chars counts alphabet characters only: 4096 of them in lines of 4 give 4096 + 1024 * 2 = 6144
  // bytes before any noise.
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  static const char *const foreign[] = {"\r\n", "\n", " ", "-", "_", "\xe9", "\x80", "@", "="};
  const unsigned noise = static_cast<unsigned>(rng() % 4);  // 0: clean text
  const size_t lineLength = 4 * (1 + rng() % 25);
  std::string text;
  for (size_t i = 0; i < chars; ++i) {
    text.push_back(alphabet[rng() % 64]);
    if ((i + 1) % lineLength == 0) text += "\r\n";
    // Testing noise first avoids a modulo by zero. A larger noise means fewer insertions: 1 gives
    // odds of 1 in 400 per character, 3 gives 1 in 1200.
    if (noise && rng() % (400 * noise) == 0) text += foreign[rng() % std::size(foreign)];
  }
  return text;
}

TEST(ClassResults, DecoderMatchesDecodeBase64QVZ) {
  Host h;
  REALobject o = h.NewObject("Base64QVZ");
  h.OnWorking(o, [](double) { return false; });
  std::mt19937_64 rng(77);
  for (int i = 0; i < 40; ++i) {
    const std::string text = RandomBase64Text(rng, RandomSize(rng));
    SCOPED_TRACE(testing::Message() << "case " << i << " length " << text.size());
    const auto global = h.Call("DecodeBase64QVZ", {Value::Bytes(text)});
    const auto method = h.CallMethod(o, "DecodeBase64", {Value::Bytes(text)});
    EXPECT_EQ(method.result.bytes, global.result.bytes);
    EXPECT_EQ(method.result.encoding, global.result.encoding);
    EXPECT_EQ(method.result.IsNil(), global.result.IsNil());
  }
}

TEST(ClassResults, RoundTripWithLineBreaks) {
  Host h;
  REALobject o = h.NewObject("Base64QVZ");
  std::mt19937_64 rng(5);
  for (int i = 0; i < 10; ++i) {
    // Starts at 1 because empty input encodes to nil.
    const std::string data = RandomBytes(rng, 1 + rng() % 50000);
    const auto text =
        h.CallMethod(o, "EncodeBase64", {Value::Bytes(data), Value::Int(76), Value::Bytes("\r\n")});
    EXPECT_EQ(h.CallMethod(o, "DecodeBase64", {text.result}).result.bytes, data);
  }
}

}  // namespace
