// How qvzhost meets the process around it: closed standard streams, stopping signals in the
// middle of a run, a reader of its output that goes away, and a producer that is slow.
#include <gtest/gtest.h>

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

#ifndef _WIN32

constexpr const char *kUuText = "begin 644 x\n#86)C\n`\nend\n";  // the data "abc"

// A command that uses a closed standard stream fails with one line, and nothing goes to the
// file that would otherwise take the stream's number; one that does not use it runs.
TEST(CliSurroundings, ClosedStandardStreams) {
#ifdef QVZ_TEST_EMULATOR
  GTEST_SKIP() << "the emulator that runs qvzhost opens files of its own before qvzhost starts, "
                  "and they take the numbers of the closed streams";
#endif
  const std::string readFailure = "cannot read standard input: Bad file descriptor";
  const std::string writeFailure = "cannot write standard output: Bad file descriptor";
  struct Case {
    int closed;
    std::vector<std::string> args;
    std::string input;
    int exitCode;
    std::string message;  // the first line on standard error, after "qvzhost: COMMAND: "
  };
  const std::vector<Case> cases = {
      {0, {"encode"}, "", 1, readFailure},
      {0, {"encode", "-"}, "", 1, readFailure},
      {0, {"decode"}, "", 1, readFailure},
      {0, {"uuencode", "x"}, "", 1, readFailure},
      {0, {"uudecode"}, "", 1, readFailure},
      {0, {"encode", "in"}, "", 0, ""},
      {0, {"info"}, "", 0, ""},
      {1, {"encode"}, "abc", 1, writeFailure},
      {1, {"encode"}, "", 1, writeFailure},  // no byte to write, yet nowhere to write it
      {1, {"decode"}, "YWJj", 1, writeFailure},
      {1, {"encode", "--progress=always"}, "abc", 1, writeFailure},
      {1, {"uuencode", "x"}, "abc", 1, writeFailure},
      {1, {"uudecode", "-o", "-"}, kUuText, 1, writeFailure},
      {1, {"uudecode", "-o", "/dev/stdout"}, kUuText, 1, writeFailure},
      {1, {"info"}, "", 1, writeFailure},
      {1, {"--help"}, "", 1, writeFailure},
      {1, {"--version"}, "", 1, writeFailure},
      {1, {"encode", "-o", "out"}, "abc", 0, ""},
      {1, {"uudecode", "-o", "out"}, kUuText, 0, ""},
      {1, {"uudecode"}, kUuText, 0, ""},  // to the begin line's name
      {2, {"encode"}, "abc", 0, ""},
      {2, {"decode", "missing"}, "", 1, ""},  // the message is lost, the status is not
  };
  for (const Case &c : cases) {
    std::string shown = "fd " + std::to_string(c.closed) + ":";
    for (const std::string &a : c.args) shown += " " + a;
    SCOPED_TRACE(shown);
    TempFolder folder;
    WriteFile(folder / "in", "abc");
    cli_support::Run run;
    run.args = c.args;
    run.input = c.input;
    run.folder = folder.path.string();
    run.closedStreams = {c.closed};
    run.environment = {"TMPDIR=" + folder.path.string()};
    const Outcome got = RunQvzhost(run);
    EXPECT_EQ(got.exitCode, c.exitCode) << got.err;
    const std::string prefix = c.args[0][0] == '-' ? "qvzhost: " : "qvzhost: " + c.args[0] + ": ";
    EXPECT_EQ(FirstLine(got.err), c.message.empty() ? "" : prefix + c.message);
    if (c.closed == 0 && c.exitCode == 0 && c.args[0] == "encode") {
      EXPECT_EQ(got.out, "YWJj");
    }
    if (c.closed == 2) {
      EXPECT_EQ(got.out, c.exitCode == 0 ? "YWJj" : "");
    }
    std::vector<std::string> expected = {"in"};
    if (c.exitCode == 0 && c.args.size() == 3 && c.args[1] == "-o") expected.push_back("out");
    if (c.exitCode == 0 && c.args == std::vector<std::string>{"uudecode"}) expected.push_back("x");
    EXPECT_EQ(Entries(folder.path), expected);
    if (expected.size() == 2) {
      EXPECT_EQ(ReadFile(folder / expected.back()), c.args[0] == "encode" ? "YWJj" : "abc");
    }
  }
}

