// The printf-style formatter behind the diagnostics log.
#pragma once

#include <stdarg.h>
#include <stddef.h>

#include "compiler/compiler.h"

// Formats like vsnprintf into `buffer` of `size` bytes (size >= 1): output beyond size - 1
// bytes is cut and the buffer always ends with a NUL. A null text for %s prints as "(null)".
// Handles %s %c %d %i %u %o %x %X %f %F %e %E %g %G %a %A %p and %% with flags, width,
// precision (also given as *) and the length modifiers hh h l ll z j t L; the line ends at
// any other conversion, since its argument cannot be taken safely. Returns the bytes written.
size_t FormatMessage(char *buffer, size_t size, const char *format, va_list args);
size_t FormatMessagef(char *buffer, size_t size, const char *format, ...) QVZ_PRINTF_FORMAT(3, 4);
