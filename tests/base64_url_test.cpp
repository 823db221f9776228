// EncodeBase64URLQVZ and DecodeBase64URLQVZ through the simulated host, including the URL
// decoder's out-of-memory exception when its buffers cannot be had. Every call is also a
// hold check.
#include <gtest/gtest.h>
#include <stdint.h>
#include <stdio.h>
#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "simhost/simhost.h"
#include "tests/address_space.h"
#include "tests/result_tags.h"

namespace {

using simhost::CallResult;
using simhost::Host;
using simhost::Value;

using namespace result_tags;

struct Case {
  std::string what;
  std::vector<Value> args;
  std::optional<std::string> bytes;  // nullopt: nil
  uint32_t encoding = kASCII;
};

void ExpectCases(Host &h, const char *function, const std::vector<Case> &cases) {
  for (const Case &c : cases) {
    const CallResult r = h.Call(function, c.args);
    EXPECT_FALSE(r.exception.has_value()) << c.what << " raised " << r.exception->className;
    if (!c.bytes) {
      EXPECT_TRUE(r.result.IsNil()) << c.what << " gave " << testing::PrintToString(r.result.bytes);
      continue;
    }
    ASSERT_FALSE(r.result.IsNil()) << c.what;
    EXPECT_EQ(r.result.bytes, *c.bytes) << c.what;
    EXPECT_EQ(r.result.encoding, c.encoding) << c.what;
  }
}

TEST(EncodeBase64URLQVZ, TranslatesAndDropsFinalPadding) {
  Host h;
  ExpectCases(
      h, "EncodeBase64URLQVZ",
      {
          {"a", {Value::Bytes("a")}, "YQ"},
          {"ab", {Value::Bytes("ab")}, "YWI"},
          {"abc", {Value::Bytes("abc")}, "YWJj"},
          {"both translated characters", {Value::Bytes("\xFB\xFF\xBF")}, "-_-_"},
          {"one = dropped", {Value::Bytes("\xFB\xFF")}, "-_8"},
          {"empty", {Value::Bytes(""), Value::Int(4), Value::Bytes("\r\n")}, std::nullopt},
          {"nil", {Value::Nil(), Value::Int(4), Value::Bytes("\r\n")}, std::nullopt},
          // Padding goes only at the very end: before a final break string it stays.
          {"padding before a final break",
           {Value::Bytes("a"), Value::Int(1), Value::Bytes("\r\n")},
           "YQ==\r\n"},
          {"short last line",
           {Value::Bytes("abcabcab"), Value::Int(8), Value::Bytes("\r\n")},
           "YWJjYWJj\r\nYWI"},
          // The translation runs over the break strings too.
          {"break string translated",
           {Value::Bytes("abcabc"), Value::Int(4), Value::Bytes("+/")},
           "YWJj-_YWJj-_"},
          // At most two "=" are dropped, even when the break string ends in more.
          {"only two = dropped", {Value::Bytes("a"), Value::Int(1), Value::Bytes("=")}, "YQ="},
      });
}

TEST(DecodeBase64URLQVZ, TakesBothAlphabetsAndMissingPadding) {
  Host h;
  ExpectCases(h, "DecodeBase64URLQVZ",
              {
                  {"a", {Value::Bytes("YQ")}, "a"},
                  {"ab", {Value::Bytes("YWI")}, "ab"},
                  {"URL-safe alphabet", {Value::Bytes("-_-_")}, "\xFB\xFF\xBF", kNoEncoding},
                  {"standard alphabet", {Value::Bytes("+/+/")}, "\xFB\xFF\xBF", kNoEncoding},
                  {"unpadded pair", {Value::Bytes("-_8")}, "\xFB\xFF", kNoEncoding},
                  {"line end", {Value::Bytes("YWJj\r\n")}, "abc"},
                  // The line end counts towards the group, so no "=" is added here.
                  {"line end inside the count", {Value::Bytes("YQ\r\n")}, "a"},
                  {"padded", {Value::Bytes("YQ==")}, "a"},
                  {"stops at a third-place =", {Value::Bytes("YQ=QUJD")}, "a"},
                  {"lone character", {Value::Bytes("Q")}, std::nullopt},
                  {"empty", {Value::Bytes("")}, std::nullopt},
                  {"nil", {Value::Nil()}, std::nullopt},
              });
}

// Decoding undoes encoding for any data, with the defaults or with line breaks made of
// characters outside both alphabets; a break string holding "-" or "_" is decoded as data.
TEST(Base64URLFunctions, DecodeUndoesEncode) {
  Host h;
  std::mt19937_64 rng(0xB64F0002);
  const std::string breaks[] = {"", "\r\n", " ", "\n\n"};
  for (int i = 0; i < 300; ++i) {
    std::string data(rng() % 200, '\0');
    for (char &c : data) c = static_cast<char>(rng());
    std::vector<Value> args{Value::Bytes(data)};
    if (i % 2) {
      args.push_back(Value::Int(static_cast<int64_t>(rng() % 90) - 5));
      args.push_back(Value::Bytes(breaks[rng() % std::size(breaks)]));
    }
    const CallResult encoded = h.Call("EncodeBase64URLQVZ", args);
    ASSERT_EQ(encoded.result.bytes.find_first_of("+/"), std::string::npos) << "case " << i;
    ASSERT_EQ(h.Call("DecodeBase64URLQVZ", {encoded.result}).result.bytes, data) << "case " << i;
  }
  const CallResult encoded =
      h.Call("EncodeBase64URLQVZ", {Value::Bytes("abc"), Value::Int(4), Value::Bytes("----")});
  EXPECT_EQ(h.Call("DecodeBase64URLQVZ", {encoded.result}).result.bytes, "abc\xFB\xEF\xBE");
}

// How a child process that decoded under a lowered address-space limit ended.
enum ChildOutcome {
  kRaisedOutOfMemory = 0,
  kDecodedAnyway = 10,    // the limit left room for the plug-in's buffers
  kHostOutOfMemory = 11,  // the limit was too low for the host's own copy of the input
  kHoldBreach = 12,
  kSomethingElse = 13,
  kKilled = 14,
};

#ifndef _WIN32
// Decodes `inputSize` characters in a child whose address space may grow only by `room` bytes
// more once the argument is built.
[[maybe_unused]] ChildOutcome DecodeWithRoom(size_t inputSize, size_t room) {
  fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    int code = kSomethingElse;
    try {
      Host h;
      std::vector<Value> args{Value::Bytes(std::string(inputSize, 'A'))};
      rlimit limit{};
      getrlimit(RLIMIT_AS, &limit);
      limit.rlim_cur = AddressSpaceInUse() + room;
      setrlimit(RLIMIT_AS, &limit);
      const CallResult r = h.Call("DecodeBase64URLQVZ", std::move(args));
      if (r.exception && r.exception->className == "OutOfMemoryException" && r.exception->message &&
          r.exception->message->bytes == "Failed to allocate temporary buffer" &&
          r.exception->errorNumber == 0 && r.result.IsNil()) {
        code = kRaisedOutOfMemory;
      } else if (!r.exception && r.result.bytes.size() == inputSize / 4 * 3) {
        code = kDecodedAnyway;
      }
    } catch (const simhost::HoldBreach &breach) {
      fprintf(stderr, "%s\n", breach.what());
      code = kHoldBreach;
    } catch (const std::bad_alloc &) {
      code = kHostOutOfMemory;
    } catch (...) {
    }
    _exit(code);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return kSomethingElse;
  return WIFEXITED(status) ? static_cast<ChildOutcome>(WEXITSTATUS(status)) : kKilled;
}
#endif

// A real allocation failure: the limit is raised step by step until the host's copy of the
// input fits but the decoder's two buffers (each about as large) do not. Every step runs in
// its own child process; the exception must come with the holds balanced.
TEST(DecodeBase64URLQVZ, RaisesOutOfMemoryWhenItsBuffersCannotBeHad) {
#if defined(_WIN32)
  GTEST_SKIP() << "needs fork and an address-space limit (RLIMIT_AS)";
#else
  if (const char *why = AddressLimitUnusable()) GTEST_SKIP() << why;
  const size_t n = size_t{64} << 20;
  std::vector<ChildOutcome> outcomes;
  for (size_t step = 0; step < 24; ++step) {
    const ChildOutcome outcome = DecodeWithRoom(n, n / 4 + step * n / 2);
    outcomes.push_back(outcome);
    ASSERT_NE(outcome, kHoldBreach) << "step " << step;
    ASSERT_NE(outcome, kSomethingElse) << "step " << step;
    if (outcome == kRaisedOutOfMemory) return;
    ASSERT_NE(outcome, kDecodedAnyway) << "no limit between the host's needs and ours";
  }
  FAIL() << "the host never got its copy of the input within the limits tried: "
         << testing::PrintToString(outcomes);
#endif
}

}  // namespace
