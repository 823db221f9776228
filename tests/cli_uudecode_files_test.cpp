// Files that qvzhost uudecode writes: only plain names from the begin line, never over an
// existing file or through a symbolic link unless forced, and never with more than the
// permission bits of the begin line's mode.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/sysmacros.h>  // makedev; macOS has it in sys/types.h
#endif

#include <filesystem>
#include <string>
#include <vector>

#include "cli_support.h"
#include "tests/file_support.h"

namespace {

namespace fs = std::filesystem;
using namespace cli_support;
using namespace file_support;

std::string Uuencoded(const std::string &modeAndName) {
  return "begin " + modeAndName + "\n#86)C\n`\nend\n";  // the data "abc"
}

// Of the permission bits, Windows files keep only whether the owner may write (the read-only
// attribute), so there only that bit is compared.
#ifdef _WIN32
constexpr unsigned kComparedModeBits = 0200;
unsigned ModeOf(const std::string &path) {
  const fs::perms perms = fs::status(path).permissions();
  return (perms & fs::perms::owner_write) != fs::perms::none ? 0200 : 0;
}
#else
constexpr unsigned kComparedModeBits = 07777;
unsigned ModeOf(const std::string &path) {
  struct stat info {};
  lstat(path.c_str(), &info);
  return info.st_mode & 07777;
}
#endif

// Runs uudecode in `work`, a folder inside a fresh temporary folder, so that a name which
// climbs out of `work` would land in a place the test can see.
struct Sandbox {
  TempFolder root;
  fs::path work = root.path / "work";
  mode_t savedUmask = umask(022);
  Sandbox() { fs::create_directory(work); }
  ~Sandbox() { umask(savedUmask); }

