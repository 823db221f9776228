// The printf-style formatter behind the diagnostics log.
#pragma once

#include <stdarg.h>
#include <stddef.h>

#include "compiler/compiler.h"

// vsnprintf into `buffer` of `size` bytes (size >= 1): output beyond size - 1 bytes is cut
// and the buffer always ends with a NUL. A null text for %s prints as "(null)", cut to its
// precision, on every platform. Returns the bytes written.
size_t FormatMessage(char *buffer, size_t size, const char *format, va_list args);
size_t FormatMessagef(char *buffer, size_t size, const char *format, ...) QVZ_PRINTF_FORMAT(3, 4);
