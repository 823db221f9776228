// The definition tables the plug-in registers. The host parses the declarations and may keep
// pointers to every record, so they stay in static storage for the life of the process.
#include "frame/tables.h"

#include "codecs/functions.h"
#include "frame/globals.h"
#include "frame/log.h"

namespace {
template <typename Function>
REALproc Code(Function *function) {
  return reinterpret_cast<REALproc>(function);
}
}  // namespace

// The Boolean `Yield` lives at byte offset 24 of the instance data, after the three handler
// slots of the class methods.
REALproperty Base64Properties[1] = {
    {nullptr, "Yield", "Boolean", 6, REALstandardAccessor, REALstandardAccessor, 24, nullptr, 0,
     nullptr, 0, nullptr},
};

REALmethodDefinition Base64ClassMethods[2] = {
    {Code(EncodeBase64e), nullptr,
     "EncodeBase64(s as string, breakposition as integer, breakstring as string) as string", 4, 0,
     nullptr},
    {Code(DecodeBase64e), nullptr, "DecodeBase64(s as string) as string", 4, 0, nullptr},
};

// The class methods find the script's handlers by these positions (Base64EventIndex).
REALevent Base64Events[3] = {
    {"Start", 0, 0, nullptr},
    {"Working(percent as double) as boolean", 0, 0, nullptr},
    {"Finished(wascanceled as boolean)", 0, 0, nullptr},
};

REALclassDefinition Base64CallbackClass = {
    .version = kCurrentREALControlVersion,
    .name = "Base64QVZ",
    .superName = nullptr,
    .dataSize = 40,
    .forSystemUse = 0,
    .constructor = nullptr,
    .destructor = nullptr,
    .properties = Base64Properties,
    .propertyCount = 1,
    .methods = Base64ClassMethods,
    .methodCount = 2,
    .events = Base64Events,
    .eventCount = 3,
    .eventInstances = nullptr,
    .eventInstanceCount = 0,
    .interfaces = nullptr,
    .attributes = nullptr,
    .attributeCount = 0,
    .constants = nullptr,
    .constantCount = 0,
    .flags = 4,
    .sharedProperties = nullptr,
    .sharedPropertyCount = 0,
    .sharedMethods = nullptr,
    .sharedMethodCount = 0,
    .delegates = nullptr,
    .delegateCount = 0,
    .enums = nullptr,
    .enumCount = 0,
};

REALmethodDefinition globalMethodsQVZpre45[kGlobalMethodCount] = {
    {Code(uuEncode), nullptr,
     "uuEncodeQVZ(data as string, name as string, mode as integer = &o755) as string", 4, 0,
     nullptr},
    {Code(uuDecode), nullptr,
     "uuDecodeQVZ(data as string, byref name as string, byref mode as Integer) as string", 4, 0,
     nullptr},
    {Code(EncodeBase64), nullptr,
     "EncodeBase64QVZ(s as string, breakposition as integer = 0, breakstring as string = \"\") "
     "as string",
     4, 0, nullptr},
    {Code(DecodeBase64), nullptr, "DecodeBase64QVZ(s as string) as string", 4, 0, nullptr},
    {Code(EncodeBase64url), nullptr,
     "EncodeBase64URLQVZ(s as string, breakposition as integer = 0, breakstring as string = "
     "\"\") as string",
     4, 0, nullptr},
    {Code(DecodeBase64url), nullptr, "DecodeBase64URLQVZ(s as string) as string", 4, 0, nullptr},
};

REALattribute DebuggingHiddenAttributes[1] = {
    {"Hidden", ""},
};

REALproperty DebuggingSharedProperties[1] = {
    {nullptr, "Debugging", "Boolean", 0x26, Code(getDebugging), Code(setDebugging), 0, nullptr, 0,
     nullptr, 1, DebuggingHiddenAttributes},
};
