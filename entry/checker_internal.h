// Pieces shared by the checks of member records and of class and module records.
#pragma once

#include <stdint.h>

#include "interface/REALplugin.h"

// An array and its count agree when both are zero or both are non-zero.
inline bool Disagree(int64_t count, const void *array) {
  return (count == 0) != (array == nullptr);
}

// Printed counts, sizes and indices are cut to their low 32 bits.
inline int32_t Low32(int64_t value) { return static_cast<int32_t>(value); }
inline int32_t Low32(uint64_t value) { return static_cast<int32_t>(value); }

// A negative count would make an unsigned walk run far past the array; walk none instead.
inline uint64_t WalkableCount(int64_t count) {
  return count > 0 ? static_cast<uint64_t>(count) : 0;
}
// The same for a count already passed on as unsigned: one above INT64_MAX was negative.
inline uint64_t WalkableCount(uint64_t count) {
  return count > static_cast<uint64_t>(INT64_MAX) ? 0 : count;
}

void CheckAttributes(const char *owner, const char *item, const REALattribute *attributes,
                     int64_t count);
