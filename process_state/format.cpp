// The formatter of the diagnostics log: the C library's vsnprintf, whose output the log shows
// as it is. One platform needs a guard, below.
#include "process_state/format.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#if defined(__GLIBC__)
#include <stddef.h>
#include <wchar.h>

// glibc prints a null text under a precision below 6 as nothing, where macOS and mingw-w64's
// ANSI stdio print "(null)" cut to the precision ("%.3s" gives "(nu"). For glibc the format
// is copied with each such conversion replaced by its cut "(null)", padded to its width, as
// literal text, followed by "%.0s" to take the pointer, which glibc prints as nothing. The
// arguments are walked with the type each conversion names to find the null texts. A
// conversion this walk does not know, a width or precision given as '*', or a copy longer than
// its buffer leaves the format as it is, and glibc prints it as glibc does.
namespace {

constexpr const char kNullText[] = "(null)";
constexpr size_t kNullTextLength = sizeof kNullText - 1;

struct Conversion {
  bool left = false;
  int width = -1;  // -1: none given
  int precision = -1;
  bool starred = false;  // width or precision taken from the arguments
  char length[3] = {};
  char type = '\0';
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int ReadNumber(const char **p) {
  int n = 0;
  for (; IsDigit(**p); ++*p) n = n < 100000 ? n * 10 + (**p - '0') : n;
  return n;
}

// Reads the conversion after a '%', taking a '*' width or precision from `ap`. Returns the
// position after the conversion character.
const char *ParseConversion(const char *p, Conversion &c, va_list *ap) {
  for (; *p && strchr("-+ #0'", *p); ++p) c.left = c.left || *p == '-';
  if (*p == '*') {
    ++p;
    c.starred = true;
    c.width = va_arg(*ap, int);
  } else if (IsDigit(*p)) {
    c.width = ReadNumber(&p);
  }
  if (*p == '.') {
    ++p;
    if (*p == '*') {
      ++p;
      c.starred = true;
      c.precision = va_arg(*ap, int);
    } else {
      c.precision = ReadNumber(&p);
    }
  }
  for (size_t n = 0; n < 2 && *p && strchr("hlzjtL", *p); ++n) c.length[n] = *p++;
  c.type = *p;
  return *p ? p + 1 : p;
}

bool LengthIs(const Conversion &c, const char *modifier) { return strcmp(c.length, modifier) == 0; }

// Takes the argument of `c` from `ap`; sets *text for %s. False for a conversion the walk
// does not know.
bool TakeArgument(const Conversion &c, va_list *ap, const char **text) {
  const bool integer = strchr("diouxXc", c.type) != nullptr;
  if (c.type == 'c' && LengthIs(c, "l")) {
    va_arg(*ap, wint_t);
  } else if (integer && (c.length[0] == '\0' || LengthIs(c, "h") || LengthIs(c, "hh"))) {
    va_arg(*ap, int);
  } else if (integer && LengthIs(c, "l")) {
    va_arg(*ap, long);
  } else if (integer && LengthIs(c, "ll")) {
    va_arg(*ap, long long);
  } else if (integer && LengthIs(c, "z")) {
    va_arg(*ap, size_t);
  } else if (integer && LengthIs(c, "j")) {
    va_arg(*ap, intmax_t);
  } else if (integer && LengthIs(c, "t")) {
    va_arg(*ap, ptrdiff_t);
  } else if (strchr("fFeEgGaA", c.type) && (c.length[0] == '\0' || LengthIs(c, "l"))) {
    va_arg(*ap, double);
  } else if (strchr("fFeEgGaA", c.type) && LengthIs(c, "L")) {
    va_arg(*ap, long double);
  } else if (c.type == 's' && c.length[0] == '\0') {
    *text = va_arg(*ap, const char *);
  } else if (c.type == 'p' || c.type == 's') {
    va_arg(*ap, void *);
  } else {
    return c.type == '%';
  }
  return true;
}

struct Copy {
  char *buffer;
  size_t size;
  size_t used = 0;
  bool fits = true;

  void Append(const char *text, size_t length) {
    if (!fits || length >= size - used) {
      fits = false;
      return;
    }
    memcpy(buffer + used, text, length);
    used += length;
    buffer[used] = '\0';
  }
  void AppendSpaces(int count) {
    for (; count > 0 && fits; --count) Append(" ", 1);
  }
};

// The cut "(null)" of a null text, padded as the width and the '-' flag say, and the
// conversion that takes its pointer.
void AppendCutNullText(Copy &copy, const Conversion &c) {
  const int shown = c.precision;
  const int padding = c.width > shown ? c.width - shown : 0;
  if (!c.left) copy.AppendSpaces(padding);
  copy.Append(kNullText, static_cast<size_t>(shown));
  if (c.left) copy.AppendSpaces(padding);
  copy.Append("%.0s", 4);
}

// Writes into `copy` the format with every null text under a precision below 6 replaced;
// false when there is none, or the format cannot be copied.
bool CopyWithCutNullTexts(const char *format, va_list args, char *copy, size_t size) {
  Copy out{copy, size};
  out.buffer[0] = '\0';
  bool replaced = false;
  va_list ap;
  va_copy(ap, args);
  for (const char *p = format; *p && out.fits;) {
    const char *percent = strchr(p, '%');
    if (percent == nullptr) {
      out.Append(p, strlen(p));
      break;
    }
    out.Append(p, static_cast<size_t>(percent - p));
    Conversion c;
    const char *text = kNullText;
    const char *next = ParseConversion(percent + 1, c, &ap);
    if (!TakeArgument(c, &ap, &text)) {
      out.fits = false;
      break;
    }
    const bool cut = text == nullptr && c.precision >= 0 &&
                     c.precision < static_cast<int>(kNullTextLength) && !c.starred;
    if (cut) {
      AppendCutNullText(out, c);
      replaced = true;
    } else {
      out.Append(percent, static_cast<size_t>(next - percent));
    }
    p = next;
  }
  va_end(ap);
  return replaced && out.fits;
}

}  // namespace
#endif

size_t FormatMessage(char *buffer, size_t size, const char *format, va_list args) {
  if (buffer == nullptr || size == 0) return 0;
  buffer[0] = '\0';
  if (format == nullptr) return 0;
#if defined(__GLIBC__)
  char copy[1024];
  if (CopyWithCutNullTexts(format, args, copy, sizeof copy)) format = copy;
#endif
  const int written = vsnprintf(buffer, size, format, args);
  if (written < 0) {
    buffer[0] = '\0';
    return 0;
  }
  return static_cast<size_t>(written) < size ? static_cast<size_t>(written) : size - 1;
}

size_t FormatMessagef(char *buffer, size_t size, const char *format, ...) {
  va_list args;
  va_start(args, format);
  const size_t written = FormatMessage(buffer, size, format, args);
  va_end(args);
  return written;
}
