// REALBuildUnicodeString against the simulated host: the tag each encoding gets, the host
// calls each route makes on new and old hosts, the local UTF-32 conversion, and the
// debugging log lines.
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "host/entry_points.h"
#include "host/string_builder.h"
#include "tests/bridge_fixture.h"

namespace {

using bridge_test::BridgeTest;
using Names = std::vector<std::string>;

// Packs each unit as four bytes in the machine's own byte order. Values are not checked, so the
// tests can pass surrogates and numbers above 0x10FFFF.
std::string UTF32(std::initializer_list<uint32_t> units) {
  std::string bytes(units.size() * 4, '\0');
  size_t offset = 0;
  // The comma keeps the copy and the advance in one loop body, so an empty list never indexes into
  // the empty string.
  for (uint32_t u : units) memcpy(&bytes[offset], &u, 4), offset += 4;
  return bytes;
}

std::string Repeat(const std::string &piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

class StringBuilder : public BridgeTest {
 protected:
  // Builds, reads back and drops the result; nil reads as Kind::Nil.
  simhost::Value Build(const std::string &bytes, uint32_t encoding) {
    // The order matters: the string is read while the hold returned by the builder still exists,
    // and only then unlocked. The unlock is itself a recorded host call, so call lists taken after
    // Build include it.
    REALstring s =
        REALBuildUnicodeString(bytes.data(), static_cast<long long>(bytes.size()), encoding);
    simhost::Value v = host_.Read(s);
    if (s) REALUnlockString(s);
    return v;
  }
};

// A null pointer with a positive count, a zero count and a negative count must each give nil for
// every encoding, even the unknown 0x7F00. Debugging is on so that a stray log line would fail the
// last check.
TEST_F(StringBuilder, NothingToBuildYieldsNilWithoutAskingTheHost) {
  const uint32_t encodings[] = {kREALEncodingNone,  kREALEncodingMacRoman, kREALEncodingUTF8,
                                kREALEncodingUTF16, kREALEncodingUTF32,    0x7F00};
  DebuggingEnabled = true;
  for (uint32_t encoding : encodings) {
    EXPECT_EQ(REALBuildUnicodeString(nullptr, 3, encoding), nullptr);
    EXPECT_EQ(REALBuildUnicodeString("abc", 0, encoding), nullptr);
    EXPECT_EQ(REALBuildUnicodeString("abc", -1, encoding), nullptr);
  }
  // An empty call list shows that nil came from the builder's own check and not from a host call
  // that failed.
  EXPECT_EQ(CallNames(), Names{});
  EXPECT_EQ(Finish(), Names{});
}

// Text with only seven-bit bytes is retagged ASCII when given as None, Mac Roman, ISO Latin 1 or
// Windows Latin 1. One high byte keeps the given tag. UTF-8, ASCII and unknown encodings keep
// theirs whatever the bytes are.
TEST_F(StringBuilder, TagsByEncoding) {
  struct Case {
    std::string bytes;
    uint32_t encoding;
    uint32_t tag;
  };
  // The sixteen-byte literal is split after \x80 because a hex escape takes in every hex digit
  // that follows, and the next letters, A to F, are hex digits.
  const Case cases[] = {
      {"ABC", kREALEncodingNone, kREALEncodingASCII},
      {"ABC", kREALEncodingMacRoman, kREALEncodingASCII},
      {"ABC", kREALEncodingISOLatin1, kREALEncodingASCII},
      {"ABC", kREALEncodingWindowsLatin1, kREALEncodingASCII},
      {"ABC", kREALEncodingASCII, kREALEncodingASCII},
      {"ABC", kREALEncodingUTF8, kREALEncodingUTF8},
      {"A\xe9", kREALEncodingNone, kREALEncodingNone},
      {"A\xe9", kREALEncodingISOLatin1, kREALEncodingISOLatin1},
      {"A\xe9", kREALEncodingMacRoman, kREALEncodingMacRoman},
      {"A\xe9", kREALEncodingWindowsLatin1, kREALEncodingWindowsLatin1},
      // The high byte found by the word-at-a-time scan's tail, and past a whole word.
      {"ABCDEFGH\x80", kREALEncodingNone, kREALEncodingNone},
      {"ABCDEFG\x80"
       "ABCDEFGH",
       kREALEncodingNone, kREALEncodingNone},
      {"ABCDEFGHABCDEFGH", kREALEncodingNone, kREALEncodingASCII},
      {"\xff\xfe not UTF-8", kREALEncodingUTF8, kREALEncodingUTF8},
      {"\x80", kREALEncodingASCII, kREALEncodingASCII},
      {"ABC", 0x7F00, 0x7F00},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.bytes << "\" 0x" << std::hex << c.encoding);
    // Without this, FirstCall would find the call of an earlier case.
    host_.ClearEntryCalls();
    simhost::Value v = Build(c.bytes, c.encoding);
    EXPECT_EQ(v.bytes, c.bytes);
    EXPECT_EQ(v.encoding, c.tag);
    EXPECT_EQ(FirstCall("REALBuildString").length, static_cast<int64_t>(c.bytes.size()));
    EXPECT_EQ(FirstCall("REALSetStringEncoding").encoding, c.tag);
  }
  Finish();
}

// 2147483648 is one more than a signed 32-bit length can hold. Only one byte lies behind the
// pointer, so the refusal must also come before the scan for high bytes that None would otherwise
// start.
TEST_F(StringBuilder, CountOf2To31RefusedBeforeTheHostIsAsked) {
  static const char kByte = 'A';
  DebuggingEnabled = true;
  EXPECT_EQ(REALBuildUnicodeString(&kByte, 2147483648LL, kREALEncodingUTF8), nullptr);
  EXPECT_EQ(REALBuildUnicodeString(&kByte, INT64_MAX, kREALEncodingNone), nullptr);
  EXPECT_EQ(CallNames(), Names{});
  EXPECT_EQ(Finish(), (Names{"QVZ Debug: Count too big for REALBuildUnicodeString.",
                             "QVZ Debug: Count too big for REALBuildUnicodeString."}));
}

TEST_F(StringBuilder, DebugLinesOnlyWhileDebugging) {
  static const char kByte = 'A';
  for (bool debugging : {false, true}) {
    SCOPED_TRACE(debugging);
    DebuggingEnabled = debugging;
    if (debugging) host_.BeginCall();  // the first call was begun by SetUp
    // An unknown encoding is only reported: the string is still built and keeps the tag it was
    // given. 0x7F00 appears as decimal 32512 in the log line.
    EXPECT_EQ(Build("ABC", 0x7F00).encoding, 0x7F00u);
    EXPECT_EQ(REALBuildUnicodeString(&kByte, 2147483648LL, kREALEncodingNone), nullptr);
    const Names log = Finish();
    const Names expected = {"QVZ Debug: Unknown encoding in REALBuildUnicodeString 32512",
                            "QVZ Debug: Count too big for REALBuildUnicodeString."};
    EXPECT_EQ(log, debugging ? expected : Names{});
  }
}

// UTF-16 goes through an intermediate string that the host converts to UTF-8; hosts before
// 2012.0 cannot build it tagged, so it is tagged afterwards.
TEST_F(StringBuilder, UTF16RoutesByHostVersion) {
  const Names tagged = {"REALBuildStringWithEncoding", "REALConvertString", "REALUnlockString"};
  const Names untagged = {"REALBuildString", "REALSetStringEncoding", "REALConvertString",
                          "REALUnlockString"};
  struct Case {
    double version;
    const Names *calls;
  };
  // 2011.04 and 2012.0 lie on either side of the switch, and version 0.0 must take the older
  // route.
  const Case cases[] = {
      {0.0, &untagged}, {2011.04, &untagged}, {2012.0, &tagged}, {2020.02, &tagged}};
  // The explicit length keeps the zero bytes, which would otherwise end the literal early. The
  // units are 0041 and 00E9, low byte first.
  const std::string utf16("A\0\xe9\0", 4);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.version);
    rbversion_rbversion = c.version;
    host_.ClearEntryCalls();
    REALstring s = REALBuildUnicodeString(utf16.data(), 4, kREALEncodingUTF16);
    simhost::Value v = host_.Read(s);
    // The list is taken before this test unlocks the result, so its single REALUnlockString is the
    // builder dropping the intermediate string.
    EXPECT_EQ(CallNames(), *c.calls);
    EXPECT_EQ(v.bytes, "A\xc3\xa9");
    EXPECT_EQ(v.encoding, kREALEncodingUTF8);
    EXPECT_EQ(FirstCall(c.calls->front()).length, 4);
    const char *tagging =
        c.calls == &tagged ? "REALBuildStringWithEncoding" : "REALSetStringEncoding";
    EXPECT_EQ(FirstCall(tagging).encoding, kREALEncodingUTF16);
    EXPECT_EQ(FirstCall("REALConvertString").encoding, kREALEncodingUTF8);
    REALUnlockString(s);
  }
  Finish();
}

