// --progress runs through a Base64QVZ instance: the bar on standard error over the whole
// input, results equal to the plain run's, the Yield property, and Ctrl-C in every phase.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#ifndef _WIN32
#include <signal.h>
#endif

#include <atomic>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "cli_support.h"
#include "tests/file_support.h"
#include "tests/slow_io_support.h"

namespace {

using cli_support::RunQvzhost;
using cli_support::TempFolder;
using file_support::WriteFile;

std::string RandomBytes(size_t size) {
  std::mt19937_64 random(size);
  std::string bytes(size, '\0');
  for (char &c : bytes) c = static_cast<char>(random());
  return bytes;
}

// The lines a bar drew: every redraw starts with a carriage return (a terminal also turns
// the line's final LF into CR LF).
std::vector<std::string> Redraws(const std::string &err) {
  std::vector<std::string> lines;
  size_t at = err.find('\r');
  while (at != std::string::npos) {
    const size_t next = err.find_first_of("\r\n", at + 1);
    const std::string line = err.substr(at + 1, next == std::string::npos ? next : next - at - 1);
    if (!line.empty()) lines.push_back(line);
    at = next == std::string::npos ? next : err.find('\r', next);
  }
  return lines;
}

TEST(CliProgress, ForcedBarCoversTheInputAndResultEqualsPlainRun) {
  TempFolder folder;
  const std::string data = RandomBytes(3 << 20);  // several pieces
  const std::string wrapped = RunQvzhost({"encode", "--wrap", "76"}, data).out;
  const std::string oneLine = RunQvzhost({"encode"}, data).out;
  WriteFile(folder / "data.bin", data);
  WriteFile(folder / "data.b64", oneLine);
  struct Case {
    std::vector<std::string> args;
    std::string expected, total;
  };
  const Case cases[] = {
      {{"encode", "--wrap", "76", "--progress=always", folder / "data.bin"}, wrapped, "3.0 MiB"},
      {{"decode", "--progress=always", folder / "data.b64"}, data, "4.0 MiB"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.args[0]);
    cli_support::Run run;
    run.args = c.args;
    run.environment = {"COLUMNS=72"};
    const auto got = RunQvzhost(run);
    ASSERT_EQ(got.exitCode, 0) << got.err;
    EXPECT_TRUE(got.out == c.expected);
    const std::vector<std::string> lines = Redraws(got.err);
    ASSERT_GE(lines.size(), 2u) << got.err;
    for (const std::string &line : lines) EXPECT_EQ(line.size(), 71u) << line;
    EXPECT_EQ(lines.front().rfind(c.args[0] + "   0% [....", 0), 0u) << lines.front();
    // The last redraw shows the run's time, not the time left.
    EXPECT_TRUE(std::regex_search(lines.back(), std::regex("^" + c.args[0] + " 100% \\[#+\\] " +
                                                           c.total + " in \\d+:\\d\\d")))
        << lines.back();
    EXPECT_EQ(got.err.back(), '\n');
    EXPECT_EQ(got.err.find('\n'), got.err.size() - 1);  // one line, ended once
  }
}

TEST(CliProgress, BarFitsANarrowTerminalAndShowsBytesWhenTheSizeIsUnknown) {
  const std::string data = RandomBytes(50000);
  const auto onPipe = RunQvzhost({"encode", "--progress"}, data);
  EXPECT_EQ(onPipe.exitCode, 0);
  EXPECT_EQ(onPipe.err, "");
#ifdef _WIN32
  GTEST_SKIP() << "the run on a terminal needs a POSIX pseudo-terminal";
#endif

  cli_support::Run run;
  run.args = {"encode", "--progress"};
  run.input = data;
  run.stderrTerminal = true;
  run.environment = {"COLUMNS=30"};  // a pseudo-terminal without a size falls back to it
  const auto onTerminal = RunQvzhost(run);
  EXPECT_EQ(onTerminal.exitCode, 0);
  EXPECT_TRUE(onTerminal.out == onPipe.out);
  const std::vector<std::string> lines = Redraws(onTerminal.err);
  ASSERT_FALSE(lines.empty()) << onTerminal.err;
  for (const std::string &line : lines) EXPECT_EQ(line.size(), 29u) << line;
  // While the size is unknown the bytes stand alone; at the end they are the whole.
  EXPECT_EQ(lines.front().rfind("encode 0 B ", 0), 0u) << lines.front();
  EXPECT_EQ(lines.back().rfind("encode 100% [", 0), 0u) << lines.back();
  EXPECT_NE(lines.back().find("] 48.8 KiB"), std::string::npos) << lines.back();
}

// The commands without class methods move the bar with their own byte counts; at 40 columns
// the bar shrinks but stays. The output is that of a run without the bar.
TEST(CliProgress, EveryCommandDrawsItsBarAtNarrowWidths) {
  TempFolder folder;
  const std::string data = RandomBytes(1 << 20);
  WriteFile(folder / "data.bin", data);
  WriteFile(folder / "data.b64u", RunQvzhost({"encode", "--url"}, data).out);
  WriteFile(folder / "data.uu", RunQvzhost({"uuencode", "--mode", "644", "d"}, data).out);
  const std::vector<std::vector<std::string>> commands = {
      {"encode", "--url", folder / "data.bin"},
      {"decode", "--url", folder / "data.b64u"},
      {"uuencode", "-m", folder / "data.bin", "d"},
      {"uudecode", "-o", "-", folder / "data.uu"},
  };
  for (const auto &command : commands) {
    SCOPED_TRACE(command[0]);
    cli_support::Run run;
    run.args = command;
    run.args.push_back("--progress=always");
    run.environment = {"COLUMNS=40", "QVZHOST_TEST_PIECE_BYTES=100000"};
    const auto got = RunQvzhost(run);
    ASSERT_EQ(got.exitCode, 0) << got.err;
    EXPECT_TRUE(got.out == RunQvzhost(command).out);
    const std::vector<std::string> lines = Redraws(got.err);
    ASSERT_GE(lines.size(), 2u) << got.err;
    for (const std::string &line : lines) EXPECT_EQ(line.size(), 39u) << line;
    EXPECT_TRUE(std::regex_search(lines.back(), std::regex("^" + command[0] + " 100% \\[#+\\] ")))
        << lines.back();
  }
}

// A file that shrinks or grows while it is read: the run still ends well, with a warning, and
// the last redraw shows the bytes read. The file changes once the bar is first drawn, with
// the input cut into thousands of small pieces so that most of it is still ahead.
TEST(CliProgress, InputThatChangesSizeDrawsAWarning) {
#ifdef _WIN32
  GTEST_SKIP() << "watching the child's standard error as it runs needs POSIX";
#else
  TempFolder folder;
  const size_t size = size_t{32} << 20;
  for (const bool grow : {false, true}) {
    SCOPED_TRACE(grow ? "grows" : "shrinks");
    const std::string input = folder / "changing.bin";
    WriteFile(input, std::string(size, 'x'));
    bool changed = false;
    cli_support::Run run;
    run.args = {"encode", "--progress=always", input};
    run.environment = {"QVZHOST_TEST_PIECE_BYTES=4096", "COLUMNS=100"};
    run.onStderr = [&](pid_t, const std::string &err) {
      if (changed || err.find('\r') == std::string::npos) return;
      changed = true;
      if (grow) {
        const int fd = open(input.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        const std::string more(size, 'x');
        EXPECT_EQ(write(fd, more.data(), more.size()), static_cast<ssize_t>(more.size()));
        close(fd);
      } else {
        EXPECT_EQ(truncate(input.c_str(), 1 << 20), 0);
      }
    };
    const auto got = RunQvzhost(run);
    ASSERT_TRUE(changed);
    EXPECT_EQ(got.exitCode, 0) << got.err;
    std::smatch warning;
    ASSERT_TRUE(std::regex_search(got.err, warning,
                                  std::regex("\nqvzhost: encode: warning: '.*changing\\.bin' " +
                                             std::string(grow ? "grew" : "shrank") +
                                             " during the run: (\\d+) bytes read of " +
                                             std::to_string(size) + " at the start\n")))
        << got.err.substr(got.err.size() > 300 ? got.err.size() - 300 : 0);
    const uint64_t read = std::stoull(warning[1]);
    EXPECT_EQ(got.out.size(), (read + 2) / 3 * 4);  // the output holds what was read
    EXPECT_EQ(read > size, grow);
    const std::vector<std::string> lines = Redraws(got.err);
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(std::regex_search(lines.back(), std::regex("^encode 100% \\[#+\\] ")))
        << lines.back();
  }
#endif
}

// On a terminal, text gets a line end after it; a pipe gets the exact bytes.
TEST(CliProgress, TextOnATerminalEndsWithALineEnd) {
#ifdef _WIN32
  GTEST_SKIP() << "needs a pseudo-terminal";
#else
  cli_support::Run run;
  run.args = {"encode"};
  run.input = "abc";
  run.stdoutTerminal = true;
  EXPECT_EQ(RunQvzhost(run).out, "YWJj\r\n");  // the terminal turns LF into CR LF
  run.args = {"encode", "-w", "4", "--break-string", "\\n"};
  EXPECT_EQ(RunQvzhost(run).out, "YWJj\r\n");
  EXPECT_EQ(RunQvzhost({"encode"}, "abc").out, "YWJj");
#endif
}

TEST(CliProgress, YieldLetsTheHostRunPendingWorkAtEachProgressPoint) {
  // From a file: a pipe's bytes are coded as they come, in pieces that depend on timing.
  TempFolder folder;
  WriteFile(folder / "in", RandomBytes(30000));
  const auto withYield = RunQvzhost({"encode", "--yield", "-v", folder / "in"});
  EXPECT_NE(withYield.err.find("qvzhost: encode: 3 Working events, 3 yields to the host"),
            std::string::npos)
      << withYield.err;
  const auto without = RunQvzhost({"encode", "--progress", "-v", folder / "in"});
  EXPECT_NE(without.err.find("qvzhost: encode: 3 Working events, 0 yields to the host"),
            std::string::npos)
      << without.err;
}

// The interrupt goes out once the bar is first drawn, with the input cut into thousands of
// small pieces so that tens of megabytes are still ahead however fast the machine: the
// run stops at the next Working event or piece, writes nothing more, and says how much went out
// before, on a line of its own.
TEST(CliProgress, InterruptWhileCodingStopsTheOutput) {
#ifdef _WIN32
  GTEST_SKIP() << "sending SIGINT to the child needs POSIX signals";
#else
  TempFolder folder;
  const size_t size = size_t{64} << 20;
  WriteFile(folder / "big.bin", std::string(size, 'x'));
  WriteFile(folder / "big.b64", std::string(size, 'A'));
  for (const std::string command : {"encode", "decode"}) {
    SCOPED_TRACE(command);
    const std::string input = folder / (command == "encode" ? "big.bin" : "big.b64");
    const std::string unit = command == "encode" ? "eHh4" : std::string(3, '\0');
    bool sent = false;
    cli_support::Run run;
    run.args = {command, "--progress=always", "-v", input};
    run.environment = {"QVZHOST_TEST_PIECE_BYTES=4096"};
    run.onStderr = [&sent](pid_t child, const std::string &err) {
      if (!sent && err.find('\r') != std::string::npos) {
        kill(child, SIGINT);
        sent = true;
      }
    };
    const auto got = RunQvzhost(run);
    EXPECT_TRUE(sent);
    EXPECT_EQ(got.exitCode, 130);
    EXPECT_LT(got.out.size(), size);
    std::string expected;
    for (size_t i = 0; i < got.out.size() / unit.size(); ++i) expected += unit;
    EXPECT_TRUE(got.out == expected);  // whole pieces, nothing after the interrupt
    const std::string message =
        got.out.empty() ? "\nqvzhost: " + command + ": interrupted; nothing written\n"
                        : "\nqvzhost: " + command + ": interrupted; the output stops after " +
                              std::to_string(got.out.size()) + " bytes\n";
    EXPECT_NE(got.err.find(message), std::string::npos)
        << got.err.substr(got.err.size() > 200 ? got.err.size() - 200 : 0);
    EXPECT_EQ(got.err.find("100%"), std::string::npos);
  }
#endif
}

// A read that waits for input that never comes gives way to Ctrl-C at once.
TEST(CliProgress, InterruptWhileReadingEndsTheRun) {
#ifdef _WIN32
  GTEST_SKIP() << "needs a POSIX FIFO (mkfifo) and POSIX signals";
#else
  TempFolder folder;
  const std::string fifo = folder / "input";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int keepOpen = open(fifo.c_str(), O_RDWR | O_CLOEXEC);  // a writer that writes nothing
  ASSERT_GE(keepOpen, 0);
  for (const std::string command : {"encode", "decode"}) {
    SCOPED_TRACE(command);
    bool sent = false;
    cli_support::Run run;
    run.args = {command, "--progress=always", fifo};
    run.onStderr = [&sent](pid_t child, const std::string &) {  // the bar is drawn at once
      if (!sent) kill(child, SIGINT), sent = true;
    };
    const auto got = RunQvzhost(run);
    EXPECT_TRUE(sent);
    EXPECT_EQ(got.exitCode, 130);
    EXPECT_EQ(got.out, "");
    EXPECT_NE(got.err.find("\nqvzhost: " + command + ": interrupted; nothing written\n"),
              std::string::npos)
        << got.err;
  }
  close(keepOpen);
#endif
}

// A producer that stops after a few kilobytes: the bar shows them while it waits, rather than
// the count of the redraw before them until more input comes.
TEST(CliProgress, BarShowsWhatWasDoneWhileTheInputWaits) {
#ifdef _WIN32
  GTEST_SKIP() << "needs a POSIX FIFO (mkfifo)";
#else
  std::string text;
  for (int i = 0; i < 1024; ++i) text += "YWJj";
  const std::vector<std::vector<std::string>> commands = {
      {"encode"}, {"encode", "--url"}, {"decode"}, {"uuencode", "--mode", "644"}};
  for (const auto &command : commands) {
    SCOPED_TRACE(command[0] + (command.size() > 1 ? " " + command[1] : ""));
    TempFolder folder;
    slow_io::SlowInput input(folder / "in");
    ASSERT_TRUE(input.ok());
    cli_support::Run run;
    run.args = command;
    run.args.insert(run.args.begin() + 1, "--progress=always");
    run.args.push_back(input.path);
    if (command[0] == "uuencode") run.args.push_back("x");
    std::atomic<bool> drawn{false}, shown{false};
    run.onStderr = [&](pid_t, const std::string &err) {
      drawn = true;  // the first bar, drawn before anything is read
      for (const std::string &line : Redraws(err))
        if (line.find(" 4.0 KiB") != std::string::npos) shown = true;
    };
    std::thread producer;
    bool shownWhileWaiting = false;
    run.onStarted = [&](pid_t) {
      producer = std::thread([&] {
        slow_io::WaitFor([&] { return drawn.load(); });
        input.Feed(text);
        shownWhileWaiting = slow_io::WaitFor([&] { return shown.load(); }, 20);
        input.End();
      });
    };
    const auto got = RunQvzhost(run);
    producer.join();
    EXPECT_EQ(got.exitCode, 0) << got.err;
    EXPECT_TRUE(shownWhileWaiting) << got.err;
  }
#endif
}

}  // namespace
