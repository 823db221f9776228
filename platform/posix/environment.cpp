/*
 * Copies a variable's value out of getenv's storage into the caller's buffer.
 */
#include "platform/environment.h"

#include <stdlib.h>
#include <string.h>

bool PlatformEnvironmentValue(const char *name, char *value, size_t capacity) {
  if (capacity == 0) return false;
  value[0] = '\0';
  const char *found = getenv(name);
  if (found == nullptr) return false;
  // With capacity 4, "abcdef" gives length 3, leaving value[3] for the zero.
  const size_t length = strnlen(found, capacity - 1);
  memcpy(value, found, length);
  value[length] = '\0';
  return true;
}
