// Every function meets a failed allocation: a child process lowers its address-space limit
// (RLIMIT_AS) just above what it already uses, so that the plug-in's one large buffer cannot
// be had, while the small allocations of an exception still can. The child builds the large
// input before it lowers the limit, makes the call by hand through the loaded plug-in's
// registered function (so that the host allocates nothing large afterwards), checks the
// holds, and reports what a script would see through a pipe.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <set>
#include <string>

#include "host/string_builder.h"
#include "process_state/globals.h"
#include "process_state/log.h"
#include "simhost/simhost.h"
#include "tests/address_space.h"
#include "tests/bridge_fixture.h"

namespace {

using simhost::Host;

constexpr size_t kInputBytes = size_t{48} << 20;  // larger than any headroom below
constexpr size_t kSmallHeadroom = size_t{16} << 20;
// Room for the URL decoder's working copy of the input, not for its output buffer as well.
constexpr size_t kOneBufferHeadroom = kInputBytes + kSmallHeadroom;

// Seven-bit Base64 text of the input size, so that a decoder would have work to do.
const std::string &LargeInput() {
  static const std::string input = [] {
    std::string s(kInputBytes, 'A');
    for (size_t i = 76; i < s.size(); i += 78) s[i] = '\r', s[i + 1] = '\n';
    return s;
  }();
  return input;
}

bool LowerAddressSpaceLimit(size_t headroom) {
  const size_t inUse = AddressSpaceInUse();
  if (inUse == 0) return false;
  rlimit limit{inUse + headroom, inUse + headroom};
  return setrlimit(RLIMIT_AS, &limit) == 0;
}

// Runs `body` in a child process and returns what it wrote, or a description of its death.
std::string InChild(const std::function<std::string()> &body) {
  int fds[2];
  if (pipe(fds) != 0) return "pipe failed";
  fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    std::string report;
    try {
      report = body();
    } catch (const std::exception &e) {
      report = std::string("child threw: ") + e.what();
    }
    ssize_t ignored = write(fds[1], report.data(), report.size());
    (void)ignored;
    _exit(0);
  }
  close(fds[1]);
  std::string report;
  char buf[4096];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) report.append(buf, size_t(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFSIGNALED(status))
    return report + " [child died with signal " + std::to_string(WTERMSIG(status)) + "]";
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return report + " [child failed]";
  return report;
}

std::string Describe(const Host &host, REALstring result) {
  if (!result) return "nil";
  simhost::Value v = host.Read(result);
  return "string of " + std::to_string(v.bytes.size()) + " bytes";
}

std::string Describe(const std::optional<simhost::RaisedException> &e) {
  if (!e) return "none";
  std::string message =
      e->message ? (e->message->IsNil() ? "nil" : '"' + e->message->bytes + '"') : "unset";
  return e->className + " " + message + " " + std::to_string(e->errorNumber);
}

REALproc GlobalFunction(const Host &host, const std::string &name) {
  for (const simhost::RegisteredModule &m : host.Modules())
    for (const simhost::RegisteredMethod &method : m.methods)
      if (method.declaration && method.declaration->rfind(name + "(", 0) == 0)
        return method.function;
  return nullptr;
}

REALproc ClassMethod(const Host &host, const std::string &name) {
  for (const simhost::RegisteredClass &c : host.Classes())
    for (const simhost::RegisteredMethod &method : c.methods)
      if (method.declaration && method.declaration->rfind(name + "(", 0) == 0)
        return method.function;
  return nullptr;
}

// The calls, each made by hand on host strings that exist before the limit is lowered.
enum class Call {
  Encode,
  EncodeURL,
  Decode,
  DecodeURL,
  UUEncode,
  UUDecode,
  ClassEncode,
  ClassDecode
};

struct Row {
  const char *label;
  Call call;
  size_t headroom;
  const char *hidden;  // an entry point the host lacks, or ""
  const char *expected;
};

