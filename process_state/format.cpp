// A printf-style formatter that walks the format itself, so that it can take each argument
// with the type its conversion names and print a null text as "(null)" instead of handing
// a null pointer to the C library. Each conversion is formatted on its own with snprintf
// straight into what is left of the buffer.
#include "process_state/format.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/types.h>

namespace {

constexpr const char kNullText[] = "(null)";

struct Output {
  char *buffer;
  size_t size;  // includes the final NUL
  size_t used;  // always < size

  size_t Room() const { return size - 1 - used; }
  bool Full() const { return used == size - 1; }
};

void AppendText(Output &out, const char *text, size_t length) {
  if (length > out.Room()) length = out.Room();
  memcpy(out.buffer + out.used, text, length);
  out.used += length;
  out.buffer[out.used] = '\0';
}

template <typename T>
void AppendFormatted(Output &out, const char *spec, T value) {
  const int written = snprintf(out.buffer + out.used, out.size - out.used, spec, value);
  if (written <= 0) return;
  const size_t length = static_cast<size_t>(written);
  out.used += length < out.Room() ? length : out.Room();
}

// One conversion, rewritten as a plain snprintf spec with every '*' replaced by its value.
struct Conversion {
  char spec[64];
  size_t specLength = 0;
  char length[3] = {};
  char type = '\0';
  bool tooLong = false;

