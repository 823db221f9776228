// The diagnostics log: one line per call on standard error, cut at 4095 bytes, null texts
// printed as "(null)" on every platform, and the debugging switch behind the `Debugging`
// property.
#include "process_state/log.h"

#include <gtest/gtest.h>
#include <stdarg.h>
#include <stdint.h>
#include <string.h>

#include <string>

#include "process_state/format.h"
#include "tests/stderr_capture.h"

namespace {

// Read through a volatile so that the compiler's format check does not see the null.
const char *NullText() {
  static const char *volatile text = nullptr;
  return text;
}

TEST(LogMessageX, WritesOneFormattedLineWithNothingInFront) {
  StderrCapture capture;
  LogMessageX("Loading %s in Xojo %f and plugin SDK version %d...", "Base64", 2020.02, 13);
  EXPECT_EQ(capture.Bytes(), "Loading Base64 in Xojo 2020.020000 and plugin SDK version 13...\n");
}

TEST(LogMessageX, EmptyMessageStillWritesOneEmptyLine) {
  StderrCapture capture;
  LogMessageX("%s", "");
  EXPECT_EQ(capture.Bytes(), "\n");
}

TEST(LogMessageX, LongMessageIsCutAt4095Bytes) {
  const std::string message(5000, 'x');
  StderrCapture capture;
  LogMessageX("%s", message.c_str());
  EXPECT_EQ(capture.Bytes(), std::string(4095, 'x') + "\n");
}

TEST(LogMessageX, CutFallsInsideAConversionAfterLiteralText) {
  const std::string head(4090, 'a');
  StderrCapture capture;
  LogMessageX("%s%d tail", head.c_str(), 1234567890);
  EXPECT_EQ(capture.Bytes(), head + "12345\n");
}

TEST(LogMessageX, NullTextPrintsAsNullAndTheLineGoesOn) {
  StderrCapture capture;
  LogMessageX("Error: %s.%s has an attribute without value! Name: %s Index: %d", "", "Yield",
              NullText(), 0);
  LogMessageX("[%8s|%-8s|%.3s]", NullText(), NullText(), NullText());
  const auto lines = capture.Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "Error: .Yield has an attribute without value! Name: (null) Index: 0");
  EXPECT_EQ(lines[1], "[  (null)|(null)  |(nu]");
}

std::string Format(const char *format, ...) QVZ_PRINTF_FORMAT(1, 2);
std::string Format(const char *format, ...) {
  char buffer[256];
  va_list args;
  va_start(args, format);
  FormatMessage(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

// Every conversion takes its argument with its own type, so the ones after it stay in place.
TEST(FormatMessage, ConversionsTakeEachArgumentWithItsType) {
  struct Case {
    std::string actual;
    const char *expected;
  };
  const Case cases[] = {
      {Format("%d %d", INT32_MIN, 7), "-2147483648 7"},
      {Format("%u %u", UINT32_MAX, 0u), "4294967295 0"},
      {Format("%05d|%-5d|%+d", 42, 42, 42), "00042|42   |+42"},
      {Format("%f %.2f %8.3f", 2020.02, 3.14159, 2.5), "2020.020000 3.14    2.500"},
      {Format("%lld %llu", -9000000000LL, 18446744073709551615ULL),
       "-9000000000 18446744073709551615"},
      {Format("%zu %ld", size_t{123}, -5L), "123 -5"},
      {Format("%x %X %o", 255u, 255u, 15u), "ff FF 17"},
      {Format("%*d|%-*d|%*d|%.*s", 4, 7, 4, 7, -3, 7, 2, "abc"), "   7|7   |7  |ab"},
      {Format("%c%%%s", 'Q', "VZ"), "Q%VZ"},
      {Format("%e %g", 1.5, 0.25), "1.500000e+00 0.25"},
  };
  for (const Case &c : cases) EXPECT_EQ(c.actual, c.expected);
}

// A null text under a precision is "(null)" cut to it, whatever conversions come before it
// and whichever texts around it are null.
TEST(FormatMessage, NullTextIsCutToItsPrecisionAfterAnyArguments) {
  const struct {
    std::string actual;
    const char *expected;
  } cases[] = {
      {Format("%lld|%Lf|%.3s|%.3s", -1LL, 0.5L, NullText(), "abcd"), "-1|0.500000|(nu|abc"},
      {Format("%c%hhd%zu|%-6.2s|%5.0s|", 'x', 1, size_t{2}, NullText(), NullText()),
       "x12|(n    |     |"},
      {Format("%%%.5s%%%s", NullText(), NullText()), "%(null%(null)"},
  };
  for (const auto &c : cases) EXPECT_EQ(c.actual, c.expected);
}

TEST(FormatMessage, SmallBufferAlwaysEndsWithNul) {
  char buffer[6];
  memset(buffer, '#', sizeof buffer);
  EXPECT_EQ(FormatMessagef(buffer, sizeof buffer, "%s%d", "abc", 12345), 5u);
  EXPECT_STREQ(buffer, "abc12");
  EXPECT_EQ(FormatMessagef(buffer, 1, "%s", "abc"), 0u);
  EXPECT_EQ(buffer[0], '\0');
}

TEST(DebuggingSwitch, AnyNonZeroByteReadsBackAsOne) {
  const bool saved = DebuggingEnabled;
  for (int8_t value : {int8_t{1}, int8_t{2}, int8_t{-1}, int8_t{127}}) {
    setDebugging(value);
    EXPECT_EQ(getDebugging(), 1) << int{value};
  }
  setDebugging(0);
  EXPECT_EQ(getDebugging(), 0);
  EXPECT_FALSE(DebuggingEnabled);
  DebuggingEnabled = saved;
}

}  // namespace
