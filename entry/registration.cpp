// Registration of the class and of the global methods. Every record passes the checker and
// the flag rule first; the checker only logs, so defective records are registered as they are.
#include "entry/registration.h"

#include <stdlib.h>
#include <string.h>

#include "compiler/compiler.h"
#include "entry/checker.h"
#include "entry/flag_bits.h"
#include "entry/load_state.h"
#include "entry/tables.h"
#include "host/entry_points.h"
#include "process_state/format.h"
#include "process_state/globals.h"
#include "process_state/log.h"
#include "script_functions/base64_class.h"

namespace {

constexpr size_t kModuleNameSize = 100;

// Rounds up to the next multiple of 16; a size too close to the limit stays as it is.
int64_t RoundUpTo16(int64_t size) {
  const int64_t remainder = size % 16;
  if (remainder == 0) return size;
  int64_t rounded = 0;
  if (QVZ_ADD_OVERFLOWS(size - remainder, remainder > 0 ? 16 : 0, &rounded)) return size;
  return rounded;
}

void FixClassFlags(REALclassDefinition &cls) {
  cls.flags = FixFlagsWord(cls.flags, rbversion_rbversion);
  FixFlags(cls.methods, cls.methodCount);
  FixFlags(cls.sharedMethods, cls.sharedMethodCount);
  FixFlags(cls.properties, cls.propertyCount);
  FixFlags(cls.sharedProperties, cls.sharedPropertyCount);
}

// The module record and its method copies, or null (after the warning) when memory ran out;
// then nothing of it stays allocated.
REALmoduleDefinition *NewGlobalsModule(const char *name) {
  auto *module = static_cast<REALmoduleDefinition *>(calloc(1, sizeof(REALmoduleDefinition)));
  auto *methods =
      static_cast<REALmethodDefinition *>(calloc(kGlobalMethodCount, sizeof(REALmethodDefinition)));
  char *nameCopy = strdup(name);
  if (module == nullptr || methods == nullptr || nameCopy == nullptr) {
    LogMessageX("QVZ Debug: %s", methods == nullptr && module != nullptr
                                     ? "Warning: Failed to allocate memory for method definitions."
                                     : "Warning: Failed to allocate memory for module definition.");
    free(module);
    free(methods);
    free(nameCopy);
    return nullptr;
  }
  for (int64_t i = 0; i < kGlobalMethodCount; ++i) {
    methods[i] = globalMethodsQVZpre45[i];
    methods[i].flags |= kFlagModuleMember;
  }
  module->version = kCurrentREALControlVersion;
  module->name = nameCopy;
  module->methods = methods;
  module->methodCount = kGlobalMethodCount;
  module->properties = DebuggingSharedProperties;
  module->propertyCount = 1;
  NewModule = module;
  return module;
}

// A module that is never registered.
void FreeGlobalsModule(REALmoduleDefinition *module) {
  free(const_cast<char *>(module->name));
  free(module->methods);
  free(module);
  NewModule = nullptr;
}

}  // namespace

void RegisterBase64Class() {
  REALclassDefinition &cls = Base64CallbackClass;
  if (gpartname == nullptr) {
    LogMessageX("Error: gpartname is nil!? %s", cls.name);
    return;
  }
  CheckClassRecord(&cls);
  FixClassFlags(cls);
  cls.dataSize = RoundUpTo16(cls.dataSize);
  cls.version = static_cast<uint32_t>(CurrentREALControlVersion);
  gBase64ClassRecords = {&cls, Base64Events};
  REALRegisterClass(&cls);
}

void FixGlobalMethodFlags() { FixFlags(globalMethodsQVZpre45, kGlobalMethodCount); }

void RegisterGlobalMethodsOneByOne() {
  for (REALmethodDefinition &method : globalMethodsQVZpre45) {
    CheckGlobalMethod(&method);
    REALRegisterMethod(&method);
  }
}

void RegisterGlobalsModule() {
  char name[kModuleNameSize] = {};
  FormatMessagef(name, sizeof name, "%s%s", gpartname, "GlobalsQVZ");
  REALmoduleDefinition *mod = NewGlobalsModule(name);
  if (mod == nullptr) return;
  if (gpartname == nullptr) {
    LogMessageX("Error: gpartname is nil!? %s", mod->name);
    FreeGlobalsModule(mod);
    return;
  }
  CheckModuleRecord(mod);
  ApplyMemberScopeDefault(mod);
  FixFlags(mod->methods, mod->methodCount);
  FixFlags(mod->properties, mod->propertyCount);
  mod->version = static_cast<uint32_t>(CurrentREALControlVersion);
  REALRegisterModule(mod);
}
