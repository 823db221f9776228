// Text conversion between the host's encodings, as "PluginGetStringData" and
// "REALConvertString" do it: through iconv, or the code pages on Windows, with no silent
// replacement of what does not convert and no conversion at all from or to "no encoding".
#include <gtest/gtest.h>

#include <string>

#include "simhost/conversion.h"
#include "simhost_fakes.h"

namespace {

using simhost::detail::ConvertText;

// Turns the success flag and output parameter into one value, so a table can compare both at once:
// nullopt stands for a refused conversion, which differs from a successful empty result.
std::optional<std::string> Convert(const std::string &bytes, uint32_t from, uint32_t to) {
  // Starts with contents so that the tests notice if ConvertText appends to the output or leaves
  // it untouched. The "empty" case would then yield "junk" instead of "".
  std::string out = "junk";
  if (!ConvertText(bytes.data(), static_cast<int64_t>(bytes.size()), from, to, &out))
    return std::nullopt;
  return out;
}

// The length is explicit because the literal contains zero bytes and would otherwise end after
// "h".
const std::string kU16 = std::string("h\0\xe9\0", 4);  // "hé" in UTF-16, host byte order

TEST(SimhostConversion, BetweenTheHostEncodings) {
  struct Case {
    const char *what;
    std::string bytes;
    uint32_t from, to;
    std::string expected;
  };
  // The character beyond the BMP is U+1F600. Less 0x10000 that is 0xF600, whose upper ten bits,
  // 0x3D, give the surrogate 0xD83D and whose lower ten, 0x200, give 0xDE00: the bytes 3D D8 00
  // DE. The same-encoding case holds 0xFF, which is not valid UTF-8, so a plain copy is made
  // without checking the text.
  const Case cases[] = {
      {"Mac Roman e acute", "\x8e", kREALEncodingMacRoman, kREALEncodingUTF8, "\xc3\xa9"},
      {"Mac Roman 0xE9 is E grave", "\xe9", kREALEncodingMacRoman, kREALEncodingUTF8, "\xc3\x88"},
      {"ISO Latin-1 0xE9", "\xe9", kREALEncodingISOLatin1, kREALEncodingUTF8, "\xc3\xa9"},
      {"Windows Latin-1 euro", "\x80", kREALEncodingWindowsLatin1, kREALEncodingUTF8,
       "\xe2\x82\xac"},
      {"ASCII to UTF-8", "plain", kREALEncodingASCII, kREALEncodingUTF8, "plain"},
      {"UTF-8 to UTF-16", "h\xc3\xa9", kREALEncodingUTF8, kREALEncodingUTF16, kU16},
      {"UTF-16 to ISO Latin-1", kU16, kREALEncodingUTF16, kREALEncodingISOLatin1, "h\xe9"},
      {"UTF-8 beyond the BMP to UTF-32", "\xf0\x9f\x98\x80", kREALEncodingUTF8, kREALEncodingUTF32,
       std::string("\x00\xf6\x01\x00", 4)},
      {"UTF-16 surrogate pair to UTF-8", std::string("\x3d\xd8\x00\xde", 4), kREALEncodingUTF16,
       kREALEncodingUTF8, "\xf0\x9f\x98\x80"},
      {"same encoding copies", std::string("a\0\xff", 3), kREALEncodingUTF8, kREALEncodingUTF8,
       std::string("a\0\xff", 3)},
      {"empty", "", kREALEncodingISOLatin1, kREALEncodingUTF16, ""},
      // Longer than the converter's 4096-byte chunk, so the output is taken in pieces.
      {"long text", std::string(5000, '\xe9'), kREALEncodingISOLatin1, kREALEncodingUTF8,
       [] {
         std::string s;
         // Each input byte becomes two, so 5000 bytes in must give 10000 out, with no character
         // lost or doubled where one piece ends and the next begins.
         for (int i = 0; i < 5000; ++i) s += "\xc3\xa9";
         return s;
       }()},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(Convert(c.bytes, c.from, c.to), c.expected) << c.what;
  }
}

TEST(SimhostConversion, WhatDoesNotConvertFails) {
  struct Case {
    const char *what;
    std::string bytes;
    uint32_t from, to;
  };
  // Several cases begin with a good character, so a converter that returned the part before the
  // error would fail here. "No encoding" is refused even to itself, although other equal encodings
  // copy. The last case is the high surrogate 0xD83D with no low one after it.
  const Case cases[] = {
      {"from no encoding", "abc", kREALEncodingNone, kREALEncodingUTF8},
      {"to no encoding", "abc", kREALEncodingUTF8, kREALEncodingNone},
      {"no encoding to itself", "abc", kREALEncodingNone, kREALEncodingNone},
      {"unknown encoding", "abc", 0x1234, kREALEncodingUTF8},
      {"ASCII with a high byte", "a\x80", kREALEncodingASCII, kREALEncodingUTF8},
      {"a byte Windows Latin-1 leaves undefined", "\x81", kREALEncodingWindowsLatin1,
       kREALEncodingUTF8},
      {"a control Windows Latin-1 lacks", "\xc2\x9d", kREALEncodingUTF8,
       kREALEncodingWindowsLatin1},
      {"invalid UTF-8", "a\xff", kREALEncodingUTF8, kREALEncodingUTF16},
      {"UTF-8 cut inside a character", "a\xc3", kREALEncodingUTF8, kREALEncodingUTF16},
      {"euro into ISO Latin-1", "\xe2\x82\xac", kREALEncodingUTF8, kREALEncodingISOLatin1},
      {"lone UTF-16 surrogate", std::string("\x3d\xd8", 2), kREALEncodingUTF16, kREALEncodingUTF8},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(Convert(c.bytes, c.from, c.to), std::nullopt) << c.what;
  }
}

// Through the entry points: the converted string is tagged with its new encoding, a failed
// conversion yields nil, and string data is exactly the converted text with a zero after it.
TEST(SimhostConversion, ThroughTheEntryPoints) {
  using simhost_fakes::Entry;
  simhost::Host host(simhost_fakes::NoPlugin());
  host.BeginCall();
  REALstring latin = host.NewString("h\xe9", kREALEncodingISOLatin1);
  // The same bytes as above under another tag, so only the tag can explain why one string converts
  // and the other does not.
  REALstring raw = host.NewString("h\xe9", kREALEncodingNone);
  auto convert = Entry<REALConvertStringProc>("REALConvertString");

  REALstring utf8 = convert(latin, kREALEncodingUTF8);
  ASSERT_NE(utf8, nullptr);
  EXPECT_EQ(host.Read(utf8).bytes, "h\xc3\xa9");
  EXPECT_EQ(host.Read(utf8).encoding, static_cast<uint32_t>(kREALEncodingUTF8));
  // The converted string comes with a hold that the caller must give up before the frame ends. The
  // failed conversion below returns nil and leaves nothing to unlock.
  simhost_fakes::Unlock(utf8);
  EXPECT_EQ(convert(raw, kREALEncodingUTF8), nullptr);

  REALstringData data = {};
  ASSERT_TRUE(
      Entry<PluginGetStringDataProc>("PluginGetStringData")(latin, kREALEncodingUTF16, &data));
  // The length counts bytes and leaves out the closing zero, so it is 4 here and data[length] is
  // that zero.
  EXPECT_EQ(std::string(static_cast<const char *>(data.data), static_cast<size_t>(data.length)),
            kU16);
  EXPECT_EQ(static_cast<const char *>(data.data)[data.length], '\0');
  Entry<PluginDisposeStringDataProc>("PluginDisposeStringData")(&data);
  EXPECT_FALSE(
      Entry<PluginGetStringDataProc>("PluginGetStringData")(raw, kREALEncodingUTF8, &data));
  // Strings made with NewString are the test's to release, unlike the converted one, which was
  // unlocked as a plug-in would.
  host.ReleaseString(latin);
  host.ReleaseString(raw);
  // Ending the frame is where holds and string data left over are reported, so a quiet end shows
  // that everything above was balanced.
  EXPECT_NO_THROW(host.EndCall());
}

}  // namespace
