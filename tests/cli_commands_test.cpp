// qvzhost's commands as a user runs them: what each writes on standard output, its exit
// status and its message, with nothing written when a run fails.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <random>
#include <string>
#include <vector>

#include "cli_support.h"
#include "tests/file_support.h"

namespace {

using cli_support::FirstLine;
using cli_support::RunQvzhost;

// The tests run qvzhost with given arguments and standard input, then compare what comes back with
// literal expectations. Most are tables of Case rows handed one by one to ExpectCase, which makes
// the run and checks exit status, output and first error line. Tests that look inside help text,
// listings or round trips call RunQvzhost themselves and search or decode the result. Adding a
// behaviour usually means adding a row, with the error line left empty when the run should say
// nothing.
struct Case {
  std::vector<std::string> args;
  std::string input;
  std::string out;
  int exitCode;
  std::string errLine;  // the first line of standard error; empty: nothing
};

// Makes one run and checks its three results with EXPECT rather than ASSERT, so a wrong exit
// status still lets the output and message be compared, and the caller's loop goes on to the next
// row.
void ExpectCase(const Case &c) {
  std::string shown;
  for (const std::string &a : c.args) shown += a + " ";
  // The joined arguments label every failure reported until this function returns; without them a
  // failure would not tell which row of the table it came from.
  SCOPED_TRACE(shown);
  const cli_support::Outcome got = RunQvzhost(c.args, c.input);
  EXPECT_EQ(got.exitCode, c.exitCode);
  EXPECT_EQ(got.out, c.out);
  // Only the first line of standard error is compared. A test that cares about further lines has
  // to compare the whole of it, as the one on uuencode's name warnings does.
  EXPECT_EQ(FirstLine(got.err), c.errLine);
}

// Belongs to the input "QUI\r\n=QUJD": the "=" ends the text after "QUI", which gives "AB", and
// the four bytes "QUJD" behind it are the ones counted.
constexpr const char *kIgnored4 =
    "qvzhost: decode: warning: ignored 4 bytes after the end of the Base64 text; --strict fails "
    "instead";
// Belongs to the input "@@@", where each of the three characters is skipped and the output stays
// empty, yet the run still exits with 0.
constexpr const char *kSkipped3 =
    "qvzhost: decode: warning: skipped 3 characters outside the Base64 alphabet; --strict fails "
    "instead";

// The rows fix the wrapping rules too. A break follows the last line as well, so "abcabc" at width
// 4 ends in a line end. Width 5 gives one line of 8 characters, because groups of four are not
// split, and width 0 means no wrapping. URL-safe text drops its padding when unwrapped ("YQ") but
// keeps it when wrapped ("YQ==").
TEST(CliCommands, ResultsOfEachCodec) {
  // These three bytes split into the 6-bit values 62, 63, 62, 63, the two for which the URL-safe
  // alphabet differs from the standard one. They therefore encode as "-_-_" rather than "+/+/".
  const std::string bytesFBFFBF = "\xFB\xFF\xBF";
  std::string fullLineOf57a;
  // Nineteen groups of "aaa" are 57 bytes, and each group encodes as the four characters "YWFh",
  // so the line is 19 * 4 = 76 characters long.
  for (int group = 0; group < 19; ++group) fullLineOf57a += "YWFh";
  const Case cases[] = {
      {{"encode"}, "Hello, world", "SGVsbG8sIHdvcmxk", 0, ""},
      {{"encode"}, "", "", 0, ""},
      {{"encode", "-"}, "abc", "YWJj", 0, ""},
      {{"encode", "--wrap", "4"}, "abcabc", "YWJj\r\nYWJj\r\n", 0, ""},
      {{"encode", "--wrap=5", "--break-string", "\\n"}, "abcabc", "YWJjYWJj\n", 0, ""},
      {{"encode", "--wrap", "0"}, "abcabc", "YWJjYWJj", 0, ""},
      {{"encode", "--wrap", "4", "--break-string", "\\x2A|"}, "abc", "YWJj*|", 0, ""},
      // A break string alone wraps at 76: 57 bytes fill exactly one line.
      {{"encode", "--break-string", "\\t"}, std::string(57, 'a'), fullLineOf57a + "\t", 0, ""},
      {{"encode", "--url"}, bytesFBFFBF, "-_-_", 0, ""},
      {{"encode", "--url"}, "a", "YQ", 0, ""},
      {{"encode", "--url", "--wrap", "1"}, "a", "YQ==\r\n", 0, ""},
      {{"decode"}, "QUJD\r\nRA==", "ABCD", 0, ""},
      {{"decode"}, "QUI\r\n=QUJD", "AB", 0, kIgnored4},
      {{"decode"}, "@@@", "", 0, kSkipped3},
      {{"decode", "--url"}, "-_-_", bytesFBFFBF, 0, ""},
      {{"decode", "--url"}, "YWJj\r\n", "abc", 0, ""},
      {{"uuencode", "--mode", "755", "x.txt"}, "abc", "begin 755 x.txt\n#86)C\n`\nend\n", 0, ""},
      {{"uuencode", "--mode", "644", "a"}, "", "begin 644 a\n`\nend\n", 0, ""},
      {{"uudecode", "-o", "-"}, "junk\nbegin 644 a.txt\r\n#86)C\r\n \r\nend\r\n", "abc", 0, ""},
      {{"uudecode", "-o", "-"}, "begin 644 a.txt\n#86)C\n`\nend\n", "abc", 0, ""},
      // The spellings of base64(1).
      {{"encode", "-d"}, "YWJj", "abc", 0, ""},
      {{"encode", "-d", "-i"}, "YW Jj\r\n", "abc", 0, ""},
      {{"decode", "--ignore-garbage", "--decode"}, "YWJj", "abc", 0, ""},
      {{"encode", "-w", "4"}, "abcabc", "YWJj\r\nYWJj\r\n", 0, ""},
      {{"encode", "-w4", "--break-string=\\n"}, "abc", "YWJj\n", 0, ""},
  };
  for (const Case &c : cases) ExpectCase(c);
}

// The decoder's tolerance stays, but the user hears when it mattered, once per kind and with
// the count; --strict makes either an error, as base64 -d does. White space, padding and the
// "=" lines after the end are no news.
TEST(CliCommands, DecodeWarnsOfWhatItSkippedAndStrictFails) {
  // The count of ignored bytes starts at the first one that is neither white space nor "=". After
  // "YQ==" come "\nYg==\n", and from the "Y" on that is 5 bytes. With --url a "+" in the break
  // string is itself turned into "-", hence "YWJj-", while the warning names the character as the
  // user typed it.
  const Case cases[] = {
      {{"decode"},
       "YQ==\nYg==\n",
       "a",
       0,
       "qvzhost: decode: warning: ignored 5 bytes after the end of the Base64 text; --strict "
       "fails instead"},
      {{"decode", "--strict"},
       "YQ==\nYg==\n",
       "",
       1,
       "qvzhost: decode: invalid input: data after the end of the Base64 text"},
      {{"decode"},
       "-_-_",
       "",
       0,
       "qvzhost: decode: warning: skipped 4 characters outside the Base64 alphabet (URL-safe "
       "text needs --url); --strict fails instead"},
      {{"decode", "--strict"},
       "YW*Jj",
       "",
       1,
       "qvzhost: decode: invalid input: 1 character outside the Base64 alphabet"},
      {{"encode", "-d", "--strict"}, "YW Jj\r\n\tYQ==\r\n==\n", "abca", 0, ""},
      {{"decode", "--url", "--strict"}, "-_-_\n", "\xFB\xFF\xBF", 0, ""},
      {{"decode", "--url"},
       "YQ*\n",
       "a",
       0,
       "qvzhost: decode: warning: skipped 1 character outside the Base64 alphabet; --strict "
       "fails instead"},
      {{"encode", "--strict"}, "", "", 2, "qvzhost: encode: --strict needs -d"},
      {{"encode", "-w", "4", "--break-string", "A"},
       "abcabc",
       "YWJjAYWJjA",
       0,
       "qvzhost: encode: warning: the break string holds 'A', which decoders read as Base64; "
       "the text does not decode back to the input"},
      {{"encode", "--url", "-w", "4", "--break-string", "+"},
       "abc",
       "YWJj-",
       0,
       "qvzhost: encode: warning: the break string holds '+', which decoders read as Base64; "
       "the text does not decode back to the input"},
      {{"encode", "-w", "4", "--break-string", "\\r\\n-"}, "abc", "YWJj\r\n-", 0, ""},
  };
  for (const Case &c : cases) ExpectCase(c);
}

// uudecode streams its bytes: those of a text that breaks off have gone out when the run
// fails, and the message counts them.
TEST(CliCommands, UudecodeOfTextThatBreaksOffFailsAfterWhatItWrote) {
  // In the second row "M" announces 77 - 32 = 45 bytes, but "86)C" holds only three. The missing
  // 42 come out as zero bytes and count as written. They are built with a length, since a string
  // literal would end at the first zero.
  const Case cases[] = {
      {{"uudecode", "-o", "-"},
       "begin 644 a.txt\n#86)C\n",
       "abc",
       1,
       "qvzhost: uudecode: the uuencoded data breaks off before its last line; 3 bytes written"},
      // A begin line with mode 0 is a begin line all the same.
      {{"uudecode", "-o", "-"},
       "begin 0 x\nM86)C\n",
       std::string("abc") + std::string(42, '\0'),
       1,
       "qvzhost: uudecode: the uuencoded data breaks off before its last line; 45 bytes written"},
  };
  for (const Case &c : cases) ExpectCase(c);
}

// The exit status tells two kinds of failure apart: 2 for a command line that makes no sense, 1
// for a sound one whose input, file or plug-in lets the run down. A new row should keep to that
// split.
TEST(CliCommands, BadUsageAndUnreadableInputFailWithOneLineAndNoOutput) {
  // The three bad --wrap values cover text, a negative number and 2147483648, which is one more
  // than the largest accepted. In the row for "a\nb" the message shows the line end as \x0A, so
  // the error itself stays on one line.
  const Case cases[] = {
      {{}, "", "", 2, "qvzhost: no command given (see 'qvzhost --help')"},
      {{"bogus"}, "", "", 2, "qvzhost: unknown command 'bogus' (see 'qvzhost --help')"},
      {{"encode", "--nope"},
       "",
       "",
       2,
       "qvzhost: encode: unknown option '--nope' (see 'qvzhost encode --help')"},
      {{"decode", "--wrap", "4"},
       "",
       "",
       2,
       "qvzhost: decode: option --wrap does not apply here (see 'qvzhost decode --help')"},
      {{"encode", "--wrap", "x"},
       "abc",
       "",
       2,
       "qvzhost: encode: bad number for --wrap: 'x' (expected 0 to 2147483647)"},
      {{"encode", "--wrap", "-4"},
       "abc",
       "",
       2,
       "qvzhost: encode: bad number for --wrap: '-4' (expected 0 to 2147483647)"},
      {{"encode", "--wrap", "2147483648"},
       "abc",
       "",
       2,
       "qvzhost: encode: bad number for --wrap: '2147483648' (expected 0 to 2147483647)"},
      {{"encode", "--wrap"},
       "",
       "",
       2,
       "qvzhost: encode: --wrap needs a value (see 'qvzhost encode --help')"},
      {{"encode", "--break-string", "\\q"},
       "abc",
       "",
       2,
       "qvzhost: encode: --break-string: unknown escape \\q (known: \\r \\n \\t \\\\ \\xHH)"},
      {{"encode", "--break-string", "\\x4"},
       "abc",
       "",
       2,
       "qvzhost: encode: --break-string: \\x needs two hex digits"},
      {{"encode", "--url", "--yield"},
       "abc",
       "",
       2,
       "qvzhost: encode: --yield works with standard Base64 only; the Base64QVZ class has no "
       "URL-safe methods"},
      {{"encode", "a", "b"},
       "",
       "",
       2,
       "qvzhost: encode: too many operands (see 'qvzhost encode --help')"},
      {{"uuencode"},
       "",
       "",
       2,
       "qvzhost: uuencode: missing operand (see 'qvzhost uuencode --help')"},
      {{"uuencode", "--mode", "9", "a"},
       "",
       "",
       2,
       "qvzhost: uuencode: bad mode '9' (expected octal digits, 0 to 7777)"},
      {{"uuencode", ""},
       "",
       "",
       2,
       "qvzhost: uuencode: the name is empty; a begin line without one decodes nowhere"},
      {{"uuencode", "a\nb"},
       "",
       "",
       2,
       "qvzhost: uuencode: the name 'a\\x0Ab' holds a line end, which would end the begin line"},
      {{"uudecode", "-o", "out", "a.uu", "b.uu"},
       "",
       "",
       2,
       "qvzhost: uudecode: -o FILE takes one input; the bytes of several go to standard output "
       "(-o -) or each to the name in its begin line"},
      {{"decode", "--strict", "--url", "--yield"},
       "",
       "",
       2,
       "qvzhost: decode: --yield works with standard Base64 only; the Base64QVZ class has no "
       "URL-safe methods"},
      {{"encode", "-d", "-w", "76"},
       "",
       "",
       2,
       "qvzhost: encode: -d decodes; --wrap and --break-string apply to encoding only"},
      {{"encode", "/nonexistent/file"},
       "",
       "",
       1,
       "qvzhost: encode: cannot open '/nonexistent/file': No such file or directory"},
#ifdef _WIN32
      // Windows opens no folder as a file.
      {{"decode", "/"}, "", "", 1, "qvzhost: decode: cannot open '/': Permission denied"},
#else
      {{"decode", "/"}, "", "", 1, "qvzhost: decode: cannot read '/': Is a directory"},
#endif
      {{"uudecode", "-o", "-"},
       "no uuencoded text here\n",
       "",
       1,
       "qvzhost: uudecode: no uuencoded data found (no \"begin\" line)"},
      {{"uudecode", "-o", "-"},
       "begin 644 a.txt\n",
       "",
       1,
       "qvzhost: uudecode: the uuencoded data breaks off before its last line; nothing written"},
      {{"info", "--host-version", "abc"},
       "",
       "",
       2,
       "qvzhost: info: bad host version 'abc' (expected a number such as 2020.02)"},
      {{"--plugin", "/nonexistent.so", "info"},
       "",
       "",
       1,
       "qvzhost: info: cannot load the plug-in: cannot read the plug-in at /nonexistent.so: No "
       "such file or directory"},
  };
  for (const Case &c : cases) ExpectCase(c);
}

TEST(CliCommands, HelpForEveryCommand) {
  // The empty string stands for qvzhost without a command. The loop variable is a std::string, not
  // a pointer to the literal, because the body calls empty() and joins it to other text.
  for (const std::string command : {"", "info", "encode", "decode", "uuencode", "uudecode"}) {
    SCOPED_TRACE(command);
    std::vector<std::string> args;
    if (!command.empty()) args.push_back(command);
    args.push_back("--help");
    const auto got = RunQvzhost(args);
    EXPECT_EQ(got.exitCode, 0);
    // Searching backwards from position 0 can match only at the very start, so a result of 0 means
    // that the help begins with this text.
    EXPECT_EQ(FirstLine(got.out).rfind("usage: qvzhost " + command, 0), 0u) << got.out;
    EXPECT_EQ(got.err, "");
  }
  // The help spells the escapes out, so the text searched for holds real backslashes. It states
  // the same default that the wrapped rows of ResultsOfEachCodec expect: CR LF after each line.
  EXPECT_NE(RunQvzhost({"encode", "--help"}).out.find("\"\\r\\n\" when only --wrap is given"),
            std::string::npos);
  const auto version = RunQvzhost({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out.rfind("qvzhost ", 0), 0u) << version.out;
}

// Every spelling the parser takes is listed in the help of the command that takes it.
TEST(CliCommands, HelpListsEveryAcceptedSpelling) {
  // These are looked for in the help shown without a command, not in each command's own help.
  const std::vector<std::string> everyCommand = {"-h",           "--help",    "-v",
                                                 "--verbose",    "--version", "--host-version",
                                                 "--no-version", "--runtime", "--plugin"};
  const std::vector<std::string> codecs = {
      "--url",    "-d",     "--decode", "-i", "--ignore-garbage", "--progress[=WHEN]",
      "--strict", "--yield"};
  // An empty command asks for the general help, as in HelpForEveryCommand.
  struct Listed {
    std::string command;
    std::vector<std::string> spellings;
  };
  // Both lists are copied before the wrapping options are added to one of them. decode must not
  // list those, since it refuses --wrap as not applying.
  std::vector<std::string> encode = codecs, decode = codecs;
  encode.insert(encode.end(), {"-w", "--wrap", "--break-string"});
  const Listed listed[] = {
      {"", everyCommand},
      {"encode", encode},
      {"decode", decode},
      {"uuencode", {"--mode", "-m", "--base64", "--progress[=WHEN]"}},
      {"uudecode", {"-o", "--output", "--use-name", "--force", "--progress[=WHEN]"}},
  };
  for (const Listed &l : listed) {
    std::vector<std::string> args;
    if (!l.command.empty()) args.push_back(l.command);
    args.push_back("--help");
    const std::string help = RunQvzhost(args).out;
    for (const std::string &spelling : l.spellings) {
      SCOPED_TRACE(l.command + " " + spelling);
      // A missing spelling does not stop the loop, so one run reports all that the help lacks.
      EXPECT_NE(help.find(spelling), std::string::npos);
    }
  }
}

// Pieces of text that the output of `info` must hold and must not hold. Neither their order nor
// the text around them is checked.
struct InfoCase {
  std::vector<std::string> args;
  std::vector<std::string> present, absent;
};

// The rows follow how the reported interface version changes with the host version: 13 by default,
// 10 for host 2012, and 9 when no version is given. The same method can move between them:
// DecodeBase64URLQVZ is listed at 0x14 in the first row and at 0x4 in the second.
TEST(CliCommands, InfoShowsVersionRouteMembersAndLoadLog) {
  // The first row puts a line end on both sides of this text, so it must stand in the log as a
  // whole line.
  const std::string loadLine13 =
      "  Loading Base64 in Xojo 2020.020000 and plugin SDK version 13...";
  const InfoCase cases[] = {
      {{"info"},
       {"  interface version  13 (announced by the plug-in)",
        "  global functions   in the module Base64GlobalsQVZ",
        "Class Base64QVZ (record version 13, instance data 48 bytes, flags 0x4)",
        "  property  0x6    Yield as Boolean (standard accessor at offset 24)",
        "  method    0x4    DecodeBase64(s as string) as string",
        "  event            Working(percent as double) as boolean",
        "  method    0x14   DecodeBase64URLQVZ(s as string) as string",
        "  shared    0x26   Debugging as Boolean (getter and setter functions, attribute Hidden = "
        "\"\")",
        "\nLoad log (", "\n" + loadLine13 + "\n"},
       {"one by one"}},
      {{"info", "--host-version", "2012"},
       {"  interface version  10", "6 registered one by one",
        "  method    0x4    DecodeBase64URLQVZ(s as string) as string"},
       {"Module", "Debugging"}},
      {{"--no-version", "info"},
       {"  version            none", "  interface version  9", "plugin SDK version 9..."},
       {"Module"}},
      // A slow load may add its tick line, so a built application's log need not be empty.
      {{"info", "--runtime"}, {"  runs as            a built application"}, {"plugin SDK version"}},
  };
  for (const InfoCase &c : cases) {
    // The second argument is the more telling label, but the plain {"info"} row has only one, so
    // the size is checked before indexing.
    SCOPED_TRACE(c.args.size() > 1 ? c.args[1] : c.args[0]);
    const auto got = RunQvzhost(c.args);
    // Without a good exit the searches below would only add noise, and an absent text would seem
    // to pass on empty output. ASSERT ends the whole test here, later rows included.
    ASSERT_EQ(got.exitCode, 0) << got.err;
    for (const std::string &text : c.present)
      EXPECT_NE(got.out.find(text), std::string::npos) << text;
    for (const std::string &text : c.absent)
      EXPECT_EQ(got.out.find(text), std::string::npos) << text;
  }
}

TEST(CliCommands, RandomBytesRoundTripThroughEveryEncoder) {
  // The fixed seed gives the same bytes on every run and platform, so a failure can be repeated.
  std::mt19937 random(20261222);
  // The length is chosen by remainder as well as size: 100003 is one more than a multiple of 3, so
  // the last Base64 group is a partial one, and 13 more than a multiple of 45, so the last
  // full-width uuencoded line is short.
  std::string data(100003, '\0');
  for (char &c : data) c = static_cast<char>(random());
  // Width 13 is no multiple of 4, and its break string is a space and a tab; the decoder has to
  // pass over both as white space.
  const std::vector<std::vector<std::string>> encoders = {
      {"encode"},
      {"encode", "--wrap", "76"},
      {"encode", "--wrap", "13", "--break-string", " \\t"},
      {"encode", "--url"},
      {"encode", "--url", "--wrap", "64", "--break-string", "\\n"},
  };
  for (const auto &encoder : encoders) {
    SCOPED_TRACE(encoder.back());
    const auto text = RunQvzhost(encoder, data);
    ASSERT_EQ(text.exitCode, 0) << text.err;
    // The first encoder has a single argument, so the size test must come before the look at the
    // second.
    const bool url = encoder.size() > 1 && encoder[1] == "--url";
    // URL-safe text has to go back through --url, because the standard decoder skips "-" and "_"
    // and would lose data.
    const auto back = RunQvzhost(
        url ? std::vector<std::string>{"decode", "--url"} : std::vector<std::string>{"decode"},
        text.out);
    ASSERT_EQ(back.exitCode, 0) << back.err;
    // A plain truth test keeps a failure from printing a hundred thousand random bytes, as
    // EXPECT_EQ would.
    EXPECT_TRUE(back.out == data);
  }
  // The "-" is the input and "data.bin" only the name for the begin line. Decoding with `-o -`
  // below keeps that name from being used for a file.
  const auto uu = RunQvzhost({"uuencode", "--mode", "600", "-", "data.bin"}, data);
  ASSERT_EQ(uu.exitCode, 0) << uu.err;
  EXPECT_EQ(FirstLine(uu.out), "begin 600 data.bin");
  const auto back = RunQvzhost({"uudecode", "-o", "-"}, uu.out);
  ASSERT_EQ(back.exitCode, 0) << back.err;
  EXPECT_TRUE(back.out == data);
}

}  // namespace

namespace {

// uuencode [FILE] NAME, as in sharutils: the mode of a file's begin line is the file's own
// permission bits; from standard input it is 0666 less the umask.
TEST(CliCommands, UuencodeTakesFileThenNameAndTheFilesMode) {
#ifdef _WIN32
  // A Windows file's mode is its read-only attribute, given to owner, group and others alike,
  // and a child inherits no umask.
  const mode_t fileMode = 0444, umaskForChild = 0;
  const char *fileBegin = "begin 444 notes\n", *stdinBegin = "begin 666 notes\n";
#else
  // 0666 less the umask 027 is 0640, which differs from the file's own 0604, so a mode taken from
  // the wrong source shows up in either check.
  const mode_t fileMode = 0604, umaskForChild = 027;
  const char *fileBegin = "begin 604 notes\n", *stdinBegin = "begin 640 notes\n";
#endif
  cli_support::TempFolder folder;
  const std::string path = folder / "report.txt";
  file_support::WriteFile(path, "abc");
  // The mode is set after writing, since a file already made read-only could refuse the write, and
  // chmod, unlike creation, is not cut down by the umask.
  chmod(path.c_str(), fileMode);
  const std::string data = "#86)C\n`\nend\n";
  EXPECT_EQ(RunQvzhost({"uuencode", path, "notes"}).out, fileBegin + data);

  // The umask belongs to the whole process and is inherited by the children started below. It is
  // put back right after those two runs, before anything is checked, so that later tests create
  // files with their usual modes.
  const mode_t saved = umask(umaskForChild);
  const auto fromStdin = RunQvzhost({"uuencode", "notes"}, "abc");
  const auto fromDash = RunQvzhost({"uuencode", "-", "notes"}, "abc");
  umask(saved);
  EXPECT_EQ(fromStdin.out, stdinBegin + data);
  EXPECT_EQ(fromDash.out, stdinBegin + data);
}

// The user hears what each decoder makes of a name with white space or a control character;
// the text still decodes through -o.
TEST(CliCommands, UuencodeWarnsOfWhatDecodersMakeOfTheName) {
  const std::string spaces =
      " holds white space: uuDecodeQVZ gives back its first word only; sharutils' uudecode and "
      "qvzhost uudecode keep the whole name, less white space at its ends";
  const std::string control =
      " holds a control character: qvzhost uudecode writes it only to a file that -o names";
  // Hides the Case at the top of the file within this test. Here the whole of standard error is
  // compared, because one name can draw two warnings.
  struct Case {
    std::string name, warnings;
  };
  // A tab is both white space and a control character, so "a\tb" draws both warnings, the one on
  // white space first. The bell character draws only the second.
  const Case cases[] = {
      {"my file", "qvzhost: uuencode: warning: the name 'my file'" + spaces + "\n"},
      {"a\tb", "qvzhost: uuencode: warning: the name 'a\\x09b'" + spaces +
                   "\nqvzhost: uuencode: warning: the name 'a\\x09b'" + control + "\n"},
      {"bell\a", "qvzhost: uuencode: warning: the name 'bell\\x07'" + control + "\n"},
      {"plain.txt", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const auto got = RunQvzhost({"uuencode", "--mode", "644", c.name}, "abc");
    EXPECT_EQ(got.exitCode, 0);
    // The begin line carries the name byte for byte; only the warnings show its control characters
    // as \xHH.
    EXPECT_EQ(FirstLine(got.out), "begin 644 " + c.name);
    EXPECT_EQ(got.err, c.warnings);
    EXPECT_EQ(RunQvzhost({"uudecode", "-o", "-"}, got.out).out, "abc");
  }
}

}  // namespace
