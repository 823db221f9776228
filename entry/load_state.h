// What the load sequence keeps for itself: the part name and the module it builds.
#pragma once

#include "interface/REALplugin.h"

extern const char *gpartname;            // "Base64" once loading has started
extern REALmoduleDefinition *NewModule;  // built at load time, never freed