std::string RunRow(const Row &row) {
  simhost::Config config;
  if (*row.hidden) config.hiddenEntryPoints = {row.hidden};
  Host host(config);
  REALstring input = host.NewString(LargeInput(), kREALEncodingASCII);
  REALstring empty = host.NewString("", kREALEncodingASCII);
  REALstring name = host.NewString("old", kREALEncodingUTF8);
  int64_t mode = -7;
  std::string events;
  REALobject obj = nullptr;
  if (row.call == Call::ClassEncode || row.call == Call::ClassDecode) {
    obj = host.NewObject("Base64QVZ");
    host.OnStart(obj, [&] { events += 'S'; });
    host.OnWorking(obj, [&](double) {
      events += 'W';
      return false;
    });
    host.OnFinished(obj, [&](bool) { events += 'F'; });
  }
  const bool isClass = obj != nullptr;
  REALproc fn = 0;
  switch (row.call) {
    case Call::Encode:
      fn = GlobalFunction(host, "EncodeBase64QVZ");
      break;
    case Call::EncodeURL:
      fn = GlobalFunction(host, "EncodeBase64URLQVZ");
      break;
    case Call::Decode:
      fn = GlobalFunction(host, "DecodeBase64QVZ");
      break;
    case Call::DecodeURL:
      fn = GlobalFunction(host, "DecodeBase64URLQVZ");
      break;
    case Call::UUEncode:
      fn = GlobalFunction(host, "uuEncodeQVZ");
      break;
    case Call::UUDecode:
      fn = GlobalFunction(host, "uuDecodeQVZ");
      break;
    case Call::ClassEncode:
      fn = ClassMethod(host, "EncodeBase64");
      break;
    case Call::ClassDecode:
      fn = ClassMethod(host, "DecodeBase64");
      break;
  }
  if (!fn) return "function not registered";

  if (!LowerAddressSpaceLimit(row.headroom)) return "could not lower the address-space limit";
  host.BeginCall();
  REALstring result = nullptr;
  switch (row.call) {
    case Call::Encode:
    case Call::EncodeURL:
      result = reinterpret_cast<EncodeFunctionProc>(fn)(input, 76, empty);
      break;
    case Call::Decode:
    case Call::DecodeURL:
      result = reinterpret_cast<DecodeFunctionProc>(fn)(input);
      break;
    case Call::UUEncode:
      result = reinterpret_cast<UUEncodeFunctionProc>(fn)(input, name, 0644);
      break;
    case Call::UUDecode:
      result = reinterpret_cast<UUDecodeFunctionProc>(fn)(input, &name, &mode);
      break;
    case Call::ClassEncode:
      result = reinterpret_cast<EncodeMethodProc>(fn)(obj, input, 76, empty);
      break;
    case Call::ClassDecode:
      result = reinterpret_cast<DecodeMethodProc>(fn)(obj, input);
      break;
  }
  std::string report = "result " + Describe(host, result);
  try {
    host.EndCall(result);
  } catch (const simhost::HoldBreach &breach) {
    return report + ", hold breach: " + breach.what();
  }
  report += ", exception " + Describe(host.TakeException());
  if (isClass) report += ", events [" + events + "]";
  if (row.call == Call::UUDecode) {
    simhost::Value v = host.Read(name);
    report +=
        ", name " + (v.IsNil() ? std::string("nil") : v.bytes) + ", mode " + std::to_string(mode);
  }
  return report;
}

const char kNoException[] = "result nil, exception none";
const char kTemporaryBuffer[] =
    "result nil, exception OutOfMemoryException \"Failed to allocate temporary buffer\" 0";
const char kBadAlloc[] =
    "result nil, exception OutOfMemoryException \"Failed to allocate memory: std::bad_alloc\" 0";

