// Hosts whose entry points cost almost nothing, so that what a small call costs is the
// plug-in's own: strings are plain records with a hold count, and each host has a private
// copy of the module, loaded through its one export as the real host loads it.
#pragma once

#include <string>

#include "interface/REALplugin.h"

namespace bench {

enum class BareHost {
  // One thread at a time; new strings come from a pool of records made in advance (a copy of
  // the bytes, no allocation).
  kPooled,
  // Strings that threads may hold at once, their holds changed atomically; each new string is
  // allocated.
  kShared,
  // The same without "REALSetStringEncoding": the plug-in asks for it again at every use.
  kSharedWithoutTagging,
};

// The registered global function of `host` whose declaration starts with `name` + "(", or
// nil. The host's copy of the module is loaded at the first call; a load that fails throws.
REALproc BareHostFunction(const std::string &name, BareHost host = BareHost::kPooled);

// A string that the host owns, with one hold; one for kPooled serves one thread at a time.
REALstring BareHostString(const std::string &bytes, uint32_t encoding,
                          BareHost host = BareHost::kPooled);

// Drops one hold, such as the one that a call's result passed to the host.
void BareHostRelease(REALstring s);

// The bytes of a string.
std::string BareHostBytes(REALstring s);

}  // namespace bench
