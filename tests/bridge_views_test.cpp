// rbData and rbText against the simulated host: which bytes they give, which host calls they
// make to get them, and that every hold and every string-data record is released.
#include <string.h>

#include <string>
#include <vector>

#include "host/entry_points.h"
#include "host/string_views.h"
#include "tests/bridge_fixture.h"

namespace {

using bridge_test::BridgeTest;
using Names = std::vector<std::string>;

const char *kEmptyText = reinterpret_cast<const char *>(EmptyBuffer);

class StringViews : public BridgeTest {
 protected:
  REALstring Make(const std::string &bytes, uint32_t encoding) {
    REALstring s = host_.NewString(bytes, encoding);
    made_.push_back(s);
    return s;
  }
  void TearDown() override {
    for (REALstring s : made_) host_.ReleaseString(s);
    BridgeTest::TearDown();
  }
  std::vector<REALstring> made_;
};

TEST_F(StringViews, NilStringGivesNoBytesWithoutAskingTheHost) {
  {
    rbData data(nullptr);
    EXPECT_EQ(data.data, nullptr);
    EXPECT_EQ(data.length, 0);
    rbText text(nullptr);
    int64_t length = -1;
    EXPECT_EQ(text.UTF8(&length), kEmptyText);
    EXPECT_EQ(length, 0);
  }
  EXPECT_EQ(CallNames(), Names{});
  Finish();
}

// The length comes from LenB, not from a zero byte, so embedded zeros are kept.
TEST_F(StringViews, DataViewBorrowsTheStoredBytesWhileHoldingTheString) {
  const std::string bytes("a\0\xff", 3);
  REALstring s = Make(bytes, kREALEncodingNone);
  {
    rbData data(s);
    EXPECT_EQ(host_.PluginHolds(s), 1);
    ASSERT_EQ(data.length, 3);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(data.data), 3), bytes);
  }
  EXPECT_EQ(host_.PluginHolds(s), 0);
  Finish();
}

// Seven-bit text in a byte-wide encoding is the host's own bytes: no conversion asked for.
TEST_F(StringViews, SevenBitTextIsBorrowedFromTheHost) {
  struct Case {
    const char *bytes;
    uint32_t encoding;
  };
  const Case cases[] = {
      {"", kREALEncodingUTF8},        {"x.txt", kREALEncodingISOLatin1},
      {"abc", kREALEncodingMacRoman}, {"abc", kREALEncodingWindowsLatin1},
      {"abc", kREALEncodingASCII},    {"abc", kREALEncodingUTF8},
      {"abc", kREALEncodingNone},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.bytes << "\" 0x" << std::hex << c.encoding);
    REALstring s = Make(c.bytes, c.encoding);
    {
      rbText text(s);
      int64_t length = -1;
      const char *utf8 = text.UTF8(&length);
      const char *own = REALStringGetCString(s);
      EXPECT_EQ(utf8, own ? own : kEmptyText);
      EXPECT_EQ(length, static_cast<int64_t>(strlen(c.bytes)));
      EXPECT_EQ(host_.PluginHolds(s), 1);
    }
    EXPECT_EQ(CountCalls("PluginGetStringData"), 0);
    EXPECT_EQ(CountCalls("REALBuildString"), 0);
  }
  Finish();
}

// Everything else is converted by the host, once, when first asked for.
TEST_F(StringViews, OtherTextIsConvertedByTheHostOnce) {
  struct Case {
    const char *what;
    std::string bytes;
    uint32_t encoding;
    std::string utf8;
  };
  const Case cases[] = {
      {"UTF-8, non-ASCII", "\xc3\xa9.txt", kREALEncodingUTF8, "\xc3\xa9.txt"},
      {"UTF-16", std::string("A\0\xe9\0", 4), kREALEncodingUTF16, "A\xc3\xa9"},
      {"UTF-32, seven-bit", std::string("A\0\0\0", 4), kREALEncodingUTF32, "A"},
      {"ISO Latin-1", "\xe9", kREALEncodingISOLatin1, "\xc3\xa9"},
      {"Windows Latin-1", "\x80", kREALEncodingWindowsLatin1, "\xe2\x82\xac"},
      {"Mac Roman", "\xe9", kREALEncodingMacRoman, "\xc3\x88"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    host_.ClearEntryCalls();
    REALstring s = Make(c.bytes, c.encoding);
    {
      rbText text(s);
      EXPECT_EQ(CountCalls("PluginGetStringData"), 0) << "asked before it was needed";
      int64_t length = -1;
      const char *utf8 = text.UTF8(&length);
      ASSERT_EQ(length, static_cast<int64_t>(c.utf8.size()));
      EXPECT_EQ(std::string(utf8, length), c.utf8);
      EXPECT_EQ(utf8[length], '\0');
      EXPECT_EQ(text.UTF8(&length), utf8);
      EXPECT_EQ(CountCalls("PluginGetStringData"), 1);
      EXPECT_EQ(FirstCall("PluginGetStringData").encoding, kREALEncodingUTF8);
    }
    EXPECT_EQ(CountCalls("PluginDisposeStringData"), 1);
    EXPECT_EQ(CountCalls("REALBuildString"), 0);
  }
  Finish();
}

// Bytes without an encoding are read as Mac Roman: 0xE9 is "È", not "é".
TEST_F(StringViews, BytesWithoutEncodingAreRebuiltAsMacRoman) {
  REALstring s = Make("\xe9", kREALEncodingNone);
  {
    rbText text(s);
    EXPECT_EQ(host_.PluginHolds(s), 0) << "the view works on its own Mac Roman copy";
    EXPECT_EQ(FirstCall("REALBuildString").length, 1);
    EXPECT_EQ(FirstCall("REALSetStringEncoding").encoding, kREALEncodingMacRoman);
    int64_t length = -1;
    const char *utf8 = text.UTF8(&length);
    EXPECT_EQ(std::string(utf8, length), "\xc3\x88");
  }
  EXPECT_EQ(CountCalls("PluginDisposeStringData"), 1);
  Finish();  // the copy's creation hold was dropped by the view
}

// A host whose string data ends exactly at its length: the view must not read past it and
// gives an owned, zero-terminated copy, freed with the view.
TEST(StringViewsUnterminated, UnterminatedHostDataIsCopied) {
  simhost::Host host(bridge_test::InProcessConfig(false));
  bridge_test::ResetPluginGlobals();
  host.BeginCall();
  struct Case {
    std::string bytes;
    uint32_t encoding;
    std::string utf8;
  };
  const Case cases[] = {
      {"\xc3\xa9", kREALEncodingUTF8, "\xc3\xa9"},
      {std::string("\xe9\0", 2), kREALEncodingUTF16, "\xc3\xa9"},
      {"\xe9", kREALEncodingNone, "\xc3\x88"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.utf8);
    REALstring s = host.NewString(c.bytes, c.encoding);
    {
      rbText text(s);
      int64_t length = -1;
      const char *utf8 = text.UTF8(&length);
      ASSERT_EQ(length, static_cast<int64_t>(c.utf8.size()));
      EXPECT_EQ(std::string(utf8, length), c.utf8);
      EXPECT_EQ(std::string(utf8 + length, 4), std::string(4, '\0'));
    }
    host.ReleaseString(s);
  }
  host.EndCall();
  gResolver = nullptr;
}

}  // namespace
