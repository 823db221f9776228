// uuencoded text exchanged with other implementations: sharutils uuencode/uudecode and
// Python's binascii. Data passes through files in a private temporary folder; the programs are
// spawned with argument vectors, never through a shell.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "simhost/simhost.h"
#include "tests/file_support.h"
#include "tests/peer_support.h"

extern char **environ;

namespace {

using simhost::Host;
using simhost::Value;
namespace fs = std::filesystem;

// Runs a program found on PATH, with its standard output sent to `stdoutPath` when one is
// given. Returns its exit status, or -1 when it could not be run.
int RunProgram(const std::vector<std::string> &argv, const std::string &stdoutPath = "") {
  std::vector<char *> args;
  for (const auto &a : argv) args.push_back(const_cast<char *>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!stdoutPath.empty()) {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, stdoutPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
  }
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

using file_support::ReadFile;
using file_support::WriteFile;

class UuInterop : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qvz-uu-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Data of seeded random sizes, the line boundaries among them.
  static std::vector<std::string> Samples(uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::vector<std::string> samples;
    for (size_t size : {0, 1, 2, 44, 45, 46, 90, 91}) samples.emplace_back(size, '\0');
    while (samples.size() < 30) samples.emplace_back(rng() % 1500, '\0');
    for (auto &s : samples) {
      for (char &c : s) c = static_cast<char>(rng());
    }
    return samples;
  }

  std::string UuEncode(const std::string &data, const std::string &name, int64_t mode) {
    return host_.Call("uuEncodeQVZ", {Value::Bytes(data), Value::Str(name), Value::Int(mode)})
        .result.bytes;
  }

  simhost::CallResult UuDecode(const std::string &text) {
    return host_.Call("uuDecodeQVZ", {Value::Bytes(text), Value::Str(""), Value::Int(0)});
  }

  Host host_;
  fs::path dir_;
};

// Decodes the data lines between "begin" and the zero line one by one with a2b_uu.
constexpr const char *kPythonLineDecoder = R"(
import binascii, sys
lines = iter(open(sys.argv[1], 'rb').read().split(b'\n'))
for line in lines:
    if line.startswith(b'begin '):
        break
out = bytearray()
for line in lines:
    if not line or (line[0] - 32) & 63 == 0:
        break
    out += binascii.a2b_uu(line)
open(sys.argv[2], 'wb').write(out)
)";

// Writes a whole uuencoded text with b2a_uu lines; argv[3] chooses backtick=True.
constexpr const char *kPythonEncoder = R"(
import binascii, sys
data = open(sys.argv[1], 'rb').read()
backtick = sys.argv[3] == '1'
text = b'begin 644 ' + sys.argv[4].encode() + b'\n'
for i in range(0, len(data), 45):
    text += binascii.b2a_uu(data[i:i + 45], backtick=backtick)
text += binascii.b2a_uu(b'', backtick=backtick) + b'end\n'
open(sys.argv[2], 'wb').write(text)
)";

TEST_F(UuInterop, SharutilsUudecodeReadsOurText) {
  QVZ_NEED_PEERS("uudecode");
  int i = 0;
  for (const std::string &data : Samples(41)) {
    SCOPED_TRACE(testing::Message() << "case " << i << " size " << data.size());
    WriteFile(dir_ / "in.uu", UuEncode(data, "sample" + std::to_string(i++), 0644));
    // -o keeps uudecode from writing to the path named in the begin line.
    ASSERT_EQ(RunProgram({"uudecode", "-o", (dir_ / "out").string(), (dir_ / "in.uu").string()}),
              0);
    EXPECT_EQ(ReadFile(dir_ / "out"), data);
  }
}

TEST_F(UuInterop, WeReadSharutilsUuencode) {
  QVZ_NEED_PEERS("uuencode");
  int i = 0;
  for (const std::string &data : Samples(42)) {
    SCOPED_TRACE(testing::Message() << "case " << i << " size " << data.size());
    const std::string name = "their" + std::to_string(i++) + ".bin";
    WriteFile(dir_ / "data", data);
    fs::permissions(dir_ / "data", fs::perms(0640));
    ASSERT_EQ(RunProgram({"uuencode", (dir_ / "data").string(), name}, (dir_ / "out.uu").string()),
              0);
    const auto out = UuDecode(ReadFile(dir_ / "out.uu"));
    EXPECT_EQ(out.result.bytes, data);
    ASSERT_EQ(out.byref.size(), 2u);
    EXPECT_EQ(out.byref[0].bytes, name);
    EXPECT_EQ(out.byref[1].integer, 0640);
  }
}

TEST_F(UuInterop, PythonA2bUuReadsOurLines) {
  QVZ_NEED_PEERS("python3");
  int i = 0;
  for (const std::string &data : Samples(43)) {
    SCOPED_TRACE(testing::Message() << "case " << i++ << " size " << data.size());
    WriteFile(dir_ / "in.uu", UuEncode(data, "p", 0600));
    ASSERT_EQ(RunProgram({"python3", "-c", kPythonLineDecoder, (dir_ / "in.uu").string(),
                          (dir_ / "out").string()}),
              0);
    EXPECT_EQ(ReadFile(dir_ / "out"), data);
  }
}

TEST_F(UuInterop, WeReadPythonB2aUuWithSpacesAndGraveAccents) {
  QVZ_NEED_PEERS("python3");
  int i = 0;
  for (const std::string &data : Samples(44)) {
    for (const char *backtick : {"0", "1"}) {
      SCOPED_TRACE(testing::Message()
                   << "case " << i << " size " << data.size() << " backtick " << backtick);
      WriteFile(dir_ / "data", data);
      const std::string name = "py" + std::to_string(i);
      ASSERT_EQ(RunProgram({"python3", "-c", kPythonEncoder, (dir_ / "data").string(),
                            (dir_ / "out.uu").string(), backtick, name}),
                0);
      const auto out = UuDecode(ReadFile(dir_ / "out.uu"));
      EXPECT_EQ(out.result.bytes, data);
      ASSERT_EQ(out.byref.size(), 2u);
      EXPECT_EQ(out.byref[0].bytes, name);
      EXPECT_EQ(out.byref[1].integer, 0644);
    }
    ++i;
  }
}

}  // namespace
