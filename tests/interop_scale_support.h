// Support for the interop tests at scale: seeded random cases, and real peer programs run over
// many cases per process (hex lines through a small script, or one shell loop over case
// files for command-line tools). Each test names its peers with QVZ_NEED_PEERS.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "simhost/simhost.h"
#include "tests/file_support.h"
#include "tests/peer_support.h"

namespace interop {

namespace fs = std::filesystem;

inline std::string Hex(std::string_view bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

inline std::string Unhex(std::string_view hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out += char(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  return out;
}

// Printable form of a case for failure messages.
inline std::string Show(std::string_view bytes) {
  return bytes.size() <= 64 ? Hex(bytes) : Hex(bytes.substr(0, 64)) + "...";
}

using file_support::ReadFile;
using file_support::WriteFile;

struct TempDir {
  fs::path path;
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "qvz-interop-XXXXXX").string();
    path = mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
};

inline std::string Quote(const std::string &s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// One peer output: the bytes, or the error the peer reported for this case.
struct PeerResult {
  bool ok = false;
  std::string bytes;
  std::string error;
};

// Runs `interpreter script op` once over all inputs: one hex line in, one line out (hex, or
// "!" and an error name).
inline std::vector<PeerResult> RunScript(const std::string &interpreter, const std::string &script,
                                         const std::string &op,
                                         const std::vector<std::string> &inputs) {
  TempDir dir;
  WriteFile(dir.path / "peer.script", script);
  std::string records;
  for (const std::string &in : inputs) records += Hex(in) + "\n";
  WriteFile(dir.path / "in.txt", records);
  std::string command = interpreter + " " + Quote((dir.path / "peer.script").string()) + " " + op +
                        " < " + Quote((dir.path / "in.txt").string()) + " > " +
                        Quote((dir.path / "out.txt").string()) + " 2>" +
                        Quote((dir.path / "err.txt").string());
  int status = system(command.c_str());
  std::vector<PeerResult> results;
  if (status != 0) {
    ADD_FAILURE() << interpreter << " " << op << " failed: " << ReadFile(dir.path / "err.txt");
    return results;
  }
  std::istringstream lines(ReadFile(dir.path / "out.txt"));
  for (std::string line; std::getline(lines, line);) {
    PeerResult r;
    if (!line.empty() && line[0] == '!') {
      r.error = line.substr(1);
    } else {
      r.ok = true;
      r.bytes = Unhex(line);
    }
    results.push_back(r);
  }
  EXPECT_EQ(results.size(), inputs.size()) << interpreter << " " << op << " lost records";
  results.resize(inputs.size());
  return results;
}

// RunScript over batches of a few hundred cases, one peer process per batch.
inline std::vector<PeerResult> RunScriptBatched(const std::string &interpreter,
                                                const std::string &script, const std::string &op,
                                                const std::vector<std::string> &inputs,
                                                size_t batch = 500) {
  std::vector<PeerResult> all;
  for (size_t start = 0; start < inputs.size(); start += batch) {
    std::vector<std::string> part(inputs.begin() + start,
                                  inputs.begin() + std::min(inputs.size(), start + batch));
    std::vector<PeerResult> got = RunScript(interpreter, script, op, part);
    if (got.size() != part.size()) return {};
    all.insert(all.end(), got.begin(), got.end());
  }
  return all;
}

// Runs a shell command once per input inside one bash process. The command reads "$IN",
// writes "$OUT" and may use "$ARG", the per-case argument; a non-zero exit is the case's error.
inline std::vector<PeerResult> RunPerCase(const std::string &command,
                                          const std::vector<std::string> &inputs,
                                          const std::vector<std::string> &args = {}) {
  TempDir dir;
  for (size_t i = 0; i < inputs.size(); ++i) {
    char name[32];
    snprintf(name, sizeof name, "%06zu", i);
    WriteFile(dir.path / (std::string(name) + ".in"), inputs[i]);
    WriteFile(dir.path / (std::string(name) + ".arg"), i < args.size() ? args[i] : "");
  }
  WriteFile(dir.path / "loop.sh",
            "cd \"$1\"\n"
            "for IN in *.in; do\n"
            "  base=${IN%.in}; OUT=$base.out; ARG=\n"
            "  IFS= read -r ARG < \"$base.arg\" || true\n"
            "  ( " +
                command +
                " ) 2>\"$base.err\"; echo $? > \"$base.rc\"\n"
                "done\n");
  std::string run =
      "bash " + Quote((dir.path / "loop.sh").string()) + " " + Quote(dir.path.string());
  EXPECT_EQ(system(run.c_str()), 0) << "the loop over " << command << " failed";
  std::vector<PeerResult> results(inputs.size());
  for (size_t i = 0; i < inputs.size(); ++i) {
    char name[32];
    snprintf(name, sizeof name, "%06zu", i);
    fs::path base = dir.path / name;
    std::string rc = ReadFile(base.string() + ".rc");
    results[i].ok = rc == "0\n";
    results[i].bytes = ReadFile(base.string() + ".out");
    results[i].error = ReadFile(base.string() + ".err");
  }
  return results;
}

// The peer scripts: argv names the operation; stdin holds one hex record per line.
inline const char kPythonPeer[] = R"PY(
import sys, base64, binascii
op = sys.argv[1]
ops = {
    'b64encode': base64.b64encode,
    'encodebytes': base64.encodebytes,
    'b64decode': base64.b64decode,
    'urlsafe_b64encode': base64.urlsafe_b64encode,
    'urlsafe_b64decode': base64.urlsafe_b64decode,
    'b2a_uu_backtick': lambda d: binascii.b2a_uu(d, backtick=True),
    'b2a_uu': binascii.b2a_uu,
    'a2b_uu': binascii.a2b_uu,
}
f = ops[op]
out = []
for line in sys.stdin:
    data = bytes.fromhex(line.strip())
    try:
        out.append(f(data).hex())
    except Exception as e:
        out.append('!' + type(e).__name__)
sys.stdout.write('\n'.join(out) + ('\n' if out else ''))
)PY";

inline const char kNodePeer[] = R"JS(
const op = process.argv[2];
const lines = require('fs').readFileSync(0, 'latin1').split('\n');
if (lines[lines.length - 1] === '') lines.pop();
const ops = {
  encode: (b) => Buffer.from(b.toString('base64'), 'latin1'),
  encodeurl: (b) => Buffer.from(b.toString('base64url'), 'latin1'),
  decode: (b) => Buffer.from(b.toString('latin1'), 'base64'),
};
const out = lines.map((h) => ops[op](Buffer.from(h, 'hex')).toString('hex'));
process.stdout.write(out.map((l) => l + '\n').join(''));
)JS";

inline const char kPerlPeer[] = R"PL(
use strict; use warnings; no warnings 'substr';
use MIME::Base64;
my $op = shift;
binmode STDIN; binmode STDOUT;
local $SIG{__WARN__} = sub {};
while (my $line = <STDIN>) {
  chomp $line;
  my $data = pack('H*', $line);
  my $r = $op eq 'encode' ? encode_base64($data)
        : $op eq 'encode_oneline' ? encode_base64($data, '')
        : decode_base64($data);
  print unpack('H*', $r), "\n";
}
)PL";