const Row kRows[] = {
    {"EncodeBase64QVZ", Call::Encode, kSmallHeadroom, "", kNoException},
    {"EncodeBase64URLQVZ", Call::EncodeURL, kSmallHeadroom, "", kNoException},
    {"DecodeBase64QVZ", Call::Decode, kSmallHeadroom, "", kNoException},
    {"DecodeBase64URLQVZ_WorkingCopy", Call::DecodeURL, kSmallHeadroom, "", kTemporaryBuffer},
    {"DecodeBase64URLQVZ_Output", Call::DecodeURL, kOneBufferHeadroom, "", kTemporaryBuffer},
    {"uuEncodeQVZ", Call::UUEncode, kSmallHeadroom, "", kBadAlloc},
    // The decoder's variables keep their values when the barrier catches the failure.
    {"uuDecodeQVZ", Call::UUDecode, kSmallHeadroom, "",
     "result nil, exception OutOfMemoryException \"Failed to allocate memory: std::bad_alloc\" 0, "
     "name old, mode -7"},
    {"ClassEncodeBase64", Call::ClassEncode, kSmallHeadroom, "",
     "result nil, exception none, events []"},
    {"ClassDecodeBase64", Call::ClassDecode, kSmallHeadroom, "",
     "result nil, exception none, events []"},
    // A host that cannot make or raise the exception: the script sees only the empty string.
    {"uuEncodeQVZ_NoNewInstance", Call::UUEncode, kSmallHeadroom, "PluginNewInstance",
     kNoException},
    {"uuEncodeQVZ_NoRaise", Call::UUEncode, kSmallHeadroom, "RuntimeRaiseException", kNoException},
    {"DecodeBase64URLQVZ_NoNewInstance", Call::DecodeURL, kSmallHeadroom, "PluginNewInstance",
     kNoException},
    {"DecodeBase64URLQVZ_NoRaise", Call::DecodeURL, kSmallHeadroom, "RuntimeRaiseException",
     kNoException},
    // Without the property setters the exception still surfaces, its fields left unset.
    {"DecodeBase64URLQVZ_NoMessage", Call::DecodeURL, kSmallHeadroom, "REALSetPropValueString",
     "result nil, exception OutOfMemoryException unset 0"},
    {"DecodeBase64URLQVZ_NoErrorNumber", Call::DecodeURL, kSmallHeadroom, "REALSetPropValueInteger",
     "result nil, exception OutOfMemoryException \"Failed to allocate temporary buffer\" -1"},
};

// gtest would otherwise print the raw bytes of a row.
void PrintTo(const Row &row, std::ostream *os) { *os << row.label; }

class AllocFailure : public ::testing::TestWithParam<Row> {};

TEST_P(AllocFailure, GivesDocumentedResult) {
  if (const char *why = AddressLimitUnusable()) GTEST_SKIP() << why;
  LargeInput();  // built in the parent, shared with the child
  const Row &row = GetParam();
  EXPECT_EQ(InChild([&] { return RunRow(row); }), row.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, AllocFailure, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row> &info) {
                           return info.param.label;
                         });

// The string builder's own heap buffer: UTF-32 input for a host older than 2013.0 is converted
// here, and a long input needs a buffer of its own. In-process, in a child.
TEST(AllocFailureInProcess, UTF32ConversionBufferGivesNilAndALogLine) {
  if (const char *why = AddressLimitUnusable()) GTEST_SKIP() << why;
  const std::string report = InChild([] {
    Host host(bridge_test::InProcessConfig());
    bridge_test::ResetPluginGlobals(2012.0);
    DebuggingEnabled = true;
    std::string units(kInputBytes, '\0');
    for (size_t i = 0; i < units.size(); i += 4) units[i] = 'A';
    if (!LowerAddressSpaceLimit(kSmallHeadroom)) return std::string("could not lower the limit");
    host.BeginCall();
    REALstring s =
        REALBuildUnicodeString(units.data(), (long long)units.size(), kREALEncodingUTF32);
    std::string report = "result " + Describe(host, s);
    for (const std::string &line : host.EndCall(s)) report += ", log " + line;
    return report;
  });
  EXPECT_EQ(report, "result nil, log QVZ Debug: Out of memory in REALBuildUnicodeStringUTF32.");
}

}  // namespace
