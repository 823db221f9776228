// A host whose entry points cost almost nothing, so that what a small call costs is the
// plug-in's own: strings are plain records with a hold count, new strings come from a pool of
// records made in advance (a copy of the bytes, no allocation), and the plug-in is a private
// copy of the module, loaded through its one export as the real host loads it.
#pragma once

#include <string>

#include "interface/REALplugin.h"

namespace bench {

// The registered global function whose declaration starts with `name` + "(", or nil.
REALproc BareHostFunction(const std::string &name);

// A string that the host owns; it lives until the process ends.
REALstring BareHostString(const std::string &bytes, uint32_t encoding);

// Drops the hold that a call's result passed to the host.
void BareHostRelease(REALstring s);

// The bytes of a string.
std::string BareHostBytes(REALstring s);

}  // namespace bench
