// The definition checker: reports defects of definition records in the log and normalises
// flags words for the host version at hand. It never stops or changes a registration
// beyond the flags words.
#pragma once

#include "interface/REALplugin.h"

void CheckMethods(const char *owner, const REALmethodDefinition *methods, uint64_t count);
void CheckProperties(const char *owner, const REALproperty *properties, uint64_t count);
void CheckConstants(const char *owner, const REALconstant *constants, uint64_t count);

// The flag rule on one word, for the host version `hostVersion`.
uint32_t FixFlagsWord(uint32_t flags, double hostVersion);
void FixFlags(REALmethodDefinition *methods, int64_t count);
void FixFlags(REALproperty *properties, int64_t count);

// Check points of the load sequence.
// The class check covers the record, its attributes, members and events, and the offsets.
void CheckClassRecord(const REALclassDefinition *cls);
void CheckModuleRecord(const REALmoduleDefinition *mod);
void ApplyMemberScopeDefault(REALmoduleDefinition *mod);
void CheckGlobalMethod(const REALmethodDefinition *method);
