// --progress runs through a Base64QVZ instance: the bar on standard error, results equal to
// the plain run's, the Yield property, and Ctrl-C cancelling through Working.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "cli_support.h"

namespace {

using cli_support::RunQvzhost;

std::string RandomBytes(size_t size) {
  std::mt19937_64 random(size);
  std::string bytes(size, '\0');
  for (char &c : bytes) c = static_cast<char>(random());
  return bytes;
}

TEST(CliProgress, ForcedBarIsDrawnAndResultEqualsPlainRun) {
  const std::string data = RandomBytes(20 * 12288);  // half-way is a progress point
  const std::string wrapped = RunQvzhost({"encode", "--wrap", "76"}, data).out;
  const std::string oneLine = RunQvzhost({"encode"}, data).out;
  ASSERT_FALSE(wrapped.empty());
  struct Case {
    std::vector<std::string> args;
    std::string input, expected;
  };
  const Case cases[] = {
      {{"encode", "--wrap", "76", "--progress=always"}, data, wrapped},
      {{"decode", "--progress=always"}, oneLine, data},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.args[0]);
    const auto got = RunQvzhost(c.args, c.input);
    ASSERT_EQ(got.exitCode, 0) << got.err;
    EXPECT_TRUE(got.out == c.expected);
    EXPECT_NE(got.err.find("\r" + c.args[0] + " [....."), std::string::npos) << got.err;
    EXPECT_NE(got.err.find("50%"), std::string::npos);
    EXPECT_EQ(got.err.substr(got.err.size() - 5), "100%\n");
  }
}

TEST(CliProgress, AutomaticBarIsDrawnOnlyWhenStderrIsATerminal) {
  const std::string data = RandomBytes(50000);
  const auto onPipe = RunQvzhost({"encode", "--progress"}, data);
  EXPECT_EQ(onPipe.exitCode, 0);
  EXPECT_EQ(onPipe.err, "");
#ifdef _WIN32
  GTEST_SKIP() << "the run on a terminal needs a POSIX pseudo-terminal";
#endif

  const auto onTerminal = RunQvzhost({{"encode", "--progress"}, data, "", true, nullptr});
  EXPECT_EQ(onTerminal.exitCode, 0);
  EXPECT_TRUE(onTerminal.out == onPipe.out);
  EXPECT_NE(onTerminal.err.find("\rencode ["), std::string::npos) << onTerminal.err;
  EXPECT_NE(onTerminal.err.find("100%"), std::string::npos);
}

TEST(CliProgress, YieldLetsTheHostRunPendingWorkAtEachProgressPoint) {
  const auto withYield = RunQvzhost({"encode", "--yield", "-v"}, RandomBytes(30000));
  EXPECT_NE(withYield.err.find("qvzhost: 3 Working events, 3 yields to the host"),
            std::string::npos)
      << withYield.err;
  const auto without = RunQvzhost({"encode", "--progress", "-v"}, RandomBytes(30000));
  EXPECT_NE(without.err.find("qvzhost: 3 Working events, 0 yields to the host"), std::string::npos)
      << without.err;
}

// The interrupt goes out once the bar shows the first Working event, while tens of megabytes
// are still ahead: the next Working event answers true, and nothing reaches standard output.
TEST(CliProgress, InterruptCancelsTheRunAndWritesNothing) {
#ifdef _WIN32
  GTEST_SKIP() << "sending SIGINT to the child needs POSIX signals";
#else
  cli_support::TempFolder folder;
  const size_t size = size_t{64} << 20;
  std::ofstream(folder / "big.bin", std::ios::binary) << std::string(size, 'x');
  std::ofstream(folder / "big.b64", std::ios::binary) << std::string(size, 'A');
  for (const std::string command : {"encode", "decode"}) {
    SCOPED_TRACE(command);
    const std::string input = folder / (command == "encode" ? "big.bin" : "big.b64");
    bool sent = false;
    cli_support::Run run;
    run.args = {command, "--progress=always", "-v", input};
    run.onStderr = [&sent](pid_t child, const std::string &err) {
      if (!sent && err.find('%') != std::string::npos) {
        kill(child, SIGINT);
        sent = true;
      }
    };
    const auto got = RunQvzhost(run);
    EXPECT_TRUE(sent);
    EXPECT_EQ(got.exitCode, 130);
    EXPECT_EQ(got.out, "");
    EXPECT_NE(got.err.find("\nqvzhost: interrupted; nothing written\n"), std::string::npos)
        << got.err.substr(got.err.size() > 200 ? got.err.size() - 200 : 0);
    EXPECT_NE(got.err.find(" Working events, 0 yields to the host, cancelled\n"),
              std::string::npos);
    EXPECT_EQ(got.err.find("100%"), std::string::npos);
  }
#endif
}

}  // namespace
