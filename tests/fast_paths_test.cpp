// The fast paths of a whole call, each checked against a plain reading of the same rule: the
// 7-bit scan of the string builder, 64 bytes a step, and the URL-safe encoder, whose kernels
// write the URL alphabet themselves (only a break string holding "+" or "/" is translated
// after encoding).
#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <random>
#include <string>

#include "host/string_builder.h"
#include "simhost/simhost.h"

namespace {

using simhost::Host;
using simhost::Value;

// A high byte anywhere, in the first block, on either side of a block or word boundary, in
// the tail, is found; the scan reads nothing past the count (the buffer ends there).
TEST(SevenBitScan, FindsAHighByteAtEveryPosition) {
  for (const size_t length : {1, 7, 8, 9, 63, 64, 65, 71, 72, 127, 128, 129, 200}) {
    auto bytes = std::make_unique<unsigned char[]>(length);
    memset(bytes.get(), 'A', length);
    EXPECT_TRUE(IsSevenBit(bytes.get(), static_cast<int64_t>(length))) << length;
    for (size_t p = 0; p < length; ++p) {
      for (const unsigned char high : {0x80, 0xFF}) {
        bytes[p] = high;
        EXPECT_FALSE(IsSevenBit(bytes.get(), static_cast<int64_t>(length)))
            << "length " << length << " high byte at " << p;
      }
      bytes[p] = 0x7F;
      EXPECT_TRUE(IsSevenBit(bytes.get(), static_cast<int64_t>(length))) << length << " " << p;
      bytes[p] = 'A';
    }
  }
}

// The standard encoder's text with "+" and "/" swapped and at most two final "=" dropped.
std::string AsUrlText(std::string text) {
  for (char &c : text) c = c == '+' ? '-' : c == '/' ? '_' : c;
  for (int dropped = 0; dropped < 2 && !text.empty() && text.back() == '='; ++dropped)
    text.pop_back();
  return text;
}

// Inputs of many sizes, one line and wrapped, and a break string the translation changes too:
// the URL-safe text is the standard text with the alphabet swapped and the final padding
// dropped, and decoding gives the data back.
TEST(UrlTranslation, AgreesWithTheWholeStandardText) {
  Host h;
  std::mt19937_64 rng(0x511CE);
  struct Layout {
    int64_t breakposition;
    std::string breakstring;
  };
  const Layout layouts[] = {{0, ""}, {76, "\r\n"}, {5, "+/"}, {64, "\n"}};
  for (const int64_t size : {12286, 12287, 12288, 12289, 24576, 24578, 40001}) {
    std::string data(static_cast<size_t>(size), '\0');
    for (char &c : data) c = static_cast<char>(rng());
    for (const Layout &layout : layouts) {
      SCOPED_TRACE(testing::Message() << "size " << size << " break " << layout.breakposition);
      const std::vector<Value> args{Value::Bytes(data), Value::Int(layout.breakposition),
                                    Value::Bytes(layout.breakstring)};
      const std::string url = h.Call("EncodeBase64URLQVZ", args).result.bytes;
      EXPECT_EQ(url, AsUrlText(h.Call("EncodeBase64QVZ", args).result.bytes));
      if (layout.breakstring == "+/") continue;  // a break string of "-_" decodes as data
      EXPECT_EQ(h.Call("DecodeBase64URLQVZ", {Value::Bytes(url)}).result.bytes, data);
    }
  }
}

}  // namespace
