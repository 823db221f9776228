// Which kernel codes: the choice from a machine's features and a forced name, QVZ_KERNEL read
// at load, and the one line a name that cannot be had leaves in the load log.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>

#include "codecs/base64_kernels.h"
#include "entry/kernel_choice.h"
#include "simhost/simhost.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace {

// One row of a choice table: `features` and `forced` go in, `kernel` and `request` are what must
// come out. `machine` is only a label for failure messages, and a null `forced` means no name was
// asked for.
struct ChoiceCase {
  const char *machine;
  CpuFeatures features;
  const char *forced;
  const char *kernel;
  CodecKernelRequest request;
};

// Reads the chosen kernel's name without a null check, so these tables also rely on a refused name
// still yielding a kernel. The checks are EXPECT, so one wrong row does not hide the rows after
// it.
void ExpectChoices(const std::initializer_list<ChoiceCase> &cases) {
  for (const ChoiceCase &c : cases) {
    const CodecKernelChoice choice = ChooseCodecKernel(c.features, c.forced);
    // As a std::string the name is compared by its text; two plain char pointers would be compared
    // by address.
    EXPECT_EQ(std::string(choice.kernel->name), c.kernel)
        << c.machine << ", forced " << (c.forced ? c.forced : "(none)");
    EXPECT_EQ(choice.request, c.request)
        << c.machine << ", forced " << (c.forced ? c.forced : "(none)");
  }
}

using R = CodecKernelRequest;

#if defined(__x86_64__)

// Asks about the build, not the machine: a kernel counts here even where `runnable` is false.
bool BuiltIn(const std::string &name) {
  for (int i = 0; i < CodecBuiltKernelCount(); ++i) {
    if (name == CodecBuiltKernelAt(i).kernel->name) return true;
  }
  return false;
}

// Instruction bits and register-state bits are separate because a processor may have AVX2 while
// the system does not save the YMM registers. The tests clear one bit at a time to tell the two
// apart.
constexpr CpuFeatures kAvx2Machine = kCpuSsse3 | kCpuAvx | kCpuAvx2 | kOsXmmState | kOsYmmState;
// AVX-512 registers need two state bits: one for the upper halves of ZMM0 to ZMM15, one for ZMM16
// to ZMM31.
constexpr CpuFeatures kZmmState = kOsZmmHi256State | kOsHi16ZmmState;
// Contains all of kAvx2Machine, so clearing an AVX-512 bit leaves a machine that can still run
// AVX2, which is the fallback the rows expect.
constexpr CpuFeatures kAvx512Machine = kAvx2Machine | kCpuAvx512F | kCpuAvx512Bw | kCpuAvx512Vl |
                                       kCpuAvx512Vbmi | kCpuAvx512Vbmi2 | kOsOpmaskState |
                                       kZmmState;

TEST(KernelChoice, FromTheMachinesFeatures) {
  // Until an AVX-512 kernel is built in, a machine with all of it gets AVX2.
  const char *const best512 = BuiltIn("avx512") ? "avx512" : "avx2";
  // Most rows take one requirement away and name the next kernel down: without kOsYmmState the
  // SSSE3 bit is still there, so "ssse3" is due. Two rows show what is no requirement: AVX2 is
  // chosen without the SSSE3 bit, and the AVX-512 choice does not change without VBMI2.
  ExpectChoices({
      {"no vector extension", 0, nullptr, "reference", R::kBest},
      {"SSSE3", kCpuSsse3, nullptr, "ssse3", R::kBest},
      {"AVX2 without YMM state", kAvx2Machine & ~kOsYmmState, nullptr, "ssse3", R::kBest},
      {"AVX2 without XMM state", kAvx2Machine & ~kOsXmmState, nullptr, "ssse3", R::kBest},
      {"AVX2 without AVX", kAvx2Machine & ~kCpuAvx, nullptr, "ssse3", R::kBest},
      {"AVX2 without SSSE3", kAvx2Machine & ~kCpuSsse3, nullptr, "avx2", R::kBest},
      {"AVX2", kAvx2Machine, nullptr, "avx2", R::kBest},
      {"AVX-512 without ZMM state", kAvx512Machine & ~kZmmState, nullptr, "avx2", R::kBest},
      {"AVX-512 without Hi16_ZMM state", kAvx512Machine & ~kOsHi16ZmmState, nullptr, "avx2",
       R::kBest},
      {"AVX-512 without opmask state", kAvx512Machine & ~kOsOpmaskState, nullptr, "avx2", R::kBest},
      {"AVX-512 without VBMI", kAvx512Machine & ~kCpuAvx512Vbmi, nullptr, "avx2", R::kBest},
      {"AVX-512 without BW", kAvx512Machine & ~kCpuAvx512Bw, nullptr, "avx2", R::kBest},
      {"AVX-512 without VL", kAvx512Machine & ~kCpuAvx512Vl, nullptr, "avx2", R::kBest},
      {"AVX-512 without VBMI2", kAvx512Machine & ~kCpuAvx512Vbmi2, nullptr, best512, R::kBest},
      {"AVX-512", kAvx512Machine, nullptr, best512, R::kBest},
  });
}