  Outcome Decode(std::vector<std::string> options, const std::string &text) {
    std::vector<std::string> args = {"uudecode"};
    args.insert(args.end(), options.begin(), options.end());
    cli_support::Run run;
    run.args = args;
    run.input = text;
    run.folder = work.string();
    return RunQvzhost(run);
  }
  std::string At(const std::string &name) const { return (work / name).string(); }
};

TEST(CliUudecodeFiles, UseNameWritesThePlainNameWithPermissionBitsOnly) {
  struct Case {
    const char *mode;
    unsigned expected;  // after the umask 022
  };
  const Case cases[] = {{"644", 0644}, {"600", 0600}, {"4755", 0755}, {"7777", 0755}, {"0", 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.mode);
    Sandbox box;
    const Outcome got = box.Decode({"--use-name"}, Uuencoded(std::string(c.mode) + " a.txt"));
    ASSERT_EQ(got.exitCode, 0) << got.err;
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(Entries(box.work), std::vector<std::string>{"a.txt"});
    EXPECT_EQ(ReadFile(box.At("a.txt")), "abc");
    EXPECT_EQ(ModeOf(box.At("a.txt")), c.expected & kComparedModeBits);
  }
}

TEST(CliUudecodeFiles, UnsafeBeginLineNamesAreRefused) {
  std::vector<std::string> names = {"../evil", "/tmp/qvzhost-absolute", "sub/x", "a\\b", "..", "."};
#ifdef _WIN32
  // A drive, a stream of another file, or a device in place of a file.
  names.insert(names.end(), {"C:x", "a.txt:hidden", "CON", "nul.txt", "com1", "LPT9.log"});
#endif
  for (const std::string &name : names) {
    SCOPED_TRACE(name);
    Sandbox box;
    fs::create_directory(box.work / "sub");
    const Outcome got = box.Decode({"--use-name", "--force"}, Uuencoded("644 " + name));
    EXPECT_EQ(got.exitCode, 1);
    EXPECT_EQ(
        FirstLine(got.err).rfind("qvzhost: uudecode: will not write to the begin line's name", 0),
        0u)
        << got.err;
    EXPECT_EQ(Entries(box.work), std::vector<std::string>{"sub"});
    EXPECT_TRUE(fs::is_empty(box.work / "sub"));
    EXPECT_EQ(Entries(box.root.path), std::vector<std::string>{"work"});
  }
  EXPECT_FALSE(fs::exists("/tmp/qvzhost-absolute"));
}

// Without -o the bytes go to the begin line's name: the whole rest of the line, less the
// white space at its ends. A name with a control character, or "-", is refused, and the
// message points to -o.
TEST(CliUudecodeFiles, DefaultOutputIsTheWholeNameOfTheBeginLine) {
  struct Case {
    std::string beginLine;
    std::string file;  // empty: refused
  };
  const Case cases[] = {
      {"644 my file.txt", "my file.txt"},
      {"644   lead", "lead"},
      {"644 trail \r", "trail"},
      {"644 a\tb", ""},
      {"644 esc\x1B[0m", ""},
      {"644 bell\a", ""},
      {"644 del\x7F", ""},
      {"644 -", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.beginLine);
    Sandbox box;
    const Outcome got = box.Decode({}, Uuencoded(c.beginLine));
    if (c.file.empty()) {
      EXPECT_EQ(got.exitCode, 1);
      EXPECT_NE(got.err.find("(use -o FILE, or -o - for standard output)"), std::string::npos)
          << got.err;
      EXPECT_TRUE(fs::is_empty(box.work));
    } else {
      EXPECT_EQ(got.exitCode, 0) << got.err;
      EXPECT_EQ(Entries(box.work), std::vector<std::string>{c.file});
      EXPECT_EQ(ReadFile(box.At(c.file)), "abc");
    }
    EXPECT_EQ(got.out, "");
  }
}

// Several inputs decode one after another, each to its own name or all to standard output;
// the first that fails ends the run, and what the earlier ones wrote stays.
TEST(CliUudecodeFiles, SeveralInputsDecodeInTurn) {
  Sandbox box;
  WriteFile(box.At("a.uu"), Uuencoded("644 one"));
  WriteFile(box.At("b.uu"), "junk\n" + Uuencoded("600 two"));
  WriteFile(box.At("c.uu"), "nothing here\n");
  const Outcome named = box.Decode({"a.uu", "b.uu"}, "");
  EXPECT_EQ(named.exitCode, 0) << named.err;
  EXPECT_EQ(ReadFile(box.At("one")), "abc");
  EXPECT_EQ(ReadFile(box.At("two")), "abc");
  const Outcome joined = box.Decode({"-o", "-", "a.uu", "b.uu", "a.uu"}, "");
  EXPECT_EQ(joined.exitCode, 0) << joined.err;
  EXPECT_EQ(joined.out, "abcabcabc");
  const Outcome failed = box.Decode({"-o", "-", "a.uu", "c.uu", "b.uu"}, "");
  EXPECT_EQ(failed.exitCode, 1);
  EXPECT_EQ(failed.out, "abc");
  EXPECT_EQ(FirstLine(failed.err),
            "qvzhost: uudecode: no uuencoded data found (no \"begin\" line) in 'c.uu'");
}

// As gzip does: binary data goes to a terminal only when the user asks by -o -.
TEST(CliUudecodeFiles, BinaryDataGoesToATerminalOnlyWithDashO) {
#ifdef _WIN32
  GTEST_SKIP() << "needs a pseudo-terminal";
#else
  Sandbox box;
  cli_support::Run run;
  run.args = {"uudecode", "-o", "/dev/stdout"};
  run.input = Uuencoded("644 x");
  run.folder = box.work.string();
  run.stdoutTerminal = true;
  const Outcome refused = RunQvzhost(run);
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_EQ(FirstLine(refused.err),
            "qvzhost: uudecode: will not write binary data to a terminal; use -o - to write it "
            "anyway");
  EXPECT_EQ(refused.out, "");
  run.args = {"uudecode", "-o", "-"};
  const Outcome written = RunQvzhost(run);
  EXPECT_EQ(written.exitCode, 0) << written.err;
  EXPECT_EQ(written.out, "abc");
  EXPECT_TRUE(fs::is_empty(box.work));
#endif
}

TEST(CliUudecodeFiles, BeginLineWithoutNameIsRefusedButDecodesThroughDashO) {
  for (const std::vector<std::string> &options :
       {std::vector<std::string>{}, std::vector<std::string>{"--use-name"}}) {
    Sandbox box;
    const Outcome refused = box.Decode(options, Uuencoded("644 "));
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("the begin line names no file"), std::string::npos) << refused.err;
    EXPECT_TRUE(fs::is_empty(box.work));
  }
  Sandbox box;
  const Outcome plain = box.Decode({"-o", "-"}, Uuencoded("644 "));
  EXPECT_EQ(plain.exitCode, 0) << plain.err;
  EXPECT_EQ(plain.out, "abc");
}

TEST(CliUudecodeFiles, ExistingFileNeedsForce) {
  for (const std::vector<std::string> &target :
       {std::vector<std::string>{"--use-name"}, std::vector<std::string>{"-o", "a.txt"}}) {
    SCOPED_TRACE(target[0]);
    Sandbox box;
    WriteFile(box.At("a.txt"), "old");
    const Outcome refused = box.Decode(target, Uuencoded("600 a.txt"));
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(FirstLine(refused.err),
              "qvzhost: uudecode: 'a.txt' exists; use --force to replace it");
    EXPECT_EQ(ReadFile(box.At("a.txt")), "old");

    std::vector<std::string> forced = target;
    forced.push_back("--force");
    const Outcome replaced = box.Decode(forced, Uuencoded("600 a.txt"));
    EXPECT_EQ(replaced.exitCode, 0) << replaced.err;
    EXPECT_EQ(ReadFile(box.At("a.txt")), "abc");
    EXPECT_EQ(ModeOf(box.At("a.txt")), 0600u & kComparedModeBits);
    EXPECT_EQ(Entries(box.work), std::vector<std::string>{"a.txt"});  // no temporary left
  }
}

