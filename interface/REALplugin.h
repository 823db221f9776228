// The host's plug-in interface: handles, definition records and the exact C types of the
// entry points. The plug-in and the simulated host both build against this one header.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct REALstringStruct *REALstring;  // opaque, counted by the host; NULL = empty string
typedef struct REALobjectStruct *REALobject;  // opaque, counted by the host
typedef void *(*REALResolver)(const char *entryName);  // NULL when the host lacks it
typedef void (*REALproc)(void);                        // any code address stored in a record

// The standard accessor of a property: a code address with all bits set.
#define REALstandardAccessor ((REALproc)(intptr_t)-1)

typedef struct REALattribute {
  const char *name;
  const char *value;
} REALattribute;

typedef struct REALmethodDefinition {
  REALproc function;
  REALproc secondFunction;  // NULL in every record of this plug-in
  const char *declaration;
  uint32_t flags;
  int64_t attributeCount;
  REALattribute *attributes;
} REALmethodDefinition;

typedef struct REALproperty {
  const char *group;  // NULL in every record of this plug-in
  const char *name;
  const char *type;
  uint32_t flags;
  REALproc getter;  // or REALstandardAccessor
  REALproc setter;  // or REALstandardAccessor
  int64_t param;    // with a standard accessor: byte offset in the instance data
  REALproc editor;  // always NULL
  int64_t enumCount;
  const char **enumEntries;
  int64_t attributeCount;
  REALattribute *attributes;
} REALproperty;

typedef struct REALevent {
  const char *declaration;
  uint64_t hostWord;  // 0 in the table; filled by the host at registration
  int64_t attributeCount;
  REALattribute *attributes;
} REALevent;

typedef struct REALconstant {
  const char *declaration;
  const char *hostField1;
  int64_t hostField2;
  int64_t attributeCount;
  REALattribute *attributes;
} REALconstant;

typedef struct REALenum {
  const char *name;
  const char *type;
  uint32_t flags;
  int64_t fieldCount;
  const char **fields;
  int64_t attributeCount;
  REALattribute *attributes;
} REALenum;

typedef struct REALclassDefinition {
  uint32_t version;
  const char *name;
  const char *superName;
  int64_t dataSize;
  int64_t forSystemUse;  // 0 when registered; the host writes the instance data offset
  REALproc constructor;
  REALproc destructor;
  REALproperty *properties;
  int64_t propertyCount;
  REALmethodDefinition *methods;
  int64_t methodCount;
  REALevent *events;
  int64_t eventCount;
  void *eventInstances;
  int64_t eventInstanceCount;
  const char *interfaces;
  REALattribute *attributes;
  int64_t attributeCount;
  REALconstant *constants;
  int64_t constantCount;
  uint32_t flags;
  REALproperty *sharedProperties;
  int64_t sharedPropertyCount;
  REALmethodDefinition *sharedMethods;
  int64_t sharedMethodCount;
  void *delegates;
  int64_t delegateCount;
  REALenum *enums;
  int64_t enumCount;
} REALclassDefinition;

typedef struct REALmoduleDefinition {
  uint32_t version;
  const char *name;
  REALmethodDefinition *methods;
  int64_t methodCount;
  REALconstant *constants;
  int64_t constantCount;
  REALproperty *properties;
  int64_t propertyCount;
  void *structures;
  int64_t structureCount;
  REALenum *enums;
  int64_t enumCount;
  REALattribute *attributes;
  int64_t attributeCount;
  void *delegates;
  int64_t delegateCount;
  void *reserved[4];
} REALmoduleDefinition;

// On a host that negotiates interface version 9 the host writes into REALevent::hostWord a
// pointer to a record of its own; the word to pass back is that record's second field.
typedef struct HostEventRecord {
  const void *hostData;
  uint64_t word;
} HostEventRecord;

// Filled by "PluginGetStringData"; only the first two fields are the plug-in's to read.
typedef struct REALstringData {
  const void *data;
  int64_t length;
  void *hostPrivate[3];
} REALstringData;

// Host text encoding numbers.
enum {
  kREALEncodingMacRoman = 0x0,
  kREALEncodingUTF16 = 0x100,
  kREALEncodingISOLatin1 = 0x201,
  kREALEncodingWindowsLatin1 = 0x500,
  kREALEncodingASCII = 0x600,
  kREALEncodingUTF8 = 0x08000100,
  kREALEncodingUTF32 = 0x0C000100,
  kREALEncodingNone = 0xFFFF
};

// C types of what the resolver yields, by entry-point name.
typedef double (*REALGetRBVersionProc)(void);
typedef void (*RegisterPluginVersionProc)(int32_t version);
typedef bool (*REALinRuntimeProc)(void);
typedef void (*PluginRegisterClassProc)(REALclassDefinition *);
typedef void (*PluginRegisterModuleProc)(REALmoduleDefinition *);
typedef void (*PluginRegisterMethodProc)(REALmethodDefinition *);
typedef void (*REALLockStringProc)(REALstring);
typedef void (*REALUnlockStringProc)(REALstring);
typedef void (*REALUnlockObjectProc)(REALobject);
typedef const char *(*StringGetCStringProc)(REALstring);
typedef void *(*REALLoadGlobalMethodProc)(const char *moduleName, const char *declaration);
typedef int64_t (*LenBProc)(REALstring);
typedef uint32_t (*REALGetStringEncodingProc)(REALstring);
typedef bool (*PluginGetStringDataProc)(REALstring, uint32_t encoding, REALstringData *out);
typedef void (*PluginDisposeStringDataProc)(REALstringData *);
typedef REALstring (*REALBuildStringProc)(const void *bytes, int32_t length);
typedef REALstring (*REALBuildStringWithEncodingProc)(const void *bytes, int32_t length,
                                                      uint32_t encoding);
typedef void (*REALSetStringEncodingProc)(REALstring, uint32_t encoding);
typedef REALstring (*REALConvertStringProc)(REALstring, uint32_t encoding);
typedef REALobject (*PluginNewInstanceProc)(const char *className);
typedef bool (*REALSetPropValueStringProc)(REALobject, const char *propertyName, REALstring value);
typedef bool (*REALSetPropValueIntegerProc)(REALobject, const char *propertyName, int64_t value);
typedef void (*RuntimeRaiseExceptionProc)(REALobject);
typedef void *(*GetEventInstanceProc)(REALobject instance, uint64_t eventWord);
typedef void (*REALYieldToRBProc)(void);

// C types of the functions the host calls.
typedef REALstring (*EncodeFunctionProc)(REALstring s, int64_t breakposition,
                                         REALstring breakstring);
typedef REALstring (*DecodeFunctionProc)(REALstring s);
typedef REALstring (*UUEncodeFunctionProc)(REALstring data, REALstring name, int64_t mode);
typedef REALstring (*UUDecodeFunctionProc)(REALstring data, REALstring *name, int64_t *mode);
typedef REALstring (*EncodeMethodProc)(REALobject self, REALstring s, int64_t breakposition,
                                       REALstring breakstring);
typedef REALstring (*DecodeMethodProc)(REALobject self, REALstring s);
typedef int32_t (*BooleanGetterProc)(void);
typedef void (*BooleanSetterProc)(int8_t value);
typedef void (*StartEventProc)(REALobject self);
typedef bool (*WorkingEventProc)(REALobject self, double fraction);
typedef void (*FinishedEventProc)(REALobject self, bool wasCanceled);

#ifdef __cplusplus
}
#endif