  void Add(char c) {
    if (specLength + 1 >= sizeof spec) {
      tooLong = true;
      return;
    }
    spec[specLength++] = c;
    spec[specLength] = '\0';
  }
  void AddNumber(uint64_t n) {
    char digits[24];
    snprintf(digits, sizeof digits, "%llu", static_cast<unsigned long long>(n));
    for (const char *d = digits; *d; ++d) Add(*d);
  }
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads flags, width, precision, length and type after a '%'. Star arguments are taken here,
// in the order printf takes them. Returns the position after the conversion character.
const char *ParseConversion(const char *p, Conversion &c, va_list *ap) {
  c.Add('%');
  while (*p && strchr("-+ #0'", *p)) c.Add(*p++);
  if (*p == '*') {
    ++p;
    int64_t width = va_arg(*ap, int);
    if (width < 0) {
      c.Add('-');
      width = -width;
    }
    c.AddNumber(static_cast<uint64_t>(width));
  } else {
    while (IsDigit(*p)) c.Add(*p++);
  }
  if (*p == '.') {
    ++p;
    if (*p == '*') {
      ++p;
      const int precision = va_arg(*ap, int);
      // A negative precision counts as none at all.
      if (precision >= 0) {
        c.Add('.');
        c.AddNumber(static_cast<uint64_t>(precision));
      }
    } else {
      c.Add('.');
      while (IsDigit(*p)) c.Add(*p++);
    }
  }
  size_t lengthChars = 0;
  while (*p && strchr("hlzjtL", *p) && lengthChars < 2) {
    c.length[lengthChars++] = *p;
    c.Add(*p++);
  }
  c.type = *p;
  if (*p) c.Add(*p++);
  return p;
}

bool LengthIs(const Conversion &c, const char *modifier) { return strcmp(c.length, modifier) == 0; }

// Returns false for a conversion whose argument cannot be taken.
bool AppendSigned(Output &out, const Conversion &c, va_list *ap) {
  if (c.length[0] == '\0' || LengthIs(c, "h") || LengthIs(c, "hh")) {
    AppendFormatted(out, c.spec, va_arg(*ap, int));
  } else if (LengthIs(c, "l")) {
    AppendFormatted(out, c.spec, va_arg(*ap, long));
  } else if (LengthIs(c, "ll")) {
    AppendFormatted(out, c.spec, va_arg(*ap, long long));
  } else if (LengthIs(c, "z")) {
    AppendFormatted(out, c.spec, va_arg(*ap, ssize_t));
  } else if (LengthIs(c, "j")) {
    AppendFormatted(out, c.spec, va_arg(*ap, intmax_t));
  } else if (LengthIs(c, "t")) {
    AppendFormatted(out, c.spec, va_arg(*ap, ptrdiff_t));
  } else {
    return false;
  }
  return true;
}

bool AppendUnsigned(Output &out, const Conversion &c, va_list *ap) {
  if (c.length[0] == '\0' || LengthIs(c, "h") || LengthIs(c, "hh")) {
    AppendFormatted(out, c.spec, va_arg(*ap, unsigned int));
  } else if (LengthIs(c, "l")) {
    AppendFormatted(out, c.spec, va_arg(*ap, unsigned long));
  } else if (LengthIs(c, "ll")) {
    AppendFormatted(out, c.spec, va_arg(*ap, unsigned long long));
  } else if (LengthIs(c, "z")) {
    AppendFormatted(out, c.spec, va_arg(*ap, size_t));
  } else if (LengthIs(c, "j")) {
    AppendFormatted(out, c.spec, va_arg(*ap, uintmax_t));
  } else if (LengthIs(c, "t")) {
    AppendFormatted(out, c.spec, va_arg(*ap, ptrdiff_t));
  } else {
    return false;
  }
  return true;
}

bool AppendFloating(Output &out, const Conversion &c, va_list *ap) {
  if (c.length[0] == '\0' || LengthIs(c, "l")) {
    AppendFormatted(out, c.spec, va_arg(*ap, double));
  } else if (LengthIs(c, "L")) {
    AppendFormatted(out, c.spec, va_arg(*ap, long double));
  } else {
    return false;
  }
  return true;
}

// Wide characters and wide texts are not in use and are refused.
bool AppendConversion(Output &out, const Conversion &c, va_list *ap) {
  switch (c.type) {
    case 'd':
    case 'i':
      return AppendSigned(out, c, ap);
    case 'u':
    case 'o':
    case 'x':
    case 'X':
      return AppendUnsigned(out, c, ap);
    case 'f':
    case 'F':
    case 'e':
    case 'E':
    case 'g':
    case 'G':
    case 'a':
    case 'A':
      return AppendFloating(out, c, ap);
    case 'c':
      if (c.length[0] != '\0') return false;
      AppendFormatted(out, c.spec, va_arg(*ap, int));
      return true;
    case 's': {
      if (c.length[0] != '\0') return false;
      const char *text = va_arg(*ap, const char *);
      AppendFormatted(out, c.spec, text ? text : kNullText);
      return true;
    }
    case 'p':
      if (c.length[0] != '\0') return false;
      AppendFormatted(out, c.spec, va_arg(*ap, void *));
      return true;
    case '%':
      AppendText(out, "%", 1);
      return true;
    default:  // %n, a missing conversion character, or one this formatter does not know
      return false;
  }
}

}  // namespace

size_t FormatMessage(char *buffer, size_t size, const char *format, va_list args) {
  if (buffer == nullptr || size == 0) return 0;
  Output out{buffer, size, 0};
  buffer[0] = '\0';
  if (format == nullptr) return 0;

  va_list ap;
  va_copy(ap, args);
  const char *p = format;
  while (*p && !out.Full()) {
    const char *percent = strchr(p, '%');
    const size_t literal = percent ? static_cast<size_t>(percent - p) : strlen(p);
    AppendText(out, p, literal);
    if (percent == nullptr) break;
    Conversion conversion;
    p = ParseConversion(percent + 1, conversion, &ap);
    if (conversion.tooLong || !AppendConversion(out, conversion, &ap)) break;
  }
  va_end(ap);
  return out.used;
}

size_t FormatMessagef(char *buffer, size_t size, const char *format, ...) {
  va_list args;
  va_start(args, format);
  const size_t written = FormatMessage(buffer, size, format, args);
  va_end(args);
  return written;
}