// Neither followed nor replaced, forced or not: what the link points to stays, and so does
// the link.
TEST(CliUudecodeFiles, SymbolicLinkAtTheNameIsNeverFollowed) {
  Sandbox box;
  const std::string outside = (box.root.path / "outside").string();
  WriteFile(outside, "keep");
#ifdef _WIN32
  std::error_code failed;
  fs::create_symlink(outside, box.work / "a.txt", failed);
  if (failed)
    GTEST_SKIP() << "no symbolic link can be made here (mingw-w64's C++ library has none; Windows "
                    "asks for a privilege): "
                 << failed.message();
#else
  fs::create_symlink(outside, box.work / "a.txt");
#endif
  for (const std::vector<std::string> &options :
       {std::vector<std::string>{"--use-name"}, std::vector<std::string>{"--use-name", "--force"},
        std::vector<std::string>{"-o", "a.txt", "--force"}}) {
    SCOPED_TRACE(options.back());
    const Outcome refused = box.Decode(options, Uuencoded("644 a.txt"));
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(FirstLine(refused.err),
              "qvzhost: uudecode: 'a.txt' is a symbolic link; it is never followed or replaced");
    EXPECT_EQ(ReadFile(outside), "keep");
    EXPECT_TRUE(fs::is_symlink(box.work / "a.txt"));
  }
}

// A device or FIFO that -o names, directly or through a link the user typed, is written
// through, as sharutils does, and stays what it was; one that the begin line names needs
// --force.
TEST(CliUudecodeFiles, OutputWritesThroughAFifoAndADevice) {
#ifdef _WIN32
  GTEST_SKIP() << "needs a POSIX FIFO and device node (mkfifo, mknod)";
#else
  Sandbox box;
  const std::string fifo = box.At("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  fs::create_symlink("fifo", box.work / "link");
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  char got[8] = {};
  const Outcome refused = box.Decode({}, Uuencoded("644 fifo"));
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_EQ(FirstLine(refused.err), "qvzhost: uudecode: 'fifo' exists; use --force to replace it");
  for (const std::vector<std::string> &options :
       {std::vector<std::string>{"-o", "fifo"}, std::vector<std::string>{"-o", "link"},
        std::vector<std::string>{"--force"}}) {
    SCOPED_TRACE(options[0] + " " + options.back());
    const Outcome written = box.Decode(options, Uuencoded("644 fifo"));
    EXPECT_EQ(written.exitCode, 0) << written.err;
    EXPECT_EQ(read(reader, got, sizeof got), 3);
    EXPECT_EQ(std::string(got, 3), "abc");
  }
  // What went through before the text broke off stays there, and the message says so.
  const Outcome brokenOff = box.Decode({"-o", "fifo"}, "begin 644 x\n#86)C\n");
  EXPECT_EQ(brokenOff.exitCode, 1);
  EXPECT_EQ(FirstLine(brokenOff.err),
            "qvzhost: uudecode: the uuencoded data breaks off before its last line; 3 bytes "
            "written");
  EXPECT_EQ(read(reader, got, sizeof got), 3);
  close(reader);
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_TRUE(fs::is_symlink(box.work / "link"));
  EXPECT_EQ(Entries(box.work), (std::vector<std::string>{"fifo", "link"}));  // no temporary left

  const Outcome throughNull = box.Decode({"-o", "/dev/null"}, Uuencoded("644 x"));
  EXPECT_EQ(throughNull.exitCode, 0) << throughNull.err;
  // A copy of /dev/null: only root may make device nodes.
  const std::string device = box.At("null");
  if (mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) return;
  const Outcome throughDevice = box.Decode({"-o", "null"}, Uuencoded("644 x"));
  EXPECT_EQ(throughDevice.exitCode, 0) << throughDevice.err;
  EXPECT_TRUE(fs::is_character_file(device));
#endif
}

TEST(CliUudecodeFiles, OutputPathTakesAnyPathAndTruncatedTextWritesNothing) {
  Sandbox box;
  fs::create_directory(box.work / "sub");
  const Outcome written = box.Decode({"-o", "sub/b.bin"}, Uuencoded("640 ../ignored"));
  EXPECT_EQ(written.exitCode, 0) << written.err;
  EXPECT_EQ(ReadFile(box.At("sub/b.bin")), "abc");
  EXPECT_EQ(ModeOf(box.At("sub/b.bin")), 0640u & kComparedModeBits);

  const Outcome truncated = box.Decode({"-o", "c.bin"}, "begin 644 c.bin\n#86)C\n");
  EXPECT_EQ(truncated.exitCode, 1);
  EXPECT_FALSE(fs::exists(box.At("c.bin")));
}

}  // namespace
