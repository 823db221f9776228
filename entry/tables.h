// The static definition tables the plug-in registers. They are changed in place at load
// time and live until the process ends, since the host may keep pointers to them.
#pragma once

#include "interface/REALplugin.h"
#include "script_functions/base64_class.h"

constexpr int64_t kGlobalMethodCount = 6;

extern REALclassDefinition Base64CallbackClass;
extern REALproperty Base64Properties[1];
extern REALmethodDefinition Base64ClassMethods[2];
extern REALevent Base64Events[kBase64EventCount];
extern REALmethodDefinition globalMethodsQVZpre45[kGlobalMethodCount];
extern REALproperty DebuggingSharedProperties[1];
extern REALattribute DebuggingHiddenAttributes[1];