TEST_F(StringBuilder, UTF32FromTheHostFrom2013) {
  const std::string utf32 = UTF32({0x1F600, 0x41});
  for (double version : {2013.0, 2020.02}) {
    SCOPED_TRACE(version);
    rbversion_rbversion = version;
    host_.ClearEntryCalls();
    simhost::Value v = Build(utf32, kREALEncodingUTF32);
    // Two unlocks are expected here: the builder drops the UTF-32 intermediate, then Build drops
    // the result.
    EXPECT_EQ(CallNames(), (Names{"REALBuildStringWithEncoding", "REALConvertString",
                                  "REALUnlockString", "REALUnlockString"}));
    EXPECT_EQ(FirstCall("REALBuildStringWithEncoding").encoding, kREALEncodingUTF32);
    EXPECT_EQ(FirstCall("REALBuildStringWithEncoding").length, 8);
    EXPECT_EQ(v.bytes,
              "\xf0\x9f\x98\x80"
              "A");
    EXPECT_EQ(v.encoding, kREALEncodingUTF8);
  }
  Finish();
}

// Older hosts get UTF-16 made here; the UTF-16 length passed on shows the units written.
TEST_F(StringBuilder, UTF32ConvertedLocallyBefore2013) {
  struct Case {
    const char *what;
    std::string utf32;
    // Counted in bytes, not units: a surrogate pair adds 4, any other unit 2, and a dropped
    // surrogate nothing.
    int64_t utf16Bytes;
    std::string utf8;
  };
  const std::string smiley = "\xf0\x9f\x98\x80";
  // For 0x1F600, subtracting 0x10000 leaves 0xF600; its top bits, 0x3D, give D83D and its low ten
  // bits, 0x200, give DE00. In the planes case FFFF takes one unit, the next two values a pair
  // each and DFFF none: five units, 10 bytes.
  const Case cases[] = {
      // D83D DE00, (surrogate dropped), FFFD, 0041
      {"pair, dropped surrogate, replacement, ASCII", UTF32({0x1F600, 0xD800, 0x110000, 0x41}), 8,
       smiley + "\xef\xbf\xbd" + "A"},
      {"trailing bytes ignored", UTF32({0x41}) + std::string("B\0\0", 3), 2, "A"},
      {"edges of the planes", UTF32({0xFFFF, 0x10000, 0x10FFFF, 0xDFFF}), 10,
       "\xef\xbf\xbf\xf0\x90\x80\x80\xf4\x8f\xbf\xbf"},
      {"above 0x7FFFFFFF compared unsigned", UTF32({0xFFFFFFFF}), 2, "\xef\xbf\xbd"},
      {"embedded zero kept", UTF32({0x41, 0, 0x42}), 6, std::string("A\0B", 3)},
      // 799 bytes are converted on the stack, 800 on the heap; both sized for pairs only.
      {"799 bytes", Repeat(UTF32({0x1F600}), 199) + "xyz", 199 * 4, Repeat(smiley, 199)},
      {"800 bytes", Repeat(UTF32({0x1F600}), 200), 200 * 4, Repeat(smiley, 200)},
      {"large", Repeat(UTF32({0x10FFFF}), 5000), 5000 * 4, Repeat("\xf4\x8f\xbf\xbf", 5000)},
  };
  // Both versions need the local conversion, but they lie on either side of 2012.0, so the
  // converted text passes through both the tagged and the untagged UTF-16 route.
  for (double version : {2012.5, 2011.0}) {
    rbversion_rbversion = version;
    for (const Case &c : cases) {
      SCOPED_TRACE(testing::Message() << version << ' ' << c.what);
      host_.ClearEntryCalls();
      simhost::Value v = Build(c.utf32, kREALEncodingUTF32);
      const char *build = version >= 2012.0 ? "REALBuildStringWithEncoding" : "REALBuildString";
      EXPECT_EQ(FirstCall(build).length, c.utf16Bytes);
      // Exactly one build call means the UTF-32 bytes were never also handed to the host as a
      // string.
      EXPECT_EQ(CountCalls("REALBuildStringWithEncoding") + CountCalls("REALBuildString"), 1);
      EXPECT_EQ(v.bytes, c.utf8);
    }
  }
  Finish();
}

}  // namespace
