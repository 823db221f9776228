// The host's entry points, each found by name on first use and kept in its own static.
// A nil answer is not kept, so a wrapper asks again on its next call; while the entry point
// is missing the wrapper does nothing and yields nil, 0 or false.
//
// The host may call the plug-in from several threads at once, its first calls included, so
// each kept address is atomic. It is stored only when the answer is not nil: threads that race
// on a first use store the same address, and a missing entry point costs its lookups but no
// store to memory that every call reads. Acquire pairs with the release store, so that a host
// whose resolver builds an entry on demand hands it over whole.
#include "host/entry_points.h"

#include <atomic>

#include "process_state/globals.h"

namespace {

template <class Proc>
using Cached = std::atomic<Proc>;

// Asks the resolver while `cached` is nil; gResolver itself may be nil.
template <class Proc>
Proc Find(Cached<Proc> &cached, const char *name) {
  if (Proc known = cached.load(std::memory_order_acquire)) return known;
  const REALResolver resolver = gResolver;
  if (!resolver) return nullptr;
  const auto found = reinterpret_cast<Proc>(resolver(name));
  if (found) cached.store(found, std::memory_order_release);
  return found;
}

constexpr const char *kLenBDeclaration = "LenB( s as string ) as integer";

}  // namespace

void REALLockString(REALstring s) {
  static Cached<REALLockStringProc> pLockString{nullptr};
  if (auto f = Find(pLockString, "REALLockString")) f(s);
}

void REALUnlockString(REALstring s) {
  static Cached<REALUnlockStringProc> pUnlockString{nullptr};
  if (auto f = Find(pUnlockString, "REALUnlockString")) f(s);
}

void REALUnlockObject(REALobject o) {
  static Cached<REALUnlockObjectProc> pUnlockObject{nullptr};
  if (auto f = Find(pUnlockObject, "REALUnlockObject")) f(o);
}

const char *REALStringGetCString(REALstring s) {
  static Cached<StringGetCStringProc> pStringGetCString{nullptr};
  auto f = Find(pStringGetCString, "StringGetCString");
  return f ? f(s) : nullptr;
}

// LenB is a script function, not an entry point: the host hands it out through
// "REALLoadGlobalMethod", which is kept apart so that a nil LenB is asked for again.
int64_t REALLenB(REALstring s) {
  static Cached<REALLoadGlobalMethodProc> pLoadGlobalMethod{nullptr};
  static Cached<LenBProc> pLenB{nullptr};
  LenBProc lenB = pLenB.load(std::memory_order_acquire);
  if (!lenB) {
    if (auto load = Find(pLoadGlobalMethod, "REALLoadGlobalMethod"))
      lenB = reinterpret_cast<LenBProc>(load(nullptr, kLenBDeclaration));
    if (lenB) pLenB.store(lenB, std::memory_order_release);
  }
  return lenB ? lenB(s) : 0;
}

uint32_t REALGetStringEncoding(REALstring s) {
  static Cached<REALGetStringEncodingProc> pGetStringEncoding{nullptr};
  auto f = Find(pGetStringEncoding, "REALGetStringEncoding");
  return f ? f(s) : 0;
}

bool REALGetStringData(REALstring s, uint32_t encoding, REALstringData *out) {
  static Cached<PluginGetStringDataProc> pGetStringData{nullptr};
  auto f = Find(pGetStringData, "PluginGetStringData");
  return f ? f(s, encoding, out) : false;
}

void REALDisposeStringData(REALstringData *data) {
  static Cached<PluginDisposeStringDataProc> pDisposeStringData{nullptr};
  if (auto f = Find(pDisposeStringData, "PluginDisposeStringData")) f(data);
}

REALstring REALBuildString(const void *bytes, int32_t length) {
  static Cached<REALBuildStringProc> pBuildString{nullptr};
  auto f = Find(pBuildString, "REALBuildString");
  return f ? f(bytes, length) : nullptr;
}

REALstring REALBuildStringWithEncoding(const void *bytes, int32_t length, uint32_t encoding) {
  static Cached<REALBuildStringWithEncodingProc> pBuildStringWithEncoding{nullptr};
  auto f = Find(pBuildStringWithEncoding, "REALBuildStringWithEncoding");
  return f ? f(bytes, length, encoding) : nullptr;
}

void REALSetStringEncoding(REALstring s, uint32_t encoding) {
  static Cached<REALSetStringEncodingProc> pSetStringEncoding{nullptr};
  if (auto f = Find(pSetStringEncoding, "REALSetStringEncoding")) f(s, encoding);
}

REALstring REALConvertString(REALstring s, uint32_t encoding) {
  static Cached<REALConvertStringProc> pConvertString{nullptr};
  auto f = Find(pConvertString, "REALConvertString");
  return f ? f(s, encoding) : nullptr;
}

REALobject REALnewInstance(const char *className) {
  static Cached<PluginNewInstanceProc> pNewInstance{nullptr};
  auto f = Find(pNewInstance, "PluginNewInstance");
  return f ? f(className) : nullptr;
}

bool REALSetPropValueString(REALobject o, const char *propertyName, REALstring value) {
  static Cached<REALSetPropValueStringProc> pSetPropValueString{nullptr};
  auto f = Find(pSetPropValueString, "REALSetPropValueString");
  return f ? f(o, propertyName, value) : false;
}

bool REALSetPropValueInteger(REALobject o, const char *propertyName, int64_t value) {
  static Cached<REALSetPropValueIntegerProc> pSetPropValueInteger{nullptr};
  auto f = Find(pSetPropValueInteger, "REALSetPropValueInteger");
  return f ? f(o, propertyName, value) : false;
}

void REALRaiseException(REALobject exception) {
  static Cached<RuntimeRaiseExceptionProc> pRaiseException{nullptr};
  if (auto f = Find(pRaiseException, "RuntimeRaiseException")) f(exception);
}

void *REALGetEventInstance(REALobject instance, uint64_t eventWord) {
  static Cached<GetEventInstanceProc> pGetEventInstance{nullptr};
  auto f = Find(pGetEventInstance, "GetEventInstance");
  return f ? f(instance, eventWord) : nullptr;
}

void REALYieldToRB() {
  static Cached<REALYieldToRBProc> pYieldToRB{nullptr};
  if (auto f = Find(pYieldToRB, "REALYieldToRB")) f();
}

bool REALinRuntime() {
  static Cached<REALinRuntimeProc> pInRuntime{nullptr};
  auto f = Find(pInRuntime, "REALinRuntime");
  return f ? f() : false;
}

void REALRegisterClass(REALclassDefinition *cls) {
  static Cached<PluginRegisterClassProc> pRegisterClass{nullptr};
  if (auto f = Find(pRegisterClass, "PluginRegisterClass")) f(cls);
}

void REALRegisterModule(REALmoduleDefinition *mod) {
  static Cached<PluginRegisterModuleProc> pRegisterModule{nullptr};
  if (auto f = Find(pRegisterModule, "PluginRegisterModule")) f(mod);
}

void REALRegisterMethod(REALmethodDefinition *method) {
  static Cached<PluginRegisterMethodProc> pRegisterMethod{nullptr};
  if (auto f = Find(pRegisterMethod, "PluginRegisterMethod")) f(method);
}
