// The definition tables the plug-in registers. The host parses the declarations and may keep
// pointers to every record, so they stay in static storage for the life of the process.
#include "entry/tables.h"

#include <stddef.h>

#include "entry/flag_bits.h"
#include "process_state/globals.h"
#include "process_state/log.h"
#include "script_functions/base64_class.h"
#include "script_functions/functions.h"

namespace {
// Describes to the host one class, its members and the global methods, as static records that bind
// a declaration text to a function cast to REALproc. The records are writable because registration
// edits them in place: the flag rule rewrites flags, and the class gets a rounded dataSize and the
// negotiated version. The global methods are registered directly or copied into a module, which
// also takes the Debugging property.
template <typename Function>
REALproc Code(Function *function) {
  return reinterpret_cast<REALproc>(function);
}
}  // namespace

constexpr uint32_t kClassFlags = kFlagPublic;
constexpr uint32_t kMethodFlags = kFlagPublic;
constexpr uint32_t kYieldFlags = kFlagPublic | kFlagOfProperties;
// Comes to 0x26. Its 0x20 lies in the scope group, so the member scope default leaves the word
// alone instead of adding 0x40.
constexpr uint32_t kDebuggingFlags = kFlagScopeOfDebugging | kFlagPublic | kFlagOfProperties;

// The Boolean `Yield` lives in the instance data, after the three handler slots of the class
// methods; the host reads and writes it there itself.
REALproperty Base64Properties[1] = {
    {nullptr, "Yield", "Boolean", kYieldFlags, REALstandardAccessor, REALstandardAccessor,
     offsetof(Base64InstanceData, yield), nullptr, 0, nullptr, 0, nullptr},
};

// The cast in Code drops the function's type, so the compiler cannot check a declaration against
// its function; change both together.
REALmethodDefinition Base64ClassMethods[2] = {
    {Code(EncodeBase64e), nullptr,
     "EncodeBase64(s as string, breakposition as integer, breakstring as string) as string",
     kMethodFlags, 0, nullptr},
    {Code(DecodeBase64e), nullptr, "DecodeBase64(s as string) as string", kMethodFlags, 0, nullptr},
};

// The class methods find the script's handlers by these positions (Base64EventIndex).
REALevent Base64Events[kBase64EventCount] = {
    {"Start", 0, 0, nullptr},
    {"Working(percent as double) as boolean", 0, 0, nullptr},
    {"Finished(wascanceled as boolean)", 0, 0, nullptr},
};

// Each count must match its array, and an absent array needs both null and 0, or the checker logs
// a mismatch. Adding a method or property means raising the literal count here too.
REALclassDefinition Base64CallbackClass = {
    .version = kCurrentREALControlVersion,
    .name = "Base64QVZ",
    .superName = nullptr,
    .dataSize = sizeof(Base64InstanceData),
    .forSystemUse = 0,
    .constructor = nullptr,
    .destructor = nullptr,
    .properties = Base64Properties,
    .propertyCount = 1,
    .methods = Base64ClassMethods,
    .methodCount = 2,
    .events = Base64Events,
    .eventCount = kBase64EventCount,
    .eventInstances = nullptr,
    .eventInstanceCount = 0,
    .interfaces = nullptr,
    .attributes = nullptr,
    .attributeCount = 0,
    .constants = nullptr,
    .constantCount = 0,
    .flags = kClassFlags,
    .sharedProperties = nullptr,
    .sharedPropertyCount = 0,
    .sharedMethods = nullptr,
    .sharedMethodCount = 0,
    .delegates = nullptr,
    .delegateCount = 0,
    .enums = nullptr,
    .enumCount = 0,
};

// The default mode &o755 is octal, 493 in decimal. If kGlobalMethodCount exceeded the rows given,
// the rest would be zeroed records without declaration or function.
REALmethodDefinition globalMethodsQVZpre45[kGlobalMethodCount] = {
    {Code(uuEncode), nullptr,
     "uuEncodeQVZ(data as string, name as string, mode as integer = &o755) as string", kMethodFlags,
     0, nullptr},
    {Code(uuDecode), nullptr,
     "uuDecodeQVZ(data as string, byref name as string, byref mode as Integer) as string",
     kMethodFlags, 0, nullptr},
    {Code(EncodeBase64), nullptr,
     "EncodeBase64QVZ(s as string, breakposition as integer = 0, breakstring as string = \"\") "
     "as string",
     kMethodFlags, 0, nullptr},
    {Code(DecodeBase64), nullptr, "DecodeBase64QVZ(s as string) as string", kMethodFlags, 0,
     nullptr},
    {Code(EncodeBase64url), nullptr,
     "EncodeBase64URLQVZ(s as string, breakposition as integer = 0, breakstring as string = "
     "\"\") as string",
     kMethodFlags, 0, nullptr},
    {Code(DecodeBase64url), nullptr, "DecodeBase64URLQVZ(s as string) as string", kMethodFlags, 0,
     nullptr},
};

// The attribute count in the Debugging row below must equal this array's length.
REALattribute DebuggingHiddenAttributes[1] = {
    {"Hidden", ""},
};

// Has its own getter and setter, so param stays 0 rather than holding an offset. Only the module
// route registers it.
REALproperty DebuggingSharedProperties[1] = {
    {nullptr, "Debugging", "Boolean", kDebuggingFlags, Code(getDebugging), Code(setDebugging), 0,
     nullptr, 0, nullptr, 1, DebuggingHiddenAttributes},
};
