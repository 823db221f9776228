// The process's own environment block rather than the C runtime's copy: the runtime linked
// into the DLL takes its copy once, when the DLL is loaded.
#include "platform/environment.h"

#include <stdlib.h>
#include <string.h>
#include <windows.h>

namespace {

// GetEnvironmentVariableA leaves the buffer undefined when the value does not fit, so a long
// value is read whole into a block of its size and then cut.
bool ReadLongValue(const char *name, DWORD needed, char *value, size_t capacity) {
  char *whole = static_cast<char *>(malloc(needed));
  if (whole == nullptr) return true;  // set, but unreadable: `value` stays empty
  const DWORD length = GetEnvironmentVariableA(name, whole, needed);
  if (length > 0 && length < needed) {
    const size_t copied = length < capacity - 1 ? length : capacity - 1;
    memcpy(value, whole, copied);
    value[copied] = '\0';
  }
  free(whole);
  return true;
}

}  // namespace

bool PlatformEnvironmentValue(const char *name, char *value, size_t capacity) {
  if (capacity == 0) return false;
  value[0] = '\0';
  SetLastError(ERROR_SUCCESS);
  const DWORD length = GetEnvironmentVariableA(name, value, static_cast<DWORD>(capacity));
  if (length == 0) {
    value[0] = '\0';
    return GetLastError() != ERROR_ENVVAR_NOT_FOUND;
  }
  if (length < capacity) return true;
  value[0] = '\0';
  return ReadLongValue(name, length, value, capacity);
}
