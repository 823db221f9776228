// The host's entry points, each found by name on first use and kept in its own static.
// A nil answer is not kept, so a wrapper asks again on its next call; while the entry point
// is missing the wrapper does nothing and yields nil, 0 or false.
#include "host/entry_points.h"

#include "process_state/globals.h"

namespace {

// Fills `cached` from the resolver while it is nil; gResolver itself may be nil.
template <class Proc>
Proc Find(Proc &cached, const char *name) {
  if (!cached && gResolver) cached = reinterpret_cast<Proc>(gResolver(name));
  return cached;
}

constexpr const char *kLenBDeclaration = "LenB( s as string ) as integer";

}  // namespace

void REALLockString(REALstring s) {
  static REALLockStringProc pLockString = nullptr;
  if (auto f = Find(pLockString, "REALLockString")) f(s);
}

void REALUnlockString(REALstring s) {
  static REALUnlockStringProc pUnlockString = nullptr;
  if (auto f = Find(pUnlockString, "REALUnlockString")) f(s);
}

void REALUnlockObject(REALobject o) {
  static REALUnlockObjectProc pUnlockObject = nullptr;
  if (auto f = Find(pUnlockObject, "REALUnlockObject")) f(o);
}

const char *REALStringGetCString(REALstring s) {
  static StringGetCStringProc pStringGetCString = nullptr;
  auto f = Find(pStringGetCString, "StringGetCString");
  return f ? f(s) : nullptr;
}

// LenB is a script function, not an entry point: the host hands it out through
// "REALLoadGlobalMethod", which is kept apart so that a nil LenB is asked for again.
int64_t REALLenB(REALstring s) {
  static REALLoadGlobalMethodProc pLoadGlobalMethod = nullptr;
  static LenBProc pLenB = nullptr;
  if (!pLenB && Find(pLoadGlobalMethod, "REALLoadGlobalMethod"))
    pLenB = reinterpret_cast<LenBProc>(pLoadGlobalMethod(nullptr, kLenBDeclaration));
  return pLenB ? pLenB(s) : 0;
}

uint32_t REALGetStringEncoding(REALstring s) {
  static REALGetStringEncodingProc pGetStringEncoding = nullptr;
  auto f = Find(pGetStringEncoding, "REALGetStringEncoding");
  return f ? f(s) : 0;
}

bool REALGetStringData(REALstring s, uint32_t encoding, REALstringData *out) {
  static PluginGetStringDataProc pGetStringData = nullptr;
  auto f = Find(pGetStringData, "PluginGetStringData");
  return f ? f(s, encoding, out) : false;
}

void REALDisposeStringData(REALstringData *data) {
  static PluginDisposeStringDataProc pDisposeStringData = nullptr;
  if (auto f = Find(pDisposeStringData, "PluginDisposeStringData")) f(data);
}

REALstring REALBuildString(const void *bytes, int32_t length) {
  static REALBuildStringProc pBuildString = nullptr;
  auto f = Find(pBuildString, "REALBuildString");
  return f ? f(bytes, length) : nullptr;
}

REALstring REALBuildStringWithEncoding(const void *bytes, int32_t length, uint32_t encoding) {
  static REALBuildStringWithEncodingProc pBuildStringWithEncoding = nullptr;
  auto f = Find(pBuildStringWithEncoding, "REALBuildStringWithEncoding");
  return f ? f(bytes, length, encoding) : nullptr;
}

void REALSetStringEncoding(REALstring s, uint32_t encoding) {
  static REALSetStringEncodingProc pSetStringEncoding = nullptr;
  if (auto f = Find(pSetStringEncoding, "REALSetStringEncoding")) f(s, encoding);
}

REALstring REALConvertString(REALstring s, uint32_t encoding) {
  static REALConvertStringProc pConvertString = nullptr;
  auto f = Find(pConvertString, "REALConvertString");
  return f ? f(s, encoding) : nullptr;
}

REALobject REALnewInstance(const char *className) {
  static PluginNewInstanceProc pNewInstance = nullptr;
  auto f = Find(pNewInstance, "PluginNewInstance");
  return f ? f(className) : nullptr;
}

bool REALSetPropValueString(REALobject o, const char *propertyName, REALstring value) {
  static REALSetPropValueStringProc pSetPropValueString = nullptr;
  auto f = Find(pSetPropValueString, "REALSetPropValueString");
  return f ? f(o, propertyName, value) : false;
}

bool REALSetPropValueInteger(REALobject o, const char *propertyName, int64_t value) {
  static REALSetPropValueIntegerProc pSetPropValueInteger = nullptr;
  auto f = Find(pSetPropValueInteger, "REALSetPropValueInteger");
  return f ? f(o, propertyName, value) : false;
}

void REALRaiseException(REALobject exception) {
  static RuntimeRaiseExceptionProc pRaiseException = nullptr;
  if (auto f = Find(pRaiseException, "RuntimeRaiseException")) f(exception);
}

void *REALGetEventInstance(REALobject instance, uint64_t eventWord) {
  static GetEventInstanceProc pGetEventInstance = nullptr;
  auto f = Find(pGetEventInstance, "GetEventInstance");
  return f ? f(instance, eventWord) : nullptr;
}

void REALYieldToRB() {
  static REALYieldToRBProc pYieldToRB = nullptr;
  if (auto f = Find(pYieldToRB, "REALYieldToRB")) f();
}

bool REALinRuntime() {
  static REALinRuntimeProc pInRuntime = nullptr;
  auto f = Find(pInRuntime, "REALinRuntime");
  return f ? f() : false;
}

void REALRegisterClass(REALclassDefinition *cls) {
  static PluginRegisterClassProc pRegisterClass = nullptr;
  if (auto f = Find(pRegisterClass, "PluginRegisterClass")) f(cls);
}

void REALRegisterModule(REALmoduleDefinition *mod) {
  static PluginRegisterModuleProc pRegisterModule = nullptr;
  if (auto f = Find(pRegisterModule, "PluginRegisterModule")) f(mod);
}

void REALRegisterMethod(REALmethodDefinition *method) {
  static PluginRegisterMethodProc pRegisterMethod = nullptr;
  if (auto f = Find(pRegisterMethod, "PluginRegisterMethod")) f(method);
}
