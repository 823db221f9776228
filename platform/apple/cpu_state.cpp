// macOS leaves the AVX-512 bits of XCR0 clear until a thread first runs an AVX-512
// instruction, then turns the state on for that thread; whether it will is a sysctl.
#include "platform/cpu_state.h"

#include <stddef.h>
#include <sys/sysctl.h>

bool PlatformGrantsAvx512StateOnDemand() {
#if defined(__x86_64__)
  // An int, 1 when the processor has AVX-512 F and the system supports it; the name is
  // missing on systems and processors without it.
  int present = 0;
  size_t size = sizeof present;
  if (sysctlbyname("hw.optional.avx512f", &present, &size, nullptr, 0) != 0) return false;
  return size == sizeof present && present == 1;
#else
  return false;
#endif
}