enum class Target { kNewFile, kForced, kFifo };

// SIGINT, SIGTERM and SIGHUP in the middle of a run that writes to a new file, over an existing
// one, or through a FIFO: the run stops, removes what it made, leaves the old file, says so on
// one line and exits with 128 + the signal.
TEST(CliSurroundings, StoppingSignalsCleanUp) {
  struct Signal {
    int number;
    const char *message;
  };
  const Signal signals[] = {
      {SIGINT, "interrupted"}, {SIGTERM, "stopped by SIGTERM"}, {SIGHUP, "stopped by SIGHUP"}};
  for (const Signal &sig : signals) {
    for (Target target : {Target::kNewFile, Target::kForced, Target::kFifo}) {
      SCOPED_TRACE(std::string(sig.message) + ", target " + std::to_string(int(target)));
      TempFolder folder;
      slow_io::SlowInput input(folder / "in");
      ASSERT_TRUE(input.ok());
      std::unique_ptr<slow_io::FifoReader> reader;
      std::vector<std::string> args = {"encode", "-o", folder / "out", input.path};
      if (target == Target::kForced) WriteFile(folder / "out", "old");
      if (target == Target::kFifo) reader = std::make_unique<slow_io::FifoReader>(folder / "out");
      if (target != Target::kNewFile) args.push_back("--force");
      input.Feed("abcdefgh");  // two groups are coded and written; the rest waits for more
      std::thread stopper;
      bool sent = false;
      cli_support::Run run;
      run.args = args;
      run.onStarted = [&](pid_t child) {
        stopper = std::thread([&, child] {
          const bool written = reader ? reader->WaitForBytes(8) : slow_io::WaitFor([&] {
            return slow_io::HoldsWrittenTemporary(folder.path);
          });
          if (written) sent = kill(child, sig.number) == 0;
          if (!sent) input.End();  // lets the run end, so the test fails rather than hangs
        });
      };
      const Outcome got = RunQvzhost(run);
      stopper.join();
      ASSERT_TRUE(sent);
      EXPECT_EQ(got.exitCode, 128 + sig.number);
      const std::string kept =
          target == Target::kFifo ? "the output stops after 8 bytes" : "nothing written";
      EXPECT_EQ(got.err, std::string("qvzhost: encode: ") + sig.message + "; " + kept + "\n");
      std::vector<std::string> entries = {"in"};
      if (target != Target::kNewFile) entries.push_back("out");
      EXPECT_EQ(Entries(folder.path), entries);
      if (target == Target::kForced) {
        EXPECT_EQ(ReadFile(folder / "out"), "old");
      }
      if (target == Target::kFifo) {
        EXPECT_TRUE(fs::is_fifo(folder / "out"));
        EXPECT_EQ(reader->Take(), "YWJjZGVm");
      }
    }
  }
}

