// The member scope default: a module member that names none of the four scope bits gets
// 0x40, so that the host sees one scope on every member.
#include "entry/checker.h"
#include "entry/flag_bits.h"
#include "process_state/log.h"

namespace {

void DefaultScope(uint32_t &flags) {
  if ((flags & kFlagsScopeGroup) == 0) flags |= kFlagDefaultScope;
}

// A group with a count but no array is logged and passed over.
template <class Record>
void DefaultScopes(Record *records, int64_t count, const char *missingArrayMessage) {
  if (count == 0) return;
  if (records == nullptr) {
    LogMessageX("QVZ Debug: %s", missingArrayMessage);
    return;
  }
  for (int64_t i = 0; i < count; ++i) DefaultScope(records[i].flags);
}
}  // namespace

void ApplyMemberScopeDefault(REALmoduleDefinition *mod) {
  if (mod == nullptr) return;
  DefaultScopes(mod->methods, mod->methodCount,
                "Error: method array is nil while count is not zero!");
  DefaultScopes(mod->properties, mod->propertyCount,
                "Error: property array is nil while count is not zero!");
  DefaultScopes(mod->enums, mod->enumCount, "Error: enum array is nil while count is not zero!");
}