// Seeded random data: mostly short, now and then a few kilobytes, with lengths near the
// group and line boundaries over-represented.
class Cases {
 public:
  explicit Cases(uint64_t seed) : rng_(seed) {}

  size_t Length() {
    switch (rng_() % 4) {
      case 0:
        return rng_() % 8;
      case 1:
        return 45 * (rng_() % 4) + rng_() % 4;  // uu lines and 57-byte Base64 lines
      case 2:
        return rng_() % 300;
      default:
        return rng_() % 5000;
    }
  }
  std::string Bytes(size_t n) {
    std::string s(n, '\0');
    for (char &c : s) c = char(rng_());
    return s;
  }
  std::string Data() { return Bytes(Length()); }
  std::vector<std::string> Data(size_t count) {
    std::vector<std::string> out;
    for (size_t i = 0; i < count; ++i) out.push_back(Data());
    return out;
  }
  // Text a decoder might meet: alphabet characters with line ends, spaces, stray "=",
  // bytes of 128 and more, and (when `urlChars`) "-" and "_".
  std::string NoisyText(bool urlChars) {
    static const char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const size_t n = Length();
    const unsigned noise = 1 + rng_() % 30;  // percent of non-alphabet characters
    std::string s;
    for (size_t i = 0; i < n; ++i) {
      if (rng_() % 100 >= noise) {
        s += kAlphabet[rng_() % 64];
        continue;
      }
      static const char kNoise[] = "=\r\n \t=@.,:*";
      switch (rng_() % 4) {
        case 0:
          s += kNoise[rng_() % (sizeof kNoise - 1)];
          break;
        case 1:
          s += char(0x80 + rng_() % 128);
          break;
        case 2:
          s += urlChars ? (rng_() % 2 ? '-' : '_') : '=';
          break;
        default:
          s += char(rng_() % 43);
          break;
      }
    }
    return s;
  }
  uint64_t Next() { return rng_(); }

 private:
  std::mt19937_64 rng_;
};

// One host for a test binary: loading the plug-in once is enough for every case.
inline simhost::Host &SharedHost() {
  static simhost::Host *host = new simhost::Host();
  return *host;
}

inline std::string Text(const simhost::Value &v) { return v.IsNil() ? std::string() : v.bytes; }

inline std::string Plugin(const std::string &function, std::vector<simhost::Value> args) {
  simhost::CallResult r = SharedHost().Call(function, std::move(args));
  EXPECT_FALSE(r.exception) << function << " raised " << r.exception->className;
  return Text(r.result);
}

}  // namespace interop