// A reader that goes away ends the run as it ends GNU tools: by SIGPIPE, or, where the caller
// ignores SIGPIPE, with the write error. Either way a progress bar's line is ended first.
TEST(CliSurroundings, ReaderThatGoesAway) {
  const std::string input(4 << 20, 'x');  // more than any pipe holds
  for (bool ignored : {false, true}) {
    for (bool bar : {false, true}) {
      SCOPED_TRACE(std::string(ignored ? "SIGPIPE ignored" : "SIGPIPE default") +
                   (bar ? ", bar" : ""));
      cli_support::Run run;
      run.args = {"encode"};
      if (bar) run.args.push_back("--progress=always");
      run.input = input;
      run.stdoutReaderGone = true;
      run.sigpipeIgnored = ignored;
      const Outcome got = RunQvzhost(run);
      if (ignored) {
        EXPECT_EQ(got.exitCode, 1);
        const size_t message =
            got.err.find("qvzhost: encode: cannot write standard output: Broken pipe\n");
        EXPECT_NE(message, std::string::npos) << got.err;
        if (bar) {
          EXPECT_TRUE(message > 0 && got.err[message - 1] == '\n') << got.err;
        }
      } else {
        EXPECT_EQ(got.signal, SIGPIPE);
        EXPECT_EQ(got.err.find("qvzhost:"), std::string::npos) << got.err;
        if (bar) {
          EXPECT_TRUE(!got.err.empty() && got.err.back() == '\n') << got.err;
        }
        if (!bar) {
          EXPECT_EQ(got.err, "");
        }
      }
    }
  }
}

// A producer that writes a little and then waits sees the output of what it wrote at once,
// and the whole output is still that of one call.
TEST(CliSurroundings, SlowProducerSeesOutputAsItGoes) {
  struct Case {
    std::vector<std::string> args;   // the command, without its input and output
    std::string first, firstOutput;  // fed first; what must come out before more is fed
    std::string rest;                // fed last, then the input ends
  };
  const std::vector<Case> cases = {
      {{"encode"}, "abcdefgh", "YWJjZGVm", "ij"},
      {{"encode", "-w", "8"}, "abcdefghijk", "YWJjZGVm\r\nZ2hp", "l"},
      {{"decode"}, "YWJjZG", "abc", "Vm\n"},
      {{"uuencode", "--mode", "644", "x"}, std::string(46, 'a'), "begin 644 x\nM", "a"},
      {{"uudecode"}, "begin 644 x\n#86)C\n", "abc", "#9&5F\n`\nend\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.first);
    TempFolder folder;
    slow_io::SlowInput input(folder / "in");
    slow_io::FifoReader output(folder / "out");
    ASSERT_TRUE(input.ok() && output.ok());
    cli_support::Run run;
    run.args = c.args;
    run.args.insert(run.args.begin() + 1, {"-o", output.path, "--force"});
    if (c.args[0] == "uuencode") {
      run.args = {"uuencode", "--mode", "644", input.path, "x"};  // writes standard output only
      run.stdoutPath = output.path;
    } else {
      run.args.push_back(input.path);
    }
    std::thread producer;
    bool early = false;
    run.onStarted = [&](pid_t) {
      producer = std::thread([&] {
        input.Feed(c.first);
        early = output.WaitForBytes(c.firstOutput.size());
        input.Feed(c.rest);
        input.End();
      });
    };
    const Outcome got = RunQvzhost(run);
    producer.join();
    EXPECT_EQ(got.exitCode, 0) << got.err;
    EXPECT_TRUE(early) << output.got;
    EXPECT_EQ(output.Take().substr(0, c.firstOutput.size()), c.firstOutput);
    std::vector<std::string> whole = c.args;
    if (c.args[0] == "uudecode") whole = {"uudecode", "-o", "-"};
    EXPECT_EQ(output.got, RunQvzhost(whole, c.first + c.rest).out);
  }
}

// The plug-in is loaded where it is: a temporary folder that cannot take a copy (missing,
// unwritable or mounted noexec) changes nothing.
TEST(CliSurroundings, LoadsThePlugInInPlace) {
  cli_support::Run run;
  run.args = {"encode"};
  run.input = "abc";
  run.environment = {"TMPDIR=/nonexistent-qvz-folder"};
  const Outcome got = RunQvzhost(run);
  EXPECT_EQ(got.exitCode, 0) << got.err;
  EXPECT_EQ(got.out, "YWJj");
}

#endif  // _WIN32

}  // namespace