TEST(KernelChoice, AddsTheStateTheSystemGrantsOnDemand) {
  // What the probe finds on an AVX-512 Mac: XCR0 without the opmask and ZMM state.
  const CpuFeatures beforeFirstUse = kAvx512Machine & ~(kOsOpmaskState | kZmmState);
  const char *const best512 = BuiltIn("avx512") ? "avx512" : "avx2";
  // With the grant, the three missing state bits must come back, so the choice equals that for
  // kAvx512Machine. Without it the features stay as probed and AVX2 is the best left.
  ExpectChoices({
      {"AVX-512, state granted", WithStateGrantedOnDemand(beforeFirstUse, true), nullptr, best512,
       R::kBest},
      {"AVX-512, no grant", WithStateGrantedOnDemand(beforeFirstUse, false), nullptr, "avx2",
       R::kBest},
      // The grant is register state only: it makes up no instruction the processor lacks.
      {"AVX2, state granted", WithStateGrantedOnDemand(kAvx2Machine, true), nullptr, "avx2",
       R::kBest},
      {"AVX-512 without VBMI, state granted",
       WithStateGrantedOnDemand(beforeFirstUse & ~kCpuAvx512Vbmi, true), nullptr, "avx2", R::kBest},
  });
  // A name that is not in the build counts as unknown, as "neon" does on x86-64, so kForced and
  // kCannotRunHere can be expected only when the kernel is built in.
  if (BuiltIn("avx512")) {
    ExpectChoices({
        {"AVX-512, state granted", WithStateGrantedOnDemand(beforeFirstUse, true), "avx512",
         "avx512", R::kForced},
        {"AVX-512, no grant", WithStateGrantedOnDemand(beforeFirstUse, false), "avx512", "avx2",
         R::kCannotRunHere},
    });
  }
}

// A refused name falls back to the best kernel the machine runs, not to the reference. An empty
// name is the same as none. Matching is exact: another case, a prefix or a trailing space each
// make the name unknown.
TEST(KernelChoice, ForcedByName) {
  ExpectChoices({
      {"AVX2", kAvx2Machine, "ssse3", "ssse3", R::kForced},
      {"AVX2", kAvx2Machine, "reference", "reference", R::kForced},
      {"AVX2", kAvx2Machine, "avx2", "avx2", R::kForced},
      {"AVX2", kAvx2Machine, "", "avx2", R::kBest},
      {"SSSE3", kCpuSsse3, "avx2", "ssse3", R::kCannotRunHere},
      {"AVX2 without YMM state", kAvx2Machine & ~kOsYmmState, "avx2", "ssse3", R::kCannotRunHere},
      {"AVX2", kAvx2Machine, "AVX2", "avx2", R::kUnknownName},
      {"AVX2", kAvx2Machine, "avx", "avx2", R::kUnknownName},
      {"AVX2", kAvx2Machine, "avx2 ", "avx2", R::kUnknownName},
      {"AVX2", kAvx2Machine, "neon", "avx2", R::kUnknownName},
  });
}

#elif defined(__aarch64__)

// With no feature bits the reference remains, even when "neon" is forced. An x86 name is unknown
// here, not merely unable to run.
TEST(KernelChoice, FromTheMachinesFeaturesAndForcedByName) {
  ExpectChoices({
      {"AdvSIMD", kCpuAdvSimd, nullptr, "neon", R::kBest},
      {"no AdvSIMD", 0, nullptr, "reference", R::kBest},
      {"AdvSIMD", kCpuAdvSimd, "reference", "reference", R::kForced},
      {"no AdvSIMD", 0, "neon", "reference", R::kCannotRunHere},
      {"AdvSIMD", kCpuAdvSimd, "avx2", "neon", R::kUnknownName},
  });
}

#endif

// Compares addresses, so the active kernel must be the very entry of the list, and the last entry
// must be the best one. This holds only while no other kernel has been left active.
TEST(KernelChoice, ThisMachineRunsWhatItsProbeAllows) {
  EXPECT_EQ(&ActiveCodecKernel(), &CodecKernelAt(CodecKernelCount() - 1));
  EXPECT_EQ(ChooseCodecKernel(ProbeCpuFeatures(), nullptr).kernel, &ActiveCodecKernel());
  // Walks the built kernels, including those this machine cannot run, and checks that forcing each
  // by name agrees with its `runnable` flag.
  for (int i = 0; i < CodecBuiltKernelCount(); ++i) {
    const CodecBuiltKernel built = CodecBuiltKernelAt(i);
    EXPECT_EQ(ChooseCodecKernel(ProbeCpuFeatures(), built.kernel->name).request,
              built.runnable ? R::kForced : R::kCannotRunHere)
        << built.kernel->name;
  }
#if defined(__aarch64__)
  EXPECT_STREQ(ActiveCodecKernel().name, "neon") << "AdvSIMD is part of every aarch64 CPU";
#endif
}

