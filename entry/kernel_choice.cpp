#include "entry/kernel_choice.h"

#include <stddef.h>

#include "codecs/base64_kernels.h"
#include "platform/cpu_state.h"
#include "platform/environment.h"
#include "process_state/log.h"

namespace {

// Long enough for every kernel name, and for the start of a wrong one in the log line.
constexpr size_t kNameCapacity = 48;

// The name as the log shows it: a byte outside printable ASCII would break the line.
void MakePrintable(char *name) {
  for (char *c = name; *c; ++c) {
    if (*c < 0x20 || *c > 0x7E) *c = '?';
  }
}

}  // namespace

CpuFeatures WithStateGrantedOnDemand(CpuFeatures probed, bool grantsAvx512State) {
  if (!grantsAvx512State) return probed;
  return probed | kOsOpmaskState | kOsZmmHi256State | kOsHi16ZmmState;
}

CpuFeatures KernelFeaturesAtLoad() {
  return WithStateGrantedOnDemand(ProbeCpuFeatures(), PlatformGrantsAvx512StateOnDemand());
}

void ChooseKernelAtLoad() {
  char name[kNameCapacity];
  PlatformEnvironmentValue("QVZ_KERNEL", name, sizeof name);
  const CodecKernelChoice choice = ChooseCodecKernel(KernelFeaturesAtLoad(), name);
  UseCodecKernel(*choice.kernel);
  if (choice.request != CodecKernelRequest::kUnknownName &&
      choice.request != CodecKernelRequest::kCannotRunHere)
    return;
  MakePrintable(name);
  LogMessageX("QVZ_KERNEL=%s: %s; using the %s kernel", name,
              choice.request == CodecKernelRequest::kUnknownName ? "no kernel has that name"
                                                                 : "this machine cannot run it",
              choice.kernel->name);
}
