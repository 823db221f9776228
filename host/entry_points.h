// One thin wrapper per host entry point. Each looks its entry point up by name on first use
// and keeps it; while the host lacks it, the wrapper does nothing and yields nil, 0 or false.
#pragma once

#include "interface/REALplugin.h"

void REALLockString(REALstring s);
void REALUnlockString(REALstring s);
void REALUnlockObject(REALobject o);
const char *REALStringGetCString(REALstring s);
int64_t REALLenB(REALstring s);  // through "REALLoadGlobalMethod"
uint32_t REALGetStringEncoding(REALstring s);
bool REALGetStringData(REALstring s, uint32_t encoding, REALstringData *out);
void REALDisposeStringData(REALstringData *data);
REALstring REALBuildString(const void *bytes, int32_t length);
REALstring REALBuildStringWithEncoding(const void *bytes, int32_t length, uint32_t encoding);
void REALSetStringEncoding(REALstring s, uint32_t encoding);
REALstring REALConvertString(REALstring s, uint32_t encoding);
REALobject REALnewInstance(const char *className);
bool REALSetPropValueString(REALobject o, const char *propertyName, REALstring value);
bool REALSetPropValueInteger(REALobject o, const char *propertyName, int64_t value);
void REALRaiseException(REALobject exception);
void *REALGetEventInstance(REALobject instance, uint64_t eventWord);
void REALYieldToRB();
bool REALinRuntime();
void REALRegisterClass(REALclassDefinition *cls);
void REALRegisterModule(REALmoduleDefinition *mod);
void REALRegisterMethod(REALmethodDefinition *method);
