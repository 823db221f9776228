// EncodeBase64QVZ and DecodeBase64QVZ through the simulated host. Every call is also a hold
// check: the host throws HoldBreach after a call that left a hold unbalanced.
#include <gtest/gtest.h>
#include <stdint.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "simhost/simhost.h"
#include "tests/result_tags.h"

namespace {

using simhost::CallResult;
using simhost::Config;
using simhost::Host;
using simhost::Value;

using namespace result_tags;

// What a script receives: nil, or bytes with an encoding tag.
struct Expected {
  std::optional<std::string> bytes;  // nullopt: nil
  uint32_t encoding = kASCII;
};
const Expected kNil{std::nullopt};

void ExpectResult(const CallResult &r, const Expected &want, const std::string &what) {
  EXPECT_FALSE(r.exception.has_value()) << what << " raised " << r.exception->className;
  if (!want.bytes) {
    EXPECT_TRUE(r.result.IsNil()) << what << " gave " << testing::PrintToString(r.result.bytes);
    return;
  }
  ASSERT_FALSE(r.result.IsNil()) << what;
  EXPECT_EQ(r.result.bytes, *want.bytes) << what;
  EXPECT_EQ(r.result.encoding, want.encoding) << what;
}

struct Case {
  std::string what;
  std::vector<Value> args;
  Expected want;
};

TEST(EncodeBase64QVZ, MainPathsAndEdges) {
  Host h;
  const std::string b57(57, '\x01'), b58(58, '\x01');
  const std::string line76 = h.Call("EncodeBase64QVZ", {Value::Bytes(b57)}).result.bytes;
  ASSERT_EQ(line76.size(), 76u);
  const Case cases[] = {
      {"abc, defaults omitted", {Value::Bytes("abc")}, {"YWJj"}},
      {"abc, defaults given", {Value::Bytes("abc"), Value::Int(0), Value::Bytes("")}, {"YWJj"}},
      {"empty", {Value::Bytes(""), Value::Int(76), Value::Bytes("\r\n")}, kNil},
      {"nil", {Value::Nil(), Value::Int(76), Value::Bytes("\r\n")}, kNil},
      {"57 bytes", {Value::Bytes(b57), Value::Int(76), Value::Bytes("\r\n")}, {line76 + "\r\n"}},
      {"58 bytes",
       {Value::Bytes(b58), Value::Int(76), Value::Bytes("\r\n")},
       {line76 + "\r\nAQ=="}},
      {"empty break string",
       {Value::Bytes("abcabc"), Value::Int(76), Value::Bytes("")},
       {"YWJjYWJj"}},
      {"nil break string", {Value::Bytes("abcabc"), Value::Int(4), Value::Nil()}, {"YWJjYWJj"}},
      {"negative break position",
       {Value::Bytes("abcabc"), Value::Int(-1), Value::Bytes("\r\n")},
       {"YWJjYWJj"}},
      {"break after the last full line",
       {Value::Bytes("abcabc"), Value::Int(4), Value::Bytes("\r\n")},
       {"YWJj\r\nYWJj\r\n"}},
      // Stored bytes are encoded as they are, whatever the string's encoding.
      {"UTF-8 text", {Value::Str("\xC3\xA9")}, {"w6k="}},
      {"UTF-16 text", {Value::Str(std::string("A\0", 2), 0x100)}, {"QQA="}},
      // A break string with a byte of 128 or more makes the text untagged.
      {"high-byte break string",
       {Value::Bytes("abcabc"), Value::Int(4), Value::Bytes("\xA0")},
       {"YWJj\xA0YWJj\xA0", kNoEncoding}},
  };
  for (const Case &c : cases) ExpectResult(h.Call("EncodeBase64QVZ", c.args), c.want, c.what);
}

TEST(DecodeBase64QVZ, MainPathsAndEdges) {
  Host h;
  const Case cases[] = {
      {"abc", {Value::Bytes("YWJj")}, {"abc"}},
      {"high bytes untagged", {Value::Bytes("////")}, {"\xFF\xFF\xFF", kNoEncoding}},
      {"nothing decodable", {Value::Bytes("@@@")}, kNil},
      {"lone character", {Value::Bytes("Q")}, kNil},
      {"empty", {Value::Bytes("")}, kNil},
      {"nil", {Value::Nil()}, kNil},
      {"line ends", {Value::Bytes("QUJD\r\nRA==")}, {"ABCD"}},
      {"stops at the third-place =", {Value::Bytes("QUI\r\n=QUJD")}, {"AB"}},
      {"zero bytes are data", {Value::Bytes("AAAA")}, {std::string(3, '\0')}},
      {"UTF-8 tagged input", {Value::Str("YWJj")}, {"abc"}},
  };
  for (const Case &c : cases) ExpectResult(h.Call("DecodeBase64QVZ", c.args), c.want, c.what);
}

// Encoded text decodes back for any data, break position and break string made of
// characters outside the alphabet; a break string of alphabet characters is decoded as data.
TEST(Base64Functions, DecodeUndoesEncode) {
  Host h;
  std::mt19937_64 rng(0xB64F0001);
  const std::string breaks[] = {"", "\r\n", "\n", " ", "\t", "\r\n\t"};
  for (int i = 0; i < 300; ++i) {
    std::string data(rng() % 200, '\0');
    for (char &c : data) c = static_cast<char>(rng());
    const int64_t breakposition = static_cast<int64_t>(rng() % 90) - 5;
    const std::string &brk = breaks[rng() % std::size(breaks)];
    const CallResult encoded = h.Call(
        "EncodeBase64QVZ", {Value::Bytes(data), Value::Int(breakposition), Value::Bytes(brk)});
    const CallResult decoded = h.Call("DecodeBase64QVZ", {encoded.result});
    ASSERT_EQ(decoded.result.bytes, data) << "case " << i;
  }
  const CallResult encoded =
      h.Call("EncodeBase64QVZ", {Value::Bytes("abcabc"), Value::Int(4), Value::Bytes("AAAA")});
  EXPECT_EQ(h.Call("DecodeBase64QVZ", {encoded.result}).result.bytes,
            std::string("abc\0\0\0abc\0\0\0", 12));
}

// Without the host's string reading or building, every function gives nil, holds balanced.
TEST(Base64Functions, MissingEntryPointsGiveNil) {
  for (const char *hidden : {"StringGetCString", "REALLoadGlobalMethod", "REALBuildString"}) {
    Config config;
    config.hiddenEntryPoints = {hidden};
    Host h(config);
    for (const char *name : {"EncodeBase64QVZ", "EncodeBase64URLQVZ"}) {
      ExpectResult(h.Call(name, {Value::Bytes("abc"), Value::Int(4), Value::Bytes("\r\n")}), kNil,
                   std::string(name) + " without " + hidden);
    }
    for (const char *name : {"DecodeBase64QVZ", "DecodeBase64URLQVZ"}) {
      ExpectResult(h.Call(name, {Value::Bytes("YWJj")}), kNil,
                   std::string(name) + " without " + hidden);
    }
  }
}

}  // namespace
