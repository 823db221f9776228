// uuDecodeQVZ: the line splitting, the state machine from "begin" to the zero line, what it
// tolerates, and the name and mode it hands back by reference.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "simhost/simhost.h"

namespace {

using simhost::Host;
using simhost::Value;

// Calls uuDecodeQVZ through a simulated host and compares the decoded bytes, the name and the mode
// with the values each test expects. Decode passes starting values for the two by-reference
// variables and packs what comes back into a Decoded, so a test can tell a variable that was
// written from one left alone. Each test builds one Host, and the rows or rounds within it share
// that Host. The last test takes its input from uuEncodeQVZ instead of a hand-made text.
struct Decoded {
  Value result;
  Value name;
  int64_t mode;
};

// The default "old" shows up again when the plug-in leaves the name alone. The default 7 is
// expected by no row, so a mode of 0 after a text without a begin line proves that the variable
// was written.
Decoded Decode(Host &h, const std::string &text, const Value &name = Value::Str("old"),
               int64_t mode = 7) {
  auto out = h.Call("uuDecodeQVZ", {Value::Bytes(text), name, Value::Int(mode)});
  EXPECT_EQ(out.byref.size(), 2u);
  // EXPECT_EQ records a failure but does not stop, so this check keeps the code below from
  // indexing a short byref.
  if (out.byref.size() != 2) return {};
  EXPECT_FALSE(out.exception.has_value());
  return {out.result, out.byref[0], out.byref[1].integer};
}

TEST(UuDecode, StateMachineAndTolerances) {
  struct Case {
    const char *what;
    std::string text;
    std::string result;
    std::string name;
    int64_t mode;
  };
  const std::string abc = "#86)C\n";
  // Modes are octal digits kept as a signed 32-bit number: 644 is 6*64 + 4*8 + 4 = 420, and
  // 20000000000 is 2^31, which reads as INT32_MIN. Without a zero line the mode is still set, but
  // the result is nil and the name stays "old". The row with a zero byte in the name gives its
  // length of 16, since the literal would otherwise end at that byte.
  const Case cases[] = {
      {"plain", "begin 644 a.txt\n" + abc + "`\nend\n", "abc", "a.txt", 420},
      {"text before begin", "From: x\nbegin\nbeginner 1 b\nbegin 644 a.txt\n" + abc + "`\nend\n",
       "abc", "a.txt", 420},
      {"CR LF", "hi\r\nbegin 644 a.txt\r\n#86)C\r\n`\r\nend\r\n", "abc", "a.txt", 420},
      {"CR alone", "begin 644 a.txt\r#86)C\r`\r", "abc", "a.txt", 420},
      {"empty lines vanish", "\n\nbegin 644 a\n\n\n" + abc + "\r\n\r\n`\n", "abc", "a", 420},
      {"space for the zero line", "begin 644 a\n" + abc + " \nend\n", "abc", "a", 420},
      {"no end line needed", "begin 644 a\n" + abc + "`", "abc", "a", 420},
      {"nothing after the zero line is read", "begin 644 a\n`\n" + abc + "end\n", "", "a", 420},
      {"missing zero line", "begin 644 a.txt\n" + abc, "", "old", 420},
      {"missing zero line, end only", "begin 644 a.txt\n" + abc + "end\n", "", "old", 420},
      {"no begin line", abc + "`\nend\n", "", "old", 0},
      {"empty text", "", "", "old", 0},
      {"begin must be lowercase", "Begin 644 a\n" + abc + "`\n", "", "old", 0},
      {"begin must start the line", " begin 644 a\n" + abc + "`\n", "", "old", 0},
      {"name with spaces gives its first word", "begin 644 my file.txt\n`\nend\n", "", "my", 420},
      {"empty file", "begin 644 f\n`\nend\n", "", "f", 420},
      {"no name leaves the name", "begin 644\n" + abc + "`\n", "abc", "old", 420},
      {"trailing space, no name", "begin 644 \n" + abc + "`\n", "abc", "old", 420},
      {"no octal digits", "begin x.txt\n" + abc + "`\n", "abc", "old", 0},
      {"a minus sign negates, as scanf's %o does", "begin -1 f\n`\n", "", "f", -1},
      {"a plus sign", "begin +644 f\n`\n", "", "f", 420},
      {"a sign without digits is no number", "begin - f\n" + abc + "`\n", "abc", "old", 0},
      {"white space around the fields", "begin \t 644 \t a.txt  b\n`\n", "", "a.txt", 420},
      {"mode 37777777777 is -1", "begin 37777777777 f\n`\n", "", "f", -1},
      {"mode keeps its low 32 bits", "begin 1777777777777 f\n`\n", "", "f", -1},
      {"mode 20000000000", "begin 20000000000 f\n`\n", "", "f", INT32_MIN},
      {"name ends at a zero byte", std::string("begin 644 a\0b\n`\n", 16), "", "a", 420},
      {"UTF-8 name", "begin 600 \xc3\xa9\n`\n", "", "\xc3\xa9", 384},
  };
  Host h;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const Decoded d = Decode(h, c.text);
    EXPECT_EQ(d.result.bytes, c.result);
    // An empty result must come back as nil, so a valid empty file and a text that failed to
    // decode look alike here; only the name and mode differ.
    EXPECT_EQ(d.result.IsNil(), c.result.empty());
    EXPECT_EQ(d.name.bytes, c.name);
    EXPECT_EQ(d.mode, c.mode);
  }
}

