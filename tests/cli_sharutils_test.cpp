// qvzhost's uuencode and uudecode against sharutils' own: the same begin-base64 text byte for
// byte, each reading the other's, the same file names from begin lines, standard output by
// -o - or /dev/stdout, and several inputs in turn.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "cli_support.h"
#include "tests/file_support.h"
#include "tests/peer_support.h"

namespace {

namespace fs = std::filesystem;
using namespace cli_support;
using namespace file_support;

Outcome Qvzhost(std::vector<std::string> args, const std::string &folder,
                std::vector<std::string> environment = {}) {
  cli_support::Run run;
  run.args = std::move(args);
  run.folder = folder;
  run.environment = std::move(environment);
  return RunQvzhost(run);
}

std::string RandomBytes(std::mt19937 &random, size_t size) {
  std::string bytes(size, '\0');
  for (char &c : bytes) c = static_cast<char>(random());
  return bytes;
}

// Random files of the sizes around a line's end, and one of many lines; the last is coded
// in pieces of up to 700 bytes too, so that a group crosses the cut between two pieces.
TEST(CliSharutils, Base64TextBothWays) {
  QVZ_NEED_PEERS("uuencode", "uudecode");
  TempFolder folder;
  std::mt19937 random(1812);
  for (size_t size : {0, 1, 2, 44, 45, 46, 59, 61, 1000, 100003}) {
    SCOPED_TRACE(size);
    const std::string data = RandomBytes(random, size);
    WriteFile(folder / "data", data);
    fs::permissions(folder / "data", fs::perms(0640));
    ASSERT_EQ(peers::Run({"uuencode", "-m", "data", "their name"}, folder.path.string(),
                         folder / "theirs.b64"),
              0);
    for (const std::string pieces : {"", "QVZHOST_TEST_PIECE_BYTES=700"}) {
      std::vector<std::string> environment;
      if (!pieces.empty()) environment.push_back(pieces);
      const Outcome ours =
          Qvzhost({"uuencode", "-m", "data", "their name"}, folder.path.string(), environment);
      ASSERT_EQ(ours.exitCode, 0) << ours.err;
      EXPECT_TRUE(ours.out == ReadFile(folder / "theirs.b64")) << ours.out.substr(0, 200);

      fs::remove(folder / "their name");
      const Outcome back = Qvzhost({"uudecode", "theirs.b64"}, folder.path.string(), environment);
      ASSERT_EQ(back.exitCode, 0) << back.err;
      EXPECT_TRUE(ReadFile(folder / "their name") == data);
      EXPECT_EQ(fs::status(folder / "their name").permissions() & fs::perms::all,
                fs::perms(0640) & ~fs::perms(022));
    }
    WriteFile(folder / "ours.b64",
              Qvzhost({"uuencode", "-m", "data", "x"}, folder.path.string()).out);
    ASSERT_EQ(peers::Run({"uudecode", "-o", "back", "ours.b64"}, folder.path.string()), 0);
    EXPECT_TRUE(ReadFile(folder / "back") == data);
  }
}

// The name a begin line gives is the file both write, spaces inside it and around it.
TEST(CliSharutils, SameFileNamesFromBeginLines) {
  QVZ_NEED_PEERS("uudecode");
  for (const std::string name : {"my file.txt", "  lead", "trail  ", "plain"}) {
    SCOPED_TRACE(name);
    TempFolder theirs, ours;
    const std::string text = "begin 644 " + name + "\n#86)C\n`\nend\n";
    WriteFile(theirs / "in.uu", text);
    WriteFile(ours / "in.uu", text);
    ASSERT_EQ(peers::Run({"uudecode", "in.uu"}, theirs.path.string()), 0);
    const Outcome got = Qvzhost({"uudecode", "in.uu"}, ours.path.string());
    ASSERT_EQ(got.exitCode, 0) << got.err;
    EXPECT_EQ(Entries(ours.path), Entries(theirs.path));
  }
}

// -o - and -o /dev/stdout write standard output, as sharutils' -o /dev/stdout does; several
// inputs decode in turn, each to the name in its begin line.
TEST(CliSharutils, StandardOutputAndSeveralInputs) {
  QVZ_NEED_PEERS("uudecode");
  TempFolder theirs, ours;
  for (const TempFolder *folder : {&theirs, &ours}) {
    WriteFile(*folder / "a.uu", "begin 644 one\n#86)C\n`\nend\n");
    WriteFile(*folder / "b.uu", "begin-base64 600 two\nZGVm\n====\n");
  }
  ASSERT_EQ(peers::Run({"uudecode", "-o", "/dev/stdout", "a.uu"}, theirs.path.string(),
                       theirs / "stdout"),
            0);
  for (const std::string output : {"-", "/dev/stdout"}) {
    const Outcome got = Qvzhost({"uudecode", "-o", output, "a.uu"}, ours.path.string());
    EXPECT_EQ(got.exitCode, 0) << got.err;
    EXPECT_EQ(got.out, ReadFile(theirs / "stdout"));
  }
  ASSERT_EQ(peers::Run({"uudecode", "a.uu", "b.uu"}, theirs.path.string()), 0);
  const Outcome got = Qvzhost({"uudecode", "a.uu", "b.uu"}, ours.path.string());
  ASSERT_EQ(got.exitCode, 0) << got.err;
  fs::remove(theirs / "stdout");
  EXPECT_EQ(Entries(ours.path), Entries(theirs.path));
  EXPECT_EQ(ReadFile(ours / "one"), "abc");
  EXPECT_EQ(ReadFile(ours / "two"), "def");
}

}  // namespace