// QVZ_KERNEL set to `value` (unset for none) while it lives; the value it had comes back after.
class ScopedKernelVariable {
 public:
  explicit ScopedKernelVariable(const char *value) {
    // The old value is copied before Set runs, because changing the environment may invalidate the
    // pointer getenv returned.
    if (const char *old = getenv("QVZ_KERNEL")) old_ = old;
    Set(value);
  }
  // An unset variable is removed again rather than set to an empty string.
  ~ScopedKernelVariable() { Set(old_ ? old_->c_str() : nullptr); }

 private:
  static void Set(const char *value) {
#if defined(_WIN32)
    SetEnvironmentVariableA("QVZ_KERNEL", value);
#else
    if (value)
      setenv("QVZ_KERNEL", value, 1);
    else
      unsetenv("QVZ_KERNEL");
#endif
  }
  // Empty when the variable was not set, which differs from holding an empty string.
  std::optional<std::string> old_;
};

// The load goes by the system's grant as well as the probe, so on a Mac it may run a kernel
// that the probe alone does not allow.
const CodecKernel *BestAtLoad() {
  // The null name leaves QVZ_KERNEL out of it: this is the kernel a load must settle on when the
  // variable is unset or its name is refused.
  return ChooseCodecKernel(KernelFeaturesAtLoad(), nullptr).kernel;
}

// kForced is the one result that means the name is both known and runnable, so an unknown name
// gives false as well.
bool RunsAtLoad(const CodecKernel &kernel) {
  return ChooseCodecKernel(KernelFeaturesAtLoad(), kernel.name).request == R::kForced;
}

// The active kernel is state of the whole process, so the test notes it first and puts it back at
// the end. The variable has to be set before ChooseKernelAtLoad, which reads it.
TEST(KernelChoice, LoadUsesTheKernelTheVariableNames) {
  const CodecKernel &before = ActiveCodecKernel();
  for (int i = 0; i < CodecKernelCount(); ++i) {
    const CodecKernel &kernel = CodecKernelAt(i);
    ScopedKernelVariable variable(kernel.name);
    ChooseKernelAtLoad();
    EXPECT_EQ(&ActiveCodecKernel(), &kernel) << kernel.name;
  }
  {
    // Unsets the variable even if the test was started with one, so the plain choice is what gets
    // checked.
    ScopedKernelVariable variable(nullptr);
    ChooseKernelAtLoad();
    EXPECT_EQ(&ActiveCodecKernel(), BestAtLoad());
  }
  // Reached even after a failed check, since the checks above are EXPECT and do not return.
  UseCodecKernel(before);
}

// Drops the other lines of the load log, so a test can count just those about the variable.
std::vector<std::string> KernelLines(const simhost::Host &host) {
  std::vector<std::string> lines;
  for (const std::string &line : host.LoadLog()) {
    if (line.find("QVZ_KERNEL") != std::string::npos) lines.push_back(line);
  }
  return lines;
}

TEST(KernelChoice, NameThatCannotBeHadGivesOneLoadLogLine) {
  const std::string best = BestAtLoad()->name;
  // Must outlive `cases`, whose row keeps only a pointer into it. It has 304 characters, so the 47
  // that are logged are "avx2" and 43 of the "x".
  const std::string kLongName = "avx2" + std::string(300, 'x');
  struct LogCase {
    const char *value;
    std::string line;  // empty: no line
  };
  std::vector<LogCase> cases = {
      {"no-such-kernel",
       "QVZ_KERNEL=no-such-kernel: no kernel has that name; using the " + best + " kernel"},
      {"two\nlines",
       "QVZ_KERNEL=two?lines: no kernel has that name; using the " + best + " kernel"},
      // Read cut to its first 47 bytes: never a kernel's name, and the line stays short.
      {kLongName.c_str(), "QVZ_KERNEL=" + kLongName.substr(0, 47) +
                              ": no kernel has that name; using the " + best + " kernel"},
      {"reference", ""},
      {"", ""},
  };
  // Adds a row for each built kernel that a load here would refuse; on a machine that runs them
  // all it adds none. RunsAtLoad is asked instead of `runnable` because the load also counts the
  // system's grant.
  for (int i = 0; i < CodecBuiltKernelCount(); ++i) {
    const CodecBuiltKernel built = CodecBuiltKernelAt(i);
    if (!RunsAtLoad(*built.kernel)) {
      cases.push_back({built.kernel->name, std::string("QVZ_KERNEL=") + built.kernel->name +
                                               ": this machine cannot run it; using the " + best +
                                               " kernel"});
    }
  }
  for (const LogCase &c : cases) {
    // Set before the host is made, whose load log is read right after, and restored at the end of
    // each turn.
    ScopedKernelVariable variable(c.value);
    simhost::Config config;
    const simhost::Host host(config);
    const std::vector<std::string> lines = KernelLines(host);
    if (c.line.empty()) {
      EXPECT_TRUE(lines.empty()) << c.value << ": " << (lines.empty() ? "" : lines[0]);
    } else {
      // ASSERT, because the next line indexes the first element.
      ASSERT_EQ(lines.size(), 1u) << c.value;
      EXPECT_EQ(lines[0], c.line);
    }
  }
}

}  // namespace