TEST(UuDecode, ResultAndNameEncodings) {
  Host h;
  const Decoded ascii = Decode(h, "begin 644 \xc3\xa9\n#86)C\n`\n");
  EXPECT_EQ(ascii.result.encoding, static_cast<uint32_t>(kREALEncodingASCII));
  EXPECT_EQ(ascii.name.encoding, static_cast<uint32_t>(kREALEncodingUTF8));
  // "!" counts one byte; "_" is 63 and "P" is 48, so the byte is 63 * 4 + 48 / 16 = 255. It is not
  // 7-bit, so the result carries no encoding.
  const Decoded raw = Decode(h, "begin 644 f\n!_P``\n`\n");
  EXPECT_EQ(raw.result.bytes, "\xff");
  EXPECT_EQ(raw.result.encoding, static_cast<uint32_t>(kREALEncodingNone));
}

TEST(UuDecode, NilNameVariableIsSetOnlyWhenANameIsRead) {
  Host h;
  EXPECT_EQ(Decode(h, "begin 644 f\n`\n", Value::Nil()).name.bytes, "f");
  // Both a begin line without a name and a text without a begin line must leave nil as nil, not
  // turn it into an empty string.
  EXPECT_TRUE(Decode(h, "begin 644\n`\n", Value::Nil()).name.IsNil());
  EXPECT_TRUE(Decode(h, "nothing here\n", Value::Nil()).name.IsNil());
}

// A data line yields exactly its count of bytes. Characters past the end of a short line read
// as 0, as the stripped trailing spaces they usually were; characters after those needed are
// ignored.
TEST(UuDecode, DataLinesYieldTheirCount) {
  struct Case {
    const char *what;
    std::string line;
    std::string bytes;
  };
  // The first character less 32 is the count: "M" is 77 - 32 = 45. In "#86" the values are 24, 22,
  // 0, 0, which give 97 ("a"), then the low four bits of 22 moved up to 96 (the grave accent),
  // then 0.
  const Case cases[] = {
      {"full group", "#86)C", "abc"},
      {"spaces and grave accents both stand for 0", "$    ````", std::string(4, '\0')},
      {"shorter than its count", "#86", std::string("a`\0", 3)},
      {"count alone", "M", std::string(45, '\0')},
      {"highest count, 63 bytes of nothing", "_", std::string(63, '\0')},
      {"characters after the count's need", "!````MORE", std::string(1, '\0')},
      {"last group cut to the count", "\"86)C", "ab"},
  };
  Host h;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Decode(h, "begin 644 a\n" + c.line + "\n`\n").result.bytes, c.bytes);
  }
}

// A run of more than 511 bytes without a line end is read as several lines.
TEST(UuDecode, LongRunsAreSplitEvery511Bytes) {
  Host h;
  const std::string junk(511, 'x');
  // The junk fills one line exactly, so "begin" starts the next one although no line end stands
  // before it.
  EXPECT_EQ(Decode(h, junk + "begin 644 a\n#86)C\n`\n").name.bytes, "a");
  // The zero line is the 512th byte of the run that holds the data line.
  const std::string dataLine = "#86)C" + std::string(506, 'x');
  // Five characters of data and 506 of filler make 511, which puts the grave accent at the start
  // of a new line, where it counts as the zero line.
  EXPECT_EQ(Decode(h, "begin 644 a\n" + dataLine + "`\n").result.bytes, "abc");
  // Without the split the run is one line that ends at the LF.
  EXPECT_EQ(Decode(h, "begin 644 a\n#86)C" + std::string(505, 'x') + "`\n").result.bytes, "");
}

TEST(UuDecode, DecodesItsOwnEncoder) {
  Host h;
  // The fixed seed makes each run use the same data, so a failing round can be repeated.
  std::mt19937_64 rng(1234);
  for (int i = 0; i < 25; ++i) {
    std::string data(rng() % 400, '\0');
    for (char &c : data) c = static_cast<char>(rng());
    // Odd rounds use a plain ASCII name and even rounds one with a two-byte UTF-8 character;
    // neither holds a space, at which the decoder would cut the name.
    const std::string name = "file" + std::to_string(i) + (i % 2 ? ".bin" : "\xc3\xa9");
    // The cast to 32 bits keeps the mode within what the begin line carries; a wider value would
    // come back changed and fail the comparison.
    const int64_t mode = static_cast<int32_t>(rng());
    SCOPED_TRACE(testing::Message() << "size " << data.size() << " mode " << mode);
    const std::string text =
        h.Call("uuEncodeQVZ", {Value::Bytes(data), Value::Str(name), Value::Int(mode)})
            .result.bytes;
    const Decoded d = Decode(h, text);
    EXPECT_EQ(d.result.bytes, data);
    EXPECT_EQ(d.name.bytes, name);
    EXPECT_EQ(d.mode, mode);
  }
}

}  // namespace
