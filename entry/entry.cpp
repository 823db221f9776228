// The plug-in's one export. The host calls it once, at load, with its resolver; it negotiates
// the interface version and registers everything the plug-in offers.
#include <stdint.h>

#include "compiler/compiler.h"
#include "entry/kernel_choice.h"
#include "entry/load_state.h"
#include "entry/registration.h"
#include "entry/ticks.h"
#include "host/entry_points.h"
#include "process_state/globals.h"
#include "process_state/log.h"

namespace {

// Runs the load in one pass: REALPluginMain stores the resolver, reads the host version, derives
// and announces the interface version, picks the codec kernel, then registers the class and the
// global methods. The order matters, because registration reads rbversion_rbversion,
// CurrentREALControlVersion and gpartname, which are all set before it. With a null resolver only
// the interface version is set.
uint32_t rbclassutil_starttime = 0;

constexpr double kNoModuleHostsFrom = 3000.0;
constexpr double kModuleHostsFrom = 2013.0;

// Tested from the highest threshold down, so the first match wins: 2013.02 gives 11, and anything
// below 2012.0 gives 9.
int32_t InterfaceVersionFor(double hostVersion) {
  if (hostVersion >= 2013.04) return 13;
  if (hostVersion >= 2013.03) return 12;
  if (hostVersion >= 2013.0) return 11;
  if (hostVersion >= 2012.0) return 10;
  return 9;
}

// "REALGetRBVersion" and "RegisterPluginVersion" are asked once, so no wrapper keeps them.
void ReadHostVersion(REALResolver resolver) {
  void *entry = resolver("REALGetRBVersion");
  // If the host lacks this entry, rbversion_rbversion keeps its earlier value.
  if (entry) rbversion_rbversion = reinterpret_cast<REALGetRBVersionProc>(entry)();
}

void AnnounceInterfaceVersion(REALResolver resolver, int32_t version) {
  void *entry = resolver("RegisterPluginVersion");
  if (entry) reinterpret_cast<RegisterPluginVersionProc>(entry)(version);
}

void WarnAboutSpacesInPartName() {
  for (const char *c = gpartname; *c; ++c) {
    if (*c == ' ') {
      LogMessageX("QVZ Debug: %s %s", "Warning: plugin name containts space character", gpartname);
    }
  }
}

bool UsesModuleRoute(double hostVersion) {
  return hostVersion >= kModuleHostsFrom && hostVersion < kNoModuleHostsFrom;
}

// Both counts are unsigned 32-bit; a negative difference means the counter wrapped.
void LogLoadTime() {
  // Widened before subtracting, so a wrapped counter gives a negative value and logs nothing.
  const int64_t elapsed =
      static_cast<int64_t>(Ticks()) - static_cast<int64_t>(rbclassutil_starttime);
  if (elapsed >= 2) {
    LogMessageX("Loading %s took %d ticks.", gpartname, static_cast<int32_t>(elapsed));
  }
}

}  // namespace

extern "C" QVZ_EXPORT void REALPluginMain(REALResolver resolver) {
  gResolver = resolver;
  if (resolver) ReadHostVersion(resolver);
  const double hostVersion = rbversion_rbversion;
  CurrentREALControlVersion = InterfaceVersionFor(hostVersion);
  if (resolver == nullptr) return;

  AnnounceInterfaceVersion(resolver, CurrentREALControlVersion);
  // Set before the space check, which dereferences it, and before RegisterBase64Class, which gives
  // up on null.
  gpartname = "Base64";
  if (!REALinRuntime()) {
    LogMessageX("Loading %s in Xojo %f and plugin SDK version %d...", gpartname, hostVersion,
                CurrentREALControlVersion);
  }
  WarnAboutSpacesInPartName();
  rbclassutil_starttime = Ticks();

  ChooseKernelAtLoad();

  RegisterBase64Class();
  // Must precede both routes: the module copies these words, and the one-by-one route has no flag
  // step.
  FixGlobalMethodFlags();
  if (UsesModuleRoute(hostVersion)) {
    RegisterGlobalsModule();
  } else {
    RegisterGlobalMethodsOneByOne();
  }
  if (hostVersion < kNoModuleHostsFrom) LogLoadTime();
}
