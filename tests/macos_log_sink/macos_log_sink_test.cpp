// The macOS log sink, built here against stand-ins for NSLog and CoreFoundation's string
// constructor that this program exports, where the sink's run-time lookup finds them as it
// finds Foundation's in a host application.
#include <gtest/gtest.h>
#include <stdarg.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "platform/log_sink.h"

namespace {

struct FakeString {
  std::string text;
  uint32_t encoding;
};

struct LoggedLine {
  const FakeString *format;
  std::string text;
};

std::vector<FakeString *> gMadeStrings;
std::vector<LoggedLine> gLogged;
bool gRefuseStrings = false;

}  // namespace

extern "C" __attribute__((visibility("default"))) const void *CFStringCreateWithCString(
    const void *, const char *text, uint32_t encoding) {
  if (gRefuseStrings) return nullptr;
  gMadeStrings.push_back(new FakeString{text, encoding});
  return gMadeStrings.back();
}

extern "C" __attribute__((visibility("default"))) void NSLog(const void *format, ...) {
  va_list arguments;
  va_start(arguments, format);
  gLogged.push_back({static_cast<const FakeString *>(format), va_arg(arguments, const char *)});
  va_end(arguments);
}

namespace {

TEST(MacosLogSink, EachLineIsOneNSLogCallThroughOneUtf8LineFormat) {
  PlatformLogLine("first line");
  PlatformLogLine(nullptr);
  PlatformLogLine("100% of \"%s\"");

  ASSERT_EQ(gMadeStrings.size(), 1u);  // the format is made once
  EXPECT_EQ(gMadeStrings[0]->text, "%s\n");
  EXPECT_EQ(gMadeStrings[0]->encoding, 0x08000100u);  // kCFStringEncodingUTF8
  ASSERT_EQ(gLogged.size(), 3u);
  const std::vector<std::string> expected = {"first line", "", "100% of \"%s\""};
  for (size_t i = 0; i < gLogged.size(); ++i) {
    EXPECT_EQ(gLogged[i].format, gMadeStrings[0]) << i;
    EXPECT_EQ(gLogged[i].text, expected[i]) << i;
  }
}

// Without a format string (no CoreFoundation in the process), each line goes to standard
// error, whole, with its LF; the child starts afresh, before the sink has looked anything up.
TEST(MacosLogSinkDeathTest, WithoutAFormatStringEachLineGoesToStandardError) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        gRefuseStrings = true;
        PlatformLogLine("one");
        PlatformLogLine("two");
        fflush(stderr);
        _exit(gLogged.empty() ? 0 : 1);
      },
      testing::ExitedWithCode(0), "^one\ntwo\n$");
}

}  // namespace
