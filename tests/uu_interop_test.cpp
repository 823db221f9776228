// uuencoded text exchanged with other implementations: sharutils uuencode/uudecode and
// Python's binascii. Data passes through files in a private temporary folder; the programs are
// spawned with argument vectors, never through a shell.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "simhost/simhost.h"
#include "tests/file_support.h"
#include "tests/peer_support.h"

namespace {

using simhost::Host;
using simhost::Value;
namespace fs = std::filesystem;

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

using Command = std::vector<std::string>;

// A peer that reads our text: the command that decodes the file `in` into the file `out`.
struct TheirDecoder {
  const char *name;
  const char *peer;
  uint64_t seed;
  Command (*command)(const fs::path &in, const fs::path &out);
};

// A peer that writes text for us: the command that encodes the file `data` under `name` into
// the file `out`, either itself or through its standard output (`toStdout`), and the mode its
// begin line gives a file of mode 0640.
struct TheirEncoder {
  const char *name;
  const char *peer;
  uint64_t seed;
  Command (*command)(const fs::path &data, const fs::path &out, const std::string &name);
  bool toStdout;
  int64_t mode;
};

// b2a_uu lines, with backtick=True when kBacktick is '1'.
template <char kBacktick>
Command PythonB2aUu(const fs::path &data, const fs::path &out, const std::string &name) {
  return {"python3", "-c", kPythonEncoder, data.string(), out.string(), {kBacktick}, name};
}

const TheirDecoder kTheirDecoders[] = {
    // -o keeps uudecode from writing to the path named in the begin line.
    {"SharutilsUudecode", "uudecode", 41,
     [](const fs::path &in, const fs::path &out) -> Command {
       return {"uudecode", "-o", out.string(), in.string()};
     }},
    {"PythonA2bUu", "python3", 43,
     [](const fs::path &in, const fs::path &out) -> Command {
       return {"python3", "-c", kPythonLineDecoder, in.string(), out.string()};
     }},
};

const TheirEncoder kTheirEncoders[] = {
    {"SharutilsUuencode", "uuencode", 42,
     [](const fs::path &data, const fs::path &, const std::string &name) -> Command {
       return {"uuencode", data.string(), name};
     },
     true, 0640},
    {"PythonB2aUuWithSpaces", "python3", 44, PythonB2aUu<'0'>, false, 0644},
    {"PythonB2aUuWithGraveAccents", "python3", 44, PythonB2aUu<'1'>, false, 0644},
};

class TheyReadOurs : public UuInterop, public testing::WithParamInterface<TheirDecoder> {};
class WeReadTheirs : public UuInterop, public testing::WithParamInterface<TheirEncoder> {};

TEST_P(TheyReadOurs, EverySample) {
  const TheirDecoder &peer = GetParam();
  QVZ_NEED_PEERS(peer.peer);
  int i = 0;
  for (const std::string &data : Samples(peer.seed)) {
    SCOPED_TRACE(testing::Message() << "case " << i << " size " << data.size());
    WriteFile(dir_ / "in.uu", UuEncode(data, "sample" + std::to_string(i++), 0644));
    ASSERT_EQ(peers::Run(peer.command(dir_ / "in.uu", dir_ / "out")), 0);
    EXPECT_EQ(ReadFile(dir_ / "out"), data);
  }
}

TEST_P(WeReadTheirs, EverySample) {
  const TheirEncoder &peer = GetParam();
  QVZ_NEED_PEERS(peer.peer);
  int i = 0;
  for (const std::string &data : Samples(peer.seed)) {
    SCOPED_TRACE(testing::Message() << "case " << i << " size " << data.size());
    const std::string name = "their" + std::to_string(i++) + ".bin";
    WriteFile(dir_ / "data", data);
    fs::permissions(dir_ / "data", fs::perms(0640));
    const fs::path out = dir_ / "out.uu";
    ASSERT_EQ(
        peers::Run(peer.command(dir_ / "data", out, name), "", peer.toStdout ? out.string() : ""),
        0);
    const auto decoded = UuDecode(ReadFile(out));
    EXPECT_EQ(decoded.result.bytes, data);
    ASSERT_EQ(decoded.byref.size(), 2u);
    EXPECT_EQ(decoded.byref[0].bytes, name);
    EXPECT_EQ(decoded.byref[1].integer, peer.mode);
  }
}

template <class Peer>
std::string PeerName(const testing::TestParamInfo<Peer> &info) {
  return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(UuInterop, TheyReadOurs, testing::ValuesIn(kTheirDecoders),
                         PeerName<TheirDecoder>);
INSTANTIATE_TEST_SUITE_P(UuInterop, WeReadTheirs, testing::ValuesIn(kTheirEncoders),
                         PeerName<TheirEncoder>);

}  // namespace
