// The process's environment, read at the moment of the call.
#pragma once

#include <stddef.h>

// Copies the value of the variable `name` into `value`, cut to `capacity - 1` bytes and
// zero-terminated; false, with `value` empty, when the variable is not set.
bool PlatformEnvironmentValue(const char *name, char *value, size_t capacity);
