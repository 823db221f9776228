// Process-wide state of the plug-in: written while the host loads it, read afterwards.
#pragma once

#include "interface/REALplugin.h"

// The record version that every static record is written with.
constexpr uint32_t kCurrentREALControlVersion = 13;

extern REALResolver gResolver;
extern double rbversion_rbversion;         // the host version, 0.0 when it reports none
extern int32_t CurrentREALControlVersion;  // negotiated interface version, 9 to 13
