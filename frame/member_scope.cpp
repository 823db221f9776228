// The member scope default: a module member that names none of the four scope bits gets
// 0x40, so that the host sees one scope on every member.
#include "frame/checker.h"
#include "frame/log.h"

namespace {
constexpr uint32_t kScopeBits = 0xF0;
constexpr uint32_t kDefaultScope = 0x40;

void DefaultScope(uint32_t &flags) {
  if ((flags & kScopeBits) == 0) flags |= kDefaultScope;
}

// Returns false, after logging, when the group has a count but no array.
bool GroupPresent(int64_t count, const void *array, const char *message) {
  if (count == 0) return false;
  if (array == nullptr) {
    LogMessageX("QVZ Debug: %s", message);
    return false;
  }
  return true;
}
}  // namespace

void ApplyMemberScopeDefault(REALmoduleDefinition *mod) {
  if (mod == nullptr) return;
  if (GroupPresent(mod->methodCount, mod->methods,
                   "Error: method array is nil while count is not zero!")) {
    for (int64_t i = 0; i < mod->methodCount; ++i) DefaultScope(mod->methods[i].flags);
  }
  if (GroupPresent(mod->propertyCount, mod->properties,
                   "Error: property array is nil while count is not zero!")) {
    for (int64_t i = 0; i < mod->propertyCount; ++i) DefaultScope(mod->properties[i].flags);
  }
  if (GroupPresent(mod->enumCount, mod->enums,
                   "Error: enum array is nil while count is not zero!")) {
    for (int64_t i = 0; i < mod->enumCount; ++i) DefaultScope(mod->enums[i].flags);
  }
}
