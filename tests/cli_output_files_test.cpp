// Files that qvzhost writes with -o (and uudecode with the begin line's name): a new file
// appears only whole and only where nothing appeared meanwhile, --force replaces only a file
// the user may write, and a failed or stopped run removes what it made and nothing else.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "cli_support.h"
#include "tests/file_support.h"
#include "tests/slow_io_support.h"

namespace {

namespace fs = std::filesystem;
using namespace cli_support;
using namespace file_support;

Outcome RunIn(const TempFolder &folder, std::vector<std::string> args, std::string input) {
  cli_support::Run run;
  run.args = std::move(args);
  run.input = std::move(input);
  run.folder = folder.path.string();
  return RunQvzhost(run);
}

// -o of encode and decode follows the rules of uudecode's files.
TEST(CliOutputFiles, EncodeAndDecodeWriteFilesByTheSameRules) {
  struct Case {
    const char *command;
    std::string input, output;
  };
  const Case cases[] = {{"encode", "abc", "YWJj"}, {"decode", "YWJj", "abc"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.command);
    TempFolder folder;
    const Outcome created = RunIn(folder, {c.command, "-o", "out"}, c.input);
    EXPECT_EQ(created.exitCode, 0) << created.err;
    EXPECT_EQ(created.out, "");
    EXPECT_EQ(ReadFile(folder / "out"), c.output);

    fs::permissions(folder / "out", fs::perms(0600));
    WriteFile(folder / "out", "old");
    const Outcome refused = RunIn(folder, {c.command, "-o", "out"}, c.input);
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(FirstLine(refused.err),
              std::string("qvzhost: ") + c.command + ": 'out' exists; use --force to replace it");
    EXPECT_EQ(ReadFile(folder / "out"), "old");

    const Outcome replaced = RunIn(folder, {c.command, "--force", "-o", "out"}, c.input);
    EXPECT_EQ(replaced.exitCode, 0) << replaced.err;
    EXPECT_EQ(ReadFile(folder / "out"), c.output);
#ifndef _WIN32  // Windows keeps only whether the owner may write
    EXPECT_EQ(fs::status(folder / "out").permissions() & fs::perms::all, fs::perms(0600));
#endif
    EXPECT_EQ(Entries(folder.path), std::vector<std::string>{"out"});  // no temporary left

    // Both names of standard output write it, and neither takes --force, as a missing -o does not.
    for (const char *stdoutName : {"-", "/dev/stdout"}) {
      SCOPED_TRACE(stdoutName);
      const Outcome toStdout = RunIn(folder, {c.command, "-o", stdoutName}, c.input);
      EXPECT_EQ(toStdout.out, c.output);
      const Outcome usage = RunIn(folder, {c.command, "--force", "-o", stdoutName}, c.input);
      EXPECT_EQ(usage.exitCode, 2);
      EXPECT_EQ(FirstLine(usage.err),
                std::string("qvzhost: ") + c.command + ": --force needs -o FILE");
    }
    EXPECT_EQ(RunIn(folder, {c.command, "--force"}, c.input).exitCode, 2);
  }
}

#ifndef _WIN32

// The file belongs to root and denies writing (when the test runs as root, qvzhost runs as
// nobody): --force leaves it, in a folder where the user may make files, as sharutils does.
TEST(CliOutputFiles, ForceReplacesOnlyAFileTheUserMayWrite) {
  const std::string uu = "begin 644 ro\n#86)C\n`\nend\n";
  const std::vector<std::vector<std::string>> commands = {{"encode", "-o", "ro", "--force"},
                                                          {"uudecode", "--use-name", "--force"}};
  for (const std::vector<std::string> &args : commands) {
    SCOPED_TRACE(args[0]);
    TempFolder folder;
    fs::permissions(folder.path, fs::perms::all);
    WriteFile(folder / "ro", "root's");
    fs::permissions(folder / "ro", fs::perms(0444));
    cli_support::Run run;
    run.args = args;
    run.input = args[0] == "encode" ? "abc" : uu;
    run.folder = folder.path.string();
    run.unprivileged = true;
    const Outcome got = RunQvzhost(run);
    if (got.exitCode == 127) GTEST_SKIP() << "qvzhost cannot run as nobody here";
    EXPECT_EQ(got.exitCode, 1);
    EXPECT_EQ(FirstLine(got.err),
              "qvzhost: " + args[0] + ": cannot replace 'ro': Permission denied");
    EXPECT_EQ(ReadFile(folder / "ro"), "root's");
    EXPECT_EQ(fs::status(folder / "ro").permissions() & fs::perms::all, fs::perms(0444));
    EXPECT_EQ(Entries(folder.path), std::vector<std::string>{"ro"});
  }
}

// Run A writes `shared` slowly; run B writes it meanwhile and completes. Whether A is then
// stopped or completes, B's file stays, and a completing A says that it wrote nothing.
TEST(CliOutputFiles, ConcurrentRunsNeverLoseTheOtherRunsFile) {
  struct Case {
    const char *name;
    std::vector<std::string> a;  // run A, reading the slow input
    bool existing;               // `shared` exists before A starts (A replaces it)
    bool aCompletes;             // else A is interrupted
    int aExit;
    std::string aMessage;
  };
  const std::string appeared =
      "'shared' appeared while this run wrote it; it stays as it is and nothing was written";
  const std::string replaced =
      "'shared' was replaced by another file during the run; it stays as it is and nothing was "
      "written";
  const std::vector<Case> cases = {
      {"encode, interrupted",
       {"encode", "-o", "shared"},
       false,
       false,
       130,
       "interrupted; nothing written"},
      {"encode, completes", {"encode", "-o", "shared"}, false, true, 1, "encode: " + appeared},
      {"uudecode, interrupted",
       {"uudecode", "--use-name"},
       false,
       false,
       130,
       "interrupted; nothing written"},
      {"uudecode, completes", {"uudecode", "--use-name"}, false, true, 1, "uudecode: " + appeared},
      {"encode --force, completes",
       {"encode", "--force", "-o", "shared"},
       true,
       true,
       1,
       "encode: " + replaced},
      {"encode --force, interrupted",
       {"encode", "--force", "-o", "shared"},
       true,
       false,
       130,
       "interrupted; nothing written"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    if (c.existing) WriteFile(folder / "shared", "old");
    slow_io::SlowInput input(folder / "in");
    ASSERT_TRUE(input.ok());
    const bool uu = c.a[0] == "uudecode";
    input.Feed(uu ? "begin 644 shared\n#86)C\n" : "abcdefgh");
    cli_support::Run a;
    a.args = c.a;
    a.args.push_back("in");
    a.folder = folder.path.string();
    std::thread other;
    Outcome b;
    a.onStarted = [&](pid_t child) {
      other = std::thread([&, child] {
        const bool writing =
            slow_io::WaitFor([&] { return slow_io::HoldsWrittenTemporary(folder.path); });
        if (writing) b = RunIn(folder, {"encode", "--force", "-o", "shared"}, "B");
        if (writing && !c.aCompletes) {
          kill(child, SIGINT);
        } else {
          input.Feed(uu ? "`\nend\n" : "ij");
          input.End();
        }
      });
    };
    const Outcome got = RunQvzhost(a);
    other.join();
    EXPECT_EQ(b.exitCode, 0) << b.err;
    EXPECT_EQ(got.exitCode, c.aExit) << got.err;
    // The interrupted ones say which command stopped.
    const std::string expected =
        c.aCompletes ? "qvzhost: " + c.aMessage : "qvzhost: " + c.a[0] + ": " + c.aMessage;
    EXPECT_EQ(FirstLine(got.err), expected);
    EXPECT_EQ(ReadFile(folder / "shared"), "Qg==");
    EXPECT_EQ(Entries(folder.path), (std::vector<std::string>{"in", "shared"}));
  }
}

// What stands at the temporary file's name when a stopped run cleans up is removed only if it
// is still the file the run made.
TEST(CliOutputFiles, CleanupRemovesOnlyWhatTheRunMade) {
  TempFolder folder;
  slow_io::SlowInput input(folder / "in");
  ASSERT_TRUE(input.ok());
  input.Feed("abcdefgh");
  std::string temporary;
  cli_support::Run run;
  run.args = {"encode", "-o", "out", "in"};
  run.folder = folder.path.string();
  std::thread swapper;
  run.onStarted = [&](pid_t child) {
    swapper = std::thread([&, child] {
      if (!slow_io::WaitFor([&] { return slow_io::HoldsWrittenTemporary(folder.path); })) {
        input.End();
        return;
      }
      for (const auto &entry : fs::directory_iterator(folder.path)) {
        if (entry.path().filename().string().rfind(".qvzhost-", 0) == 0) temporary = entry.path();
      }
      WriteFile(folder / "other", "someone else's");
      fs::rename(folder / "other", temporary);
      kill(child, SIGTERM);
    });
  };
  const Outcome got = RunQvzhost(run);
  swapper.join();
  ASSERT_FALSE(temporary.empty());
  EXPECT_EQ(got.exitCode, 128 + SIGTERM);
  EXPECT_EQ(ReadFile(temporary), "someone else's");
  EXPECT_FALSE(fs::exists(folder / "out"));
}

#ifdef QVZ_TEMPORARY_LSTAT_FAILS
// A temporary file that cannot be examined once made could not be told from another file by
// the cleanup: the run fails at once and takes it away, whether the run would have completed
// (encode) or failed later (a uuencoded text that breaks off).
TEST(CliOutputFiles, TemporaryThatCannotBeExaminedGoesAtOnce) {
  struct Case {
    std::vector<std::string> args;
    std::string input;
  };
  const Case cases[] = {{{"encode", "-o", "out"}, "abc"},
                        {{"uudecode", "-o", "out"}, "begin 644 x\n#86)C\n"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.args[0]);
    TempFolder folder;
    cli_support::Run run;
    run.args = c.args;
    run.input = c.input;
    run.folder = folder.path.string();
    run.environment = {"LD_PRELOAD=" QVZ_TEMPORARY_LSTAT_FAILS};
    const Outcome got = RunQvzhost(run);
    EXPECT_EQ(got.exitCode, 1);
    EXPECT_EQ(FirstLine(got.err), "qvzhost: " + c.args[0] +
                                      ": cannot examine the temporary file beside 'out': "
                                      "Input/output error");
    EXPECT_EQ(Entries(folder.path), std::vector<std::string>{});
  }
}
#endif

#endif  // _WIN32

}  // namespace
