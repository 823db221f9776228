// macOS leaves the AVX-512 bits of XCR0 clear until a thread first runs an AVX-512
// instruction, then turns the state on for that thread; whether it will is a sysctl. Darwin
// kernels before 21.3 (macOS 12.2) could corrupt the opmask registers on return from a signal
// handler, so on those the grant is refused and the AVX2 kernel runs.
#include "platform/cpu_state.h"

#include <stddef.h>
#include <sys/sysctl.h>

namespace {

#if defined(__x86_64__)

constexpr int kFixedMajor = 21;
constexpr int kFixedMinor = 3;

// The number at `*text`, which moves past it; -1 for no digit or a number too long to be one.
int ReadNumber(const char **text) {
  int value = -1;
  for (int digits = 0; **text >= '0' && **text <= '9'; ++*text, ++digits) {
    if (digits == 6) return -1;
    value = (value < 0 ? 0 : value * 10) + (**text - '0');
  }
  return value;
}

// "MAJOR.MINOR.PATCH", as kern.osrelease gives it; false for anything else.
bool ReleaseAtLeast(const char *release, int major, int minor) {
  const int haveMajor = ReadNumber(&release);
  if (haveMajor < 0 || *release++ != '.') return false;
  const int haveMinor = ReadNumber(&release);
  if (haveMinor < 0) return false;
  return haveMajor > major || (haveMajor == major && haveMinor >= minor);
}

bool KernelKeepsOpmaskRegisters() {
  char release[32] = {};
  size_t size = sizeof release - 1;
  if (sysctlbyname("kern.osrelease", release, &size, nullptr, 0) != 0) return false;
  return ReleaseAtLeast(release, kFixedMajor, kFixedMinor);
}

// An int, 1 when the processor has AVX-512 F and the system supports it; the name is missing
// on systems and processors without it.
bool SystemOffersAvx512() {
  int present = 0;
  size_t size = sizeof present;
  if (sysctlbyname("hw.optional.avx512f", &present, &size, nullptr, 0) != 0) return false;
  return size == sizeof present && present == 1;
}

#endif

}  // namespace

bool PlatformGrantsAvx512StateOnDemand() {
#if defined(__x86_64__)
  return SystemOffersAvx512() && KernelKeepsOpmaskRegisters();
#else
  return false;
#endif
}
