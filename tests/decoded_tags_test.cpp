// The Base64 decoders tag what they give back from their kernel's report of a high bit: ASCII
// exactly when no decoded byte is 0x80 or above, no encoding otherwise, nil for no bytes. The
// global functions and the class method alike, for 7-bit payloads and one high byte first,
// last or where the class decoder's steps meet, on one line and wrapped, past the sizes where
// the vector loops take over. The suite also runs on every kernel built in (QVZ_KERNEL).
#include <gtest/gtest.h>
#include <stdint.h>

#include <random>
#include <string>

#include "simhost/simhost.h"
#include "tests/result_tags.h"

namespace {

using simhost::CallResult;
using simhost::Host;
using simhost::Value;

using namespace result_tags;

std::string SevenBitBytes(std::mt19937 *rng, size_t n) {
  std::string bytes(n, '\0');
  for (char &c : bytes) c = static_cast<char>((*rng)() & 0x7F);
  return bytes;
}

struct Payload {
  std::string name;
  std::string data;
};

std::vector<Payload> Payloads() {
  std::mt19937 rng(40);
  std::vector<Payload> payloads{{"empty", ""}};
  for (const size_t size : {1, 100, 70000}) {
    const std::string text = SevenBitBytes(&rng, size);
    const std::string at = " of " + std::to_string(size);
    payloads.push_back({"7-bit" + at, text});
    std::string first = text;
    first.front() = '\x80';
    payloads.push_back({"high byte first" + at, first});
    std::string last = text;
    last.back() = '\xFF';
    payloads.push_back({"high byte last" + at, last});
  }
  // The byte of the 4096th character, where the class decoder's second step starts.
  std::string step = SevenBitBytes(&rng, 70000);
  step[3072] = '\xC3';
  payloads.push_back({"high byte where a step starts", step});
  return payloads;
}

void ExpectTagged(const CallResult &r, const std::string &data, const std::string &what) {
  ASSERT_FALSE(r.exception.has_value()) << what;
  if (data.empty()) {
    EXPECT_TRUE(r.result.IsNil()) << what;
    return;
  }
  bool high = false;
  for (const char c : data) high = high || static_cast<unsigned char>(c) >= 0x80;
  ASSERT_EQ(r.result.bytes, data) << what;
  EXPECT_EQ(r.result.encoding, high ? kNoEncoding : kASCII) << what;
}

TEST(DecodedTags, FollowTheBytesInEveryDecoder) {
  Host h;
  REALobject coder = h.NewObject("Base64QVZ");
  h.OnWorking(coder, [](double) { return false; });
  for (const Payload &p : Payloads()) {
    for (const int64_t wrap : {0, 76}) {
      const std::vector<Value> encodeArgs{Value::Bytes(p.data), Value::Int(wrap),
                                          Value::Bytes("\r\n")};
      const Value text = h.Call("EncodeBase64QVZ", encodeArgs).result;
      const Value urlText = h.Call("EncodeBase64URLQVZ", encodeArgs).result;
      const std::string what = p.name + (wrap ? ", wrapped" : ", one line");
      ExpectTagged(h.Call("DecodeBase64QVZ", {text}), p.data, "DecodeBase64QVZ, " + what);
      ExpectTagged(h.Call("DecodeBase64URLQVZ", {urlText}), p.data, "DecodeBase64URLQVZ, " + what);
      ExpectTagged(h.CallMethod(coder, "DecodeBase64", {text}), p.data, "DecodeBase64, " + what);
    }
  }
}

}  // namespace
