// Failures become instances of the host's exception classes, raised through the host. The
// bridge then returns normally; the host raises the exception in the script afterwards.
#include "host/exceptions.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <iterator>
#include <new>
#include <stdexcept>

#include "host/entry_points.h"

namespace {

constexpr const char *kFallbackClass = "RuntimeException";

struct ExceptionRow {
  bool (*matches)(const std::exception &);
  const char *className;
  const char *text;
};

template <class T>
bool Is(const std::exception &e) {
  return dynamic_cast<const T *>(&e) != nullptr;
}

bool AnyException(const std::exception &) { return true; }

// The first row whose type the exception is, or derives from, decides.
constexpr ExceptionRow kExceptionRows[] = {
    {Is<std::bad_alloc>, "OutOfMemoryException", "Failed to allocate memory"},
    {Is<std::range_error>, "OutOfBoundsException", "C++ reports range error"},
    {Is<std::out_of_range>, "OutOfBoundsException", "C++ reports range error"},
    {Is<std::overflow_error>, "OutOfBoundsException", "C++ reports overflow error"},
    {Is<std::underflow_error>, "OutOfBoundsException", "C++ reports underflow error"},
    {AnyException, kFallbackClass, "C++ Exception"},
};

const ExceptionRow &RowFor(const std::exception &e) {
  for (const ExceptionRow &row : kExceptionRows)
    if (row.matches(e)) return row;
  return kExceptionRows[std::size(kExceptionRows) - 1];  // not reached: the last row takes all
}

REALobject NewExceptionInstance(const char *className) {
  REALobject instance = className ? REALnewInstance(className) : nullptr;
  return instance ? instance : REALnewInstance(kFallbackClass);
}

// "text: detail" or "text."; malloc'd, or nil when memory is short. No C++ allocation here:
// this runs inside a catch handler, where a second throw would escape into the host.
char *JoinMessage(const char *text, const char *detail) {
  size_t textLength = strlen(text);
  size_t detailLength = detail ? strlen(detail) : 0;
  const char *separator = detailLength ? ": " : ".";
  size_t separatorLength = strlen(separator);
  if (detailLength > SIZE_MAX - textLength - separatorLength - 1) return nullptr;
  char *message = static_cast<char *>(malloc(textLength + separatorLength + detailLength + 1));
  if (!message) return nullptr;
  char *end = message;
  memcpy(end, text, textLength), end += textLength;
  memcpy(end, separator, separatorLength), end += separatorLength;
  if (detailLength) memcpy(end, detail, detailLength), end += detailLength;
  *end = '\0';
  return message;
}

// The message as a UTF-8 host string, nil for none. It is built straight through the host
// rather than through the string builder, which raises exceptions itself. This runs inside a
// catch handler: a host that throws while building gives a nil message rather than a second
// exception escaping into the host.
REALstring MessageString(const char *message) {
  if (!message || !*message) return nullptr;
  const size_t length = strlen(message);
  if (length > INT32_MAX) return nullptr;
  try {
    REALstring s = REALBuildString(message, static_cast<int32_t>(length));
    if (s) REALSetStringEncoding(s, kREALEncodingUTF8);
    return s;
  } catch (...) {
    return nullptr;
  }
}

}  // namespace

void RaiseException(const char *className, const char *message) {
  REALstring messageString = MessageString(message);
  if (REALobject instance = NewExceptionInstance(className)) {
    REALSetPropValueString(instance, "Message", messageString);
    REALSetPropValueInteger(instance, "ErrorNumber", 0);
    REALRaiseException(instance);
    REALUnlockObject(instance);
  }
  if (messageString) REALUnlockString(messageString);
}

void RaiseRuntimeException(const std::exception &e) {
  const ExceptionRow &row = RowFor(e);
  char *message = JoinMessage(row.text, e.what());
  RaiseException(row.className, message ? message : row.text);
  free(message);
}

void RaiseUnnamedException() {
  RaiseException(kFallbackClass, "Sorry, but there was an unnamed C++ Exception.");
}
